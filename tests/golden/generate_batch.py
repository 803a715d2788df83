#!/usr/bin/env python3
"""Writes a batch of generated calls for the host programs, one per line.

Each line is a stack for one call: TAB-separated texts, first on top, ended by
LF. The texts mix every operand form (plain, exponent letters, blanks, signs,
leading zeros, long digit runs, values halfway between two binary64 values,
subnormals, huge and tiny exponents, junk after the number, bytes 0x80-0xFF,
CR, texts longer than the 1023 bytes a popped text keeps), precisions in and
out of range, valid and invalid codes, and stacks of 0 to 7 entries. The same
seed gives the same bytes.

  generate_batch.py [--lines N] [--seed S] > FILE
"""
import argparse
import random
import struct
import sys
from fractions import Fraction

BLANKS = b'\t\n\x0b\x0c\r '  # TAB and LF never reach a field; see field_bytes


def random_double_bits(rng: random.Random) -> float:
    while True:
        value = struct.unpack('<d', struct.pack('<Q', rng.getrandbits(64)))[0]
        if value == value and value not in (float('inf'), float('-inf')):
            return value


def exact_decimal(value: Fraction, digits: int) -> str:
    """The first `digits` significant digits of a positive value, cut off, in exponent form."""
    exponent = len(str(value.numerator)) - len(str(value.denominator))
    while value >= Fraction(10) ** (exponent + 1):
        exponent += 1
    while value < Fraction(10) ** exponent:
        exponent -= 1
    scaled = value * Fraction(10) ** (digits - 1 - exponent)
    text = str(scaled.numerator // scaled.denominator)
    return '%s.%se%d' % (text[0], text[1:], exponent)


def halfway_text(rng: random.Random) -> str:
    """A value at or next to the midpoint between two neighbouring binary64 values."""
    value = abs(random_double_bits(rng)) or 1.0
    low = Fraction(value)
    bits = struct.unpack('<Q', struct.pack('<d', value))[0]
    high = Fraction(struct.unpack('<d', struct.pack('<Q', bits + 1))[0]) if bits < 0x7FEFFFFFFFFFFFFF else low * 2
    middle = (low + high) / 2
    return exact_decimal(middle, rng.choice([17, 20, 24, 25, 26, 30, 40]))


def long_text(rng: random.Random) -> str:
    """A text near or beyond the 1023 bytes a popped text keeps."""
    length = rng.choice([rng.randrange(1015, 1032), rng.randrange(1032, 5000)])
    body = rng.choice(['0' * (length - 1) + '5', '0.' + '0' * (length - 3) + '7',
                       ''.join(rng.choice('0123456789') for _ in range(length))])
    return body[:length]


def operand(rng: random.Random) -> str:
    kind = rng.randrange(21)
    if kind < 5:
        return repr(random_double_bits(rng))
    if kind == 5:
        return halfway_text(rng)
    if kind == 6:
        return '%d' % rng.randrange(-10**6, 10**6)
    if kind == 7:
        return '%.*f' % (rng.randrange(0, 12), rng.uniform(-1e6, 1e6))
    if kind == 8:
        return '%se%s%d' % (rng.choice(['1', '-1', '.5', '9.99', '0']), rng.choice(['', '+', '-', '0']),
                            rng.choice([rng.randrange(400), rng.randrange(5300), 10**rng.randrange(12)]))
    if kind == 9:
        return rng.choice(['1', '2.5', '-3', '.125']) + rng.choice('EeDd') + str(rng.randrange(-30, 30))
    if kind == 10:
        return ''.join(rng.choice('0123456789') for _ in range(rng.randrange(1, 60)))
    if kind == 11:
        return '0.' + '0' * rng.randrange(30) + ''.join(rng.choice('0123456789') for _ in range(rng.randrange(1, 30)))
    if kind == 12:
        return repr(rng.uniform(0, 1e-300) * 1e-10)  # subnormal
    if kind == 13:
        return rng.choice(['', '-', '+', '.', '-.', '- 5', '+-1', 'inf', 'nan', '0x1A', '1.#INF', '-1.#IND',
                           '1e', '1e+', '1e-x', '1 e5', '5-3', '1,5', '1.5.3', '-0', '-0.000', '0e12345'])
    if kind == 14:
        return ''.join(chr(b) for b in rng.choices(BLANKS[2:], k=rng.randrange(1, 4))) + repr(random_double_bits(rng))
    if kind == 15:
        return repr(random_double_bits(rng)) + rng.choice(['abc', ' 7', '\r', ',5', 'e', 'x'])
    if kind == 16:
        return ''.join(chr(rng.randrange(0x20, 0x7F)) for _ in range(rng.randrange(0, 12)))
    if kind == 17:
        return '\xa0' + str(rng.randrange(100))
    if kind == 18:
        return '0' * rng.randrange(30) + str(rng.randrange(1, 10**9))
    if kind == 19 and rng.randrange(4) == 0:
        return long_text(rng)
    return rng.choice(['1e308', '1.7976931348623157e308', '1.7976931348623159e308', '2.2250738585072014e-308',
                       '2.2250738585072011e-308', '4.9e-324', '2.4703282292062327e-324', '1e400', '-1e400'])


def precision(rng: random.Random) -> str:
    kind = rng.randrange(10)
    if kind < 6:
        return str(rng.randrange(1, 21))
    if kind == 6:
        return str(rng.choice([0, -1, -100, 300, 309, 310, 1016, 1017, 5000, -2147483648, 2147483647]))
    if kind == 7:
        return str(rng.randrange(1, 1017))
    if kind == 8:
        return rng.choice([' 6', '+7', '007', '3.9', '1e3', '4294967302', '', 'x', '- 5'])
    return str(rng.randrange(1, 18))


def code(rng: random.Random) -> str:
    if rng.randrange(20) < 19:
        return rng.choice('1234')
    return rng.choice(['', '0', '5', ' 1', '1 ', '01', '+1', 'add', '3\r', '4.'])


def field_bytes(text: str) -> bytes:
    return text.encode('latin-1').replace(b'\t', b' ').replace(b'\n', b' ')


def stack(rng: random.Random) -> list:
    texts = [operand(rng), operand(rng), precision(rng), code(rng)]
    shape = rng.randrange(20)
    if shape == 0:
        return texts[:rng.randrange(4)]
    if shape == 1:
        return texts + [operand(rng) for _ in range(rng.randrange(1, 4))]
    return texts


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--lines', type=int, default=100000)
    parser.add_argument('--seed', type=int, default=20240605)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    out = bytearray()
    for _ in range(args.lines):
        out += b'\t'.join(field_bytes(t) for t in stack(rng)) + b'\n'
    sys.stdout.buffer.write(out)
    return 0


if __name__ == '__main__':
    sys.exit(main())
