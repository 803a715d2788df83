#!/usr/bin/env python3
"""Checks, through a host program, the rule by which operand texts read, as
REFERENCE.md states it, against exact rational arithmetic.

The value read, V, is the text's first 24 significant digits, the 24th
raised by one when the 25th is 5 or more; the result is V rounded to the
nearest binary64 value, an exact half toward zero. It may be the other
neighbour only
  - when the kept digits, trailing zeros off, form a whole number N of 2^64
    or more and V = N x 10^e with e != 0: the lower neighbour, V lying above
    a halfway point by less than 2^-10 unit in the last place (N is cut to
    64 bits), or
  - when V = N x 10^e with e != 0 lies within 2^-20 unit of a halfway point
    (but not on it): either neighbour.
The texts are drawn next to the halfway points between binary64 values, of
every digit count from 15 to 32, every binary exponent and both signs, and
the exact halfway points themselves; then texts of 17 digits written from
random values, which must read back as those values.

  check_operand_reading.py [--texts N] [--seed S] -- HOST...

HOST is the host's command: every argument after "--", as given.
"""
import argparse
import math
import random
import struct
import subprocess
import sys
from decimal import Decimal, getcontext
from fractions import Fraction

import host_command

getcontext().prec = 1200
CUT_WINDOW = Fraction(1, 2**10)  # units in the last place
PRODUCT_WINDOW = Fraction(1, 2**20)


def kept_integer(text: str) -> tuple:
    """(negative, N, e) with V = N x 10^e, as the module keeps the digits of a plain text."""
    negative = text.startswith('-')
    mantissa, _, exponent = text.lstrip('+-').partition('e')
    whole, _, fraction = mantissa.partition('.')
    digits = (whole + fraction).lstrip('0')
    scale = (int(exponent) if exponent else 0) - len(fraction)
    if not digits:
        return negative, 0, 0
    if len(digits) >= 25:
        scale += len(digits) - 24
        number = int(digits[:24])
        if digits[24] >= '5':
            return negative, number + 1, scale  # the raised digits keep their zeros
    else:
        number = int(digits)
    while number % 10 == 0:
        number //= 10
        scale += 1
    return negative, number, scale


def neighbours(value: Fraction) -> tuple:
    """The binary64 values on either side of a positive value, lower first (equal when it is one)."""
    nearest = float(value)
    lower = nearest if Fraction(nearest) <= value else math.nextafter(nearest, 0.0)
    upper = lower if Fraction(lower) == value else math.nextafter(lower, math.inf)
    return lower, upper


def read_by_rule(value: Fraction) -> tuple:
    """V rounded, an exact half toward zero; the other neighbour; V's distance from the halfway point in
    units (positive above it)."""
    lower, upper = neighbours(value)
    if lower == upper:
        return lower, lower, Fraction(0)
    halfway = (Fraction(lower) + Fraction(upper)) / 2
    distance = (value - halfway) / (Fraction(upper) - Fraction(lower))
    return (upper, lower, distance) if distance > 0 else (lower, upper, distance)


def texts_near_halfway_points(rng: random.Random, count: int) -> list:
    texts = []
    while len(texts) < count:
        binary_exponent = rng.choice([rng.randint(53, 84), rng.randint(-1022, 1020), rng.randint(-1074, -1023)])
        if binary_exponent >= -1022:
            value = math.ldexp(1 + rng.random(), binary_exponent)
        else:
            value = math.ldexp(rng.random(), -1022)
        if value == 0 or math.isinf(math.nextafter(value, math.inf)):
            continue
        halfway = (Fraction(value) + Fraction(math.nextafter(value, math.inf))) / 2
        decimal = Decimal(halfway.numerator) / Decimal(halfway.denominator)
        sign = '-' if rng.random() < 0.25 else ''
        exact = format(decimal.normalize(), 'e')
        if len(exact) <= 60:
            texts.append(sign + exact)
        for digit_count in (rng.randint(15, 19), rng.randint(20, 24), 25, rng.randint(26, 32)):
            mantissa, exponent = format(decimal, '.%de' % (digit_count - 1)).split('e')
            digits = mantissa.replace('.', '')
            for step in (-1, 0, 1):
                shown = str(int(digits) + step)
                if shown == '0':
                    continue
                texts.append('%s%s.%se%d' % (sign, shown[0], shown[1:], int(exponent) + len(shown) - len(digits)))
    return texts


def run_host(host: list, texts: list) -> list:
    lines = ''.join('%s\t0\t17\t1\n' % t for t in texts).encode()
    result = subprocess.run(host + ['--batch'], input=lines, stdout=subprocess.PIPE, check=True)
    out = result.stdout.decode().split('\n')
    return [float(r.replace('1.#INF', 'inf')) for r in out[:len(texts)]]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--texts', type=int, default=4000, help='halfway points to draw texts around')
    parser.add_argument('--seed', type=int, default=19)
    args, host = host_command.parse(parser, sys.argv[1:])
    rng = random.Random(args.seed)

    texts = texts_near_halfway_points(rng, args.texts * 10)
    failures = []
    kinds = {'as the rule reads them': 0, 'lower: cut to 64 bits': 0, 'next to a halfway point': 0}
    for text, got in zip(texts, run_host(host, texts)):
        negative, number, scale = kept_integer(text)
        value = Fraction(number) * Fraction(10) ** scale
        wanted, other, distance = read_by_rule(value)
        if negative:
            wanted, other = -wanted, -other
        if got == wanted:
            kinds['as the rule reads them'] += 1
        elif got == other and scale != 0 and number >= 2**64 and 0 < distance < CUT_WINDOW + PRODUCT_WINDOW:
            kinds['lower: cut to 64 bits'] += 1
        elif got == other and scale != 0 and 0 < abs(distance) < PRODUCT_WINDOW:
            kinds['next to a halfway point'] += 1
        else:
            failures.append('%s reads as %s (%s by the rule; %.3g units from the halfway point)'
                            % (text, got.hex(), wanted.hex(), float(distance)))
    print('operand reading: %d texts next to halfway points: %s'
          % (len(texts), ', '.join('%d %s' % (n, k) for k, n in kinds.items())))

    values = []
    while len(values) < args.texts * 10:
        value = struct.unpack('<d', struct.pack('<Q', rng.getrandbits(64)))[0]
        if math.isfinite(value):
            values.append(value)
    written = ['%.17g' % v for v in values]
    misread = [(t, got) for t, v, got in zip(written, values, run_host(host, written)) if got != v]
    failures += ['%s, written from that value, reads as %s' % (t, got.hex()) for t, got in misread]
    print('operand reading: %d texts of 17 digits written from random values, %d read otherwise'
          % (len(written), len(misread)))

    for failure in failures[:20]:
        print('FAILED ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
