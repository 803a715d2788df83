#!/usr/bin/env python3
"""Checks the command line of a host program (floatop or floatop.exe).

Runs the host with ordinary calls, the string-size option, usage errors and
batch input whose bytes (CR, 0x80-0xFF, a last line without LF, a line longer
than the host's read buffer) must pass unchanged, and reports every case that
gives the wrong output, exit code or standard error.

  check_host_interface.py --host CMD [--module PATH]

With --module (for floatop.exe) it also loads the module from PATH
explicitly and checks that a missing module is reported, not a usage error.
"""
import argparse
import shlex
import subprocess
import sys

USAGE = 2
FAILURE = 1

failures = 0
passes = 0


def shown(data: bytes) -> str:
    text = ''.join(chr(b) if 0x20 <= b < 0x7F and b not in (0x22, 0x5C) else '\\x%02X' % b for b in data)
    return '"' + (text if len(text) <= 120 else text[:120] + '...(%d bytes)' % len(data)) + '"'


def run(host: list, args: list, stdin: bytes = b''):
    result = subprocess.run(host + args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.returncode, result.stdout, result.stderr


def expect(host: list, why: str, args: list, stdout: bytes, status: int = 0, stdin: bytes = b''):
    """A call that must succeed with exactly `stdout` and nothing on standard error."""
    global failures, passes
    code, out, err = run(host, args, stdin)
    if code == status and out == stdout and (err == b'' if status == 0 else err.count(b'\n') == 1):
        passes += 1
        return
    failures += 1
    print('FAILED %s: floatop %s' % (why, ' '.join(shlex.quote(a) for a in args)))
    print('    exit %d (expected %d), output %s (expected %s), standard error %s'
          % (code, status, shown(out), shown(stdout), shown(err)))


def expect_usage_error(host: list, why: str, args: list):
    """A usage error: exit 2, no output, one line on standard error."""
    expect(host, why, args, b'', USAGE)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--host', required=True)
    parser.add_argument('--module')
    args = parser.parse_args()
    host = shlex.split(args.host)

    # One call: the texts form the stack, first on top; every entry left is printed.
    expect(host, 'the sample calculation', ['10', '4', '3', '3'], b'2.5\n')
    expect(host, 'entries below the four are printed after the result', ['10', '4', '3', '1', 'x', 'y'],
           b'14.\nx\ny\n')
    expect(host, 'string size 8 cuts the result', ['--string-size', '8', '1', '3', '17', '3'], b'0.33333\n')
    expect(host, 'string size 0 pushes nothing', ['--string-size', '0', '1', '3', '17', '3', 'rest'], b'rest\n')
    expect(host, 'the most negative string size is passed on', ['--string-size', '-2147483648', '1', '2', '3', '1'],
           b'')
    expect(host, 'a signed string size is passed on', ['--string-size', '+100000', '1', '2', '3', '1'], b'3.\n')
    expect(host, '"--" ends the options', ['--', '--batch', '2', '3', '1', 'below'], b'2.\nbelow\n')
    expect(host, 'a text that begins with "-" is a text', ['-1', '-2', '3', '4'], b'2.\n')

    expect_usage_error(host, 'no TEXT', [])
    expect_usage_error(host, 'a missing string size', ['--string-size'])
    expect_usage_error(host, 'a string size beyond 32 bits', ['--string-size', '2147483648', '1'])
    expect_usage_error(host, 'a string size below 32 bits', ['--string-size', '-2147483649', '1'])
    expect_usage_error(host, 'a string size with junk', ['--string-size', '12x', '1'])
    expect_usage_error(host, 'a string size with a blank', ['--string-size', ' 5', '1'])
    expect_usage_error(host, 'an empty string size', ['--string-size', '', '1'])
    expect_usage_error(host, 'a sign alone', ['--string-size', '-', '1'])
    expect_usage_error(host, 'the string size twice', ['--string-size', '5', '--string-size', '6', '1'])
    expect_usage_error(host, 'an unknown option', ['--bogus', '1'])
    expect_usage_error(host, '--batch with a TEXT', ['--batch', '1'])
    if args.module is None:
        expect_usage_error(host, 'no --module in a host with the module linked in', ['--module', 'x.dll', '1'])
    else:
        expect(host, 'the module given by --module', ['--module', args.module, '10', '4', '3', '3'], b'2.5\n')
        expect_usage_error(host, '--module without a path', ['--module'])
        expect(host, 'a module that cannot be loaded is no usage error',
               ['--module', 'no-such-module.dll', '10', '4', '3', '3'], b'', FAILURE)

    # Batch: bytes in and out unchanged; with string size 0 the call pushes
    # nothing, so the fifth text (or nothing) is left on top.
    expect(host, 'batch lines', ['--batch'], b'2.5\n14.\n', stdin=b'10\t4\t3\t3\n10\t4\t3\t1\n')
    expect(host, 'an empty input', ['--batch'], b'', stdin=b'')
    expect(host, 'an empty stack gives an empty line', ['--string-size', '0', '--batch'], b'\n',
           stdin=b'1\t2\t3\t4\n')
    expect(host, 'CR and bytes 0x80-0xFF pass unchanged', ['--string-size', '0', '--batch'],
           b'x\r\n\xa0\xff\x80\n', stdin=b'1\t2\t3\t4\tx\r\n1\t2\t3\t4\t\xa0\xff\x80\n')
    expect(host, 'a last line without LF is a line', ['--string-size', '0', '--batch'], b'a\nlast\n',
           stdin=b'1\t2\t3\t4\ta\n1\t2\t3\t4\tlast')
    expect(host, 'an empty line is a stack of one empty text', ['--batch'], b'-1.#IND\n', stdin=b'\n')
    long_text = b'7' * (3 << 20)
    expect(host, 'a line longer than the read buffer', ['--string-size', '0', '--batch'],
           long_text + b'\nnext\n', stdin=b'1\t2\t3\t4\t' + long_text + b'\n1\t2\t3\t4\tnext\n')

    print('host interface: %d passed, %d failed' % (passes, failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
