#!/usr/bin/env python3
"""Compares a host's batch output under valgrind with its output outside it.

valgrind's x87 ignores the precision control, so a product or quotient below
2^-1022 is rounded once there instead of twice. Only lines whose results are
both subnormal (or zero) may differ. At string size 1024 the full texts show
that, and the numbers of the differing lines are recorded in the file given
by --tiny-lines; at other sizes (texts cut) only the lines recorded there may
differ. Prints one line: the calls compared and how many were rounded once.

  compare_valgrind_output.py --native FILE --emulated FILE --tiny-lines FILE
                             --string-size N
"""
import argparse
import sys

SMALLEST_NORMAL = 2.2250738585072014e-308


def tiny(text: bytes) -> bool:
    try:
        return abs(float(text)) < SMALLEST_NORMAL
    except ValueError:
        return False


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--native', required=True, help='the output outside valgrind')
    parser.add_argument('--emulated', required=True, help='the output under valgrind')
    parser.add_argument('--tiny-lines', required=True,
                        help='written at string size 1024, read at the other sizes')
    parser.add_argument('--string-size', required=True)
    args = parser.parse_args()

    with open(args.native, 'rb') as f:
        native = f.read().split(b'\n')
    with open(args.emulated, 'rb') as f:
        emulated = f.read().split(b'\n')
    if len(native) != len(emulated):
        sys.exit('%d lines natively, %d under valgrind' % (len(native), len(emulated)))
    differing = [(i, a, b) for i, (a, b) in enumerate(zip(native, emulated)) if a != b]
    if args.string_size == '1024':
        for i, a, b in differing:
            if not (tiny(a) and tiny(b)):
                sys.exit('line %d: %r natively, %r under valgrind' % (i + 1, a, b))
        with open(args.tiny_lines, 'w') as f:
            f.write(' '.join(str(i) for i, _, _ in differing))
    else:
        with open(args.tiny_lines) as f:
            recorded = set(int(i) for i in f.read().split())
        for i, a, b in differing:
            if i not in recorded:
                sys.exit('line %d: %r natively, %r under valgrind, not a subnormal result' % (i + 1, a, b))
    print('%d calls, %d subnormal results rounded once by valgrind' % (len(native) - 1, len(differing)))


if __name__ == '__main__':
    main()
