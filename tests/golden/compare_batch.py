#!/usr/bin/env python3
"""Runs a host program in batch mode and compares its output line by line.

The reference is either a file of expected lines (--expected) or the output of
another host run on the same input (--reference). On a difference it prints
how many lines differ and, for the first few, the line number, the input line
and both outputs, with every byte that is not printable ASCII escaped.

  compare_batch.py --cases FILE (--expected FILE | --reference PROGRAM)
                   [--string-size N] [--label TEXT] -- HOST...

HOST is the host's command: every argument after "--", as given (so
"scripts/wine-run build/win32/floatop.exe" is two arguments). PROGRAM, the
reference host, is one argument: a program run without arguments of its own.

A host that ends with status 1 because some call pushed no result (a string
size below 1) has still written every line: against a reference host that
is compared like any other outcome, the status and the standard error
included; against a file of expected lines it is a failure.
"""
import argparse
import shlex
import subprocess
import sys
import time

import host_command

SHOWN_DIFFERENCES = 10


def shown(data: bytes, limit: int = 160) -> str:
    text = ''.join(chr(b) if 0x20 <= b < 0x7F and b not in (0x22, 0x5C) else '\\x%02X' % b for b in data)
    if len(text) > limit:
        text = text[:limit] + '...(%d bytes)' % len(data)
    return '"' + text + '"'


NO_RESULT = b'FloatOp pushed no result'


def run_host(command: list, string_size, cases: bytes, label: str, no_result_allowed: bool) -> tuple:
    """The host's output, its standard error and its exit status."""
    argv = list(command)
    if string_size is not None:
        argv += ['--string-size', str(string_size)]
    argv.append('--batch')
    started = time.monotonic()
    result = subprocess.run(argv, input=cases, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - started
    # The host may note something about its input (a line that ends in CR)
    # and still succeed, or end with 1 after every line when calls pushed no
    # result, which its last line says; anything else is a failure.
    said = result.stderr.splitlines()
    no_result = result.returncode == 1 and no_result_allowed and said and NO_RESULT in said[-1]
    notes_only = all(line.startswith(b'floatop: note: ') for line in (said[:-1] if no_result else said))
    if (result.returncode != 0 and not no_result) or not notes_only:
        sys.stderr.write('%s: %s exited with %d; standard error:\n%s\n'
                         % (label, ' '.join(shlex.quote(a) for a in argv), result.returncode,
                            result.stderr.decode('latin-1')))
        sys.exit(1)
    print('%s: %s took %.2f s' % (label, ' '.join(shlex.quote(a) for a in argv), elapsed))
    return result.stdout, result.stderr, result.returncode


def lines_of(data: bytes) -> list:
    lines = data.split(b'\n')
    if lines and lines[-1] == b'':
        lines.pop()
    return lines


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--cases', required=True)
    reference = parser.add_mutually_exclusive_group(required=True)
    reference.add_argument('--expected')
    reference.add_argument('--reference')
    parser.add_argument('--string-size', type=int)
    parser.add_argument('--label', default='batch')
    args, host = host_command.parse(parser, sys.argv[1:])

    with open(args.cases, 'rb') as f:
        cases = f.read()
    against_reference = args.reference is not None
    got, notes, status = run_host(host, args.string_size, cases, args.label, against_reference)
    if args.expected is not None:
        with open(args.expected, 'rb') as f:
            expected = f.read()
        reference_name = args.expected
    else:
        expected, reference_notes, reference_status = run_host([args.reference], args.string_size, cases, args.label,
                                                               True)
        reference_name = args.reference
        if notes.splitlines() != reference_notes.splitlines() or status != reference_status:  # CRLF or LF
            print('%s: the exit status and standard error differ from those of %s:\n  %d %s\n  %d %s'
                  % (args.label, reference_name, status, notes.decode('latin-1').strip(),
                     reference_status, reference_notes.decode('latin-1').strip()))
            return 1

    case_lines = lines_of(cases)
    if got == expected:
        print('%s: all %d lines identical to %s' % (args.label, len(case_lines), reference_name))
        return 0

    got_lines, expected_lines = lines_of(got), lines_of(expected)
    differing = [i for i in range(max(len(got_lines), len(expected_lines)))
                 if i >= len(got_lines) or i >= len(expected_lines) or got_lines[i] != expected_lines[i]]
    print('%s: %d of %d lines differ from %s (%d lines out, %d expected)'
          % (args.label, len(differing), len(case_lines), reference_name, len(got_lines), len(expected_lines)))
    if not got.endswith(b'\n') or not expected.endswith(b'\n'):
        print('%s: an output does not end with LF' % args.label)
    for i in differing[:SHOWN_DIFFERENCES]:
        case = case_lines[i] if i < len(case_lines) else b''
        print('  line %d: input %s' % (i + 1, shown(case)))
        print('      expected %s' % (shown(expected_lines[i]) if i < len(expected_lines) else '(no line)'))
        print('      got      %s' % (shown(got_lines[i]) if i < len(got_lines) else '(no line)'))
    return 1


if __name__ == '__main__':
    sys.exit(main())
