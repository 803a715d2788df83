#!/usr/bin/env python3
"""Checks the command line of a host program (floatop or floatop.exe).

Runs the host on a table of cases: ordinary calls, the string-size option,
usage errors, --help and --version, batch input whose bytes (CR, 0x80-0xFF,
a last line without LF, lines around and beyond the host's read buffer) must
pass unchanged, calls that push no result (named, every result still
written, exit 1), and the host's own failures (out of memory, a full output
device, a closed pipe), and reports every case that gives the wrong output,
exit code or standard error.

  check_host_interface.py [--module PATH] [--sanitized] [--32-bit] -- HOST...

HOST is the host's command: every argument after "--", as given (under Wine
"scripts/wine-run build/win32/floatop.exe", two arguments).

With --module (for floatop.exe) it also loads the module from PATH
explicitly and checks that a missing module is reported, not a usage error.
Without it the host is the native one, with the module linked in, and the
native-only cases run too: those that limit or measure the host's memory
(--sanitized skips these, as a sanitized program reserves memory of its own).
A Windows host whose own image is 32-bit (read from the .exe in CMD) runs the
cases of a module that cannot allocate the largest entry.
"""
import argparse
import os
import re
import resource
import shlex
import signal
import struct
import subprocess
import sys
import tempfile

import host_command

USAGE = 2
FAILURE = 1
READ_CHUNK = 1 << 20  # the host reads its input in pieces of this size
PROJECT_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))


def shown(data: bytes) -> str:
    text = ''.join(chr(b) if 0x20 <= b < 0x7F and b not in (0x22, 0x5C) else '\\x%02X' % b for b in data)
    return '"' + (text if len(text) <= 120 else text[:120] + '...(%d bytes)' % len(data)) + '"'


def project_version() -> bytes:
    with open(os.path.join(PROJECT_ROOT, 'CMakeLists.txt'), 'rb') as f:
        found = re.search(rb'project\(tamberlo VERSION ([0-9.]+)', f.read())
    return found.group(1)


class InOrder:
    """Output that holds these pieces, in this order (for long texts such as --help)."""

    def __init__(self, *pieces: bytes):
        self.pieces = pieces

    def matches(self, out: bytes) -> bool:
        at = 0
        for piece in self.pieces:
            at = out.find(piece, at)
            if at < 0:
                return False
            at += len(piece)
        return True

    def __str__(self):
        return 'output holding, in order, ' + ', '.join(shown(p) for p in self.pieces)


# How a case runs the host. Each returns (exit code, output, standard error).

def no_result(first_line: int, later_lines: int) -> bytes:
    """What a batch says when calls from `first_line` on, `later_lines` of them after it, pushed no result."""
    said = b'line %d: FloatOp pushed no result (the string size is below 1, or the module could not allocate its entry)' % (
        first_line)
    if later_lines:
        said += b'; so did %d later line%s' % (later_lines, b's' if later_lines > 1 else b'')
    return said


def is_32_bit_windows_program(host: list) -> bool:
    """Whether the host's .exe (as in "scripts/wine-run PATH/floatop.exe") is a PE32 image for i386."""
    images = [part for part in host if part.lower().endswith('.exe') and os.path.isfile(part)]
    if not images:
        return False
    with open(images[-1], 'rb') as f:
        header = f.read(4096)
    pe_offset = struct.unpack_from('<I', header, 0x3C)[0]
    return header[pe_offset:pe_offset + 4] == b'PE\0\0' and struct.unpack_from('<H', header, pe_offset + 4)[0] == 0x14C


def run_piped(host: list, case) -> tuple:
    result = subprocess.run(host + case.args, input=case.stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.returncode, result.stdout, result.stderr


def limit_address_space(limit_bytes: int):
    def run(host: list, case) -> tuple:
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))
        result = subprocess.run(host + case.args, input=case.stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=limit)
        return result.returncode, result.stdout, result.stderr
    return run


def peak_resident_kib(host: list, args: list, stdin: bytes) -> tuple:
    """Runs the host; its exit code, output, standard error and peak resident memory in KiB. (The peak
    counts the memory of this script at the fork too, so only differences of peaks mean something.)"""
    with tempfile.TemporaryFile() as given, tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        given.write(stdin)
        given.seek(0)
        process = subprocess.Popen(host + args, stdin=given, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return process.returncode, out.read(), err.read(), usage.ru_maxrss


def resident_memory_beyond(reference_args: list, limit_kib: int):
    """Fails the case (exit code -1) if the host's peak resident memory exceeds by more than `limit_kib`
    its peak on the same input with `reference_args`."""
    def run(host: list, case) -> tuple:
        _, _, _, reference_peak = peak_resident_kib(host, reference_args, case.stdin)
        code, out, err, peak = peak_resident_kib(host, case.args, case.stdin)
        if peak - reference_peak > limit_kib:
            err += b'(check) peak resident memory %d KiB, %d KiB with %s\n' % (
                peak, reference_peak, ' '.join(reference_args).encode())
            code = -1
        return code, out, err
    return run


def output_to_closed_pipe(host: list, case) -> tuple:
    """Output to a pipe whose reader takes the first line and closes it; case.stdin is given from a file."""
    with tempfile.TemporaryFile() as given:
        given.write(case.stdin)
        given.seek(0)
        process = subprocess.Popen(host + case.args, stdin=given, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = process.stdout.readline()
        process.stdout.close()
        err = process.stderr.read()
        return process.wait(), first, err


def output_to_full_device(input_limit: int = 0):
    """Output to /dev/full. With an `input_limit`, case.stdin is given over and over until the host stops
    taking it, and the case fails (exit code -1) if the host takes that many bytes: it went on after the
    failed write. Without one, case.stdin is given once."""
    def run(host: list, case) -> tuple:
        with open('/dev/full', 'wb') as full:
            process = subprocess.Popen(host + case.args, stdin=subprocess.PIPE, stdout=full, stderr=subprocess.PIPE)
        given = 0
        try:
            process.stdin.write(case.stdin)
            given = len(case.stdin)
            while given < input_limit:
                process.stdin.write(case.stdin)
                given += len(case.stdin)
        except BrokenPipeError:
            pass
        try:
            process.stdin.close()
        except BrokenPipeError:
            pass
        err = process.stderr.read()
        code = process.wait()
        if input_limit and given >= input_limit:
            err += b'(check) the host took all %d bytes of input\n' % given
            code = -1
        return code, b'', err
    return run


class Case:
    """One run of the host: its arguments and input, and what it must give.

    stdout is the exact output (bytes) or an InOrder. On success standard
    error must be empty unless `stderr` is given; on failure, and whenever
    `stderr` is given, it must be one line holding `stderr` (if given); a
    tuple of pieces asks for as many lines, each holding its piece (so ()
    asks for none).
    A case with `native_only` (the reason) runs only for the native host;
    `needs_plain_memory` ones are skipped for a sanitized host too, and
    `needs_64_bits` ones for a 32-bit host, whose address space cannot
    hold what they allocate."""

    def __init__(self, why, args, stdout=b'', status=0, stdin=b'', stderr=None, run=run_piped,
                 native_only=None, needs_plain_memory=False, needs_64_bits=False):
        self.why, self.args, self.stdout, self.status, self.stdin = why, args, stdout, status, stdin
        self.stderr, self.run, self.native_only, self.needs_plain_memory = stderr, run, native_only, needs_plain_memory
        self.needs_64_bits = needs_64_bits

    def check(self, host: list) -> list:
        """What is wrong with the run: nothing, or the whole of what it gave and what was expected."""
        code, out, err = self.run(host, self)
        out_ok = self.stdout.matches(out) if isinstance(self.stdout, InOrder) else out == self.stdout
        quiet = (self.status == 0 and self.stderr is None) or self.stderr == ()
        if quiet:
            err_ok = err == b''
        elif isinstance(self.stderr, tuple):
            lines = err.split(b'\n')
            err_ok = (err.endswith(b'\n') and len(lines) == len(self.stderr) + 1
                      and all(piece in line for piece, line in zip(self.stderr, lines)))
        else:
            err_ok = err.count(b'\n') == 1 and err.endswith(b'\n') and (self.stderr is None or self.stderr in err)
        if code == self.status and out_ok and err_ok:
            return []
        expected_out = str(self.stdout) if isinstance(self.stdout, InOrder) else shown(self.stdout)
        if quiet:
            expected_err = 'nothing'
        elif isinstance(self.stderr, tuple):
            expected_err = 'lines holding ' + ', '.join(shown(p) for p in self.stderr)
        else:
            expected_err = 'one line' + ('' if self.stderr is None else ' holding ' + shown(self.stderr))
        return ['exit %d (expected %d)' % (code, self.status),
                'output %s (expected %s)' % (shown(out), expected_out),
                'standard error %s (expected %s)' % (shown(err), expected_err)]


def usage_error(why: str, args: list) -> Case:
    """A usage error: exit 2, no output, one line on standard error."""
    return Case(why, args, status=USAGE)


def nul_byte_cases(size0: list) -> list:
    """A NUL byte within a batch field passes unchanged, and the text it stands in ends there for the module
    (the engine's texts end at NUL): said once, for the first line that holds one, as a CR line end is; the
    exit status stays what the calls give."""
    return [
        Case('a NUL in a field ends its text, the first NUL line noted once', ['--batch'], b'2.5\n0.25\n14.\n',
             stdin=b'10\t4\t3\t3\n1\x002\t4\t3\t3\n10\t4\t3\x00\t1\n', stderr=b'line 2 holds a NUL byte'),
        Case('a CR line end and a NUL: each noted once, in line order, before the lines that pushed nothing', size0,
             b'x\r\nab\n', FAILURE, stdin=b'1\t2\t3\t4\tx\r\n1\t2\t3\t4\tab\x00cd\n',
             stderr=(b'line 1 ends in CR', b'line 2 holds a NUL byte', no_result(1, 1))),
    ]


def cases(module, host_is_32_bit_windows: bool) -> list:
    version = project_version()
    # With string size 0 a call pushes nothing, so the fifth text (or
    # nothing) is left on top: the batch cases show the bytes of a field.
    # Each of them also ends with status 1, the first line named.
    size0 = ['--string-size', '0', '--batch']
    long_text = b'7' * (3 << 20)
    # Lines that end just before, at and just after a boundary of the host's
    # reads, a short one between, and a long one that spans several reads.
    around_reads = [b'a' * (READ_CHUNK - 10), b'b' * (READ_CHUNK - 9), b'c', b'd' * (READ_CHUNK - 8),
                    b'e' * (3 * READ_CHUNK + 5), b'', b'f']
    table = [
        # One call: the texts form the stack, first on top; every entry left is printed.
        Case('the sample calculation', ['10', '4', '3', '3'], b'2.5\n'),
        Case('entries below the four are printed after the result', ['10', '4', '3', '1', 'x', 'y'],
             b'14.\nx\ny\n'),
        Case('string size 8 cuts the result', ['--string-size', '8', '1', '3', '17', '3'], b'0.33333\n'),
        Case('string size 1 pushes an empty text', ['--string-size', '1', '1', '3', '17', '3', 'rest'], b'\nrest\n'),
        Case('string size 0 pushes nothing: said, the stack still printed, exit 1',
             ['--string-size', '0', '1', '3', '17', '3', 'rest'], b'rest\n', FAILURE,
             stderr=b'FloatOp pushed no result'),
        Case('the most negative string size is passed on', ['--string-size', '-2147483648', '1', '2', '3', '1'],
             b'', FAILURE, stderr=b'FloatOp pushed no result'),
        Case('a signed string size is passed on', ['--string-size', '+100000', '1', '2', '3', '1'], b'3.\n'),
        Case('"--" ends the options', ['--', '--batch', '2', '3', '1', 'below'], b'2.\nbelow\n'),
        Case('"--help" after "--" is a text', ['--', '--help'], b'-1.#IND\n'),
        Case('a text that begins with "-" is a text', ['-1', '-2', '3', '4'], b'2.\n'),

        usage_error('no TEXT', []),
        usage_error('a missing string size', ['--string-size']),
        usage_error('a string size beyond 32 bits', ['--string-size', '2147483648', '1']),
        usage_error('a string size below 32 bits', ['--string-size', '-2147483649', '1']),
        usage_error('a string size with junk', ['--string-size', '12x', '1']),
        usage_error('a string size with a blank', ['--string-size', ' 5', '1']),
        usage_error('an empty string size', ['--string-size', '', '1']),
        usage_error('a sign alone', ['--string-size', '-', '1']),
        usage_error('the string size twice', ['--string-size', '5', '--string-size', '6', '1']),
        usage_error('an unknown option', ['--bogus', '1']),
        usage_error('--batch with a TEXT', ['--batch', '1']),

        # --help: the usage, the order of the texts and the codes; --version:
        # the project's version. Both on standard output, exit 0, and
        # whatever follows them is not read.
        Case('--help', ['--help'], InOrder(b'usage: floatop [--string-size N]', b'TEXT...', b'--batch',
                                           b'1st (top)  the first operand', b'2nd        the second operand',
                                           b'3rd        the precision', b'4th        the operator code',
                                           b'1  a + b', b'2  a - b', b'3  a / b', b'4  a * b',
                                           b'--string-size N', b'--help', b'--version')),
        Case('--help after an option, before junk', ['--string-size', '5', '--help', '--bogus'],
             InOrder(b'usage: floatop')),
        Case('--version', ['--version'], b'tamberlo ' + version + b'\n'),
        Case('--version before a TEXT', ['--version', '1'], b'tamberlo ' + version + b'\n'),

        # Batch: bytes in and out unchanged.
        Case('batch lines', ['--batch'], b'2.5\n14.\n', stdin=b'10\t4\t3\t3\n10\t4\t3\t1\n'),
        Case('an empty input', ['--batch'], b'', stdin=b''),
        Case('an empty stack gives an empty line', size0, b'\n', FAILURE, stdin=b'1\t2\t3\t4\n',
             stderr=no_result(1, 0)),
        Case('bytes 0x80-0xFF and a CR within a line pass unchanged, unremarked', size0,
             b'x\ry\n\xa0\xff\x80\n', FAILURE, stdin=b'1\t2\t3\t4\tx\ry\n1\t2\t3\t4\t\xa0\xff\x80\n',
             stderr=no_result(1, 1)),
        Case('a last line without LF is a line', size0, b'a\nlast\n', FAILURE,
             stdin=b'1\t2\t3\t4\ta\n1\t2\t3\t4\tlast', stderr=no_result(1, 1)),
        Case('an empty line is a stack of one empty text', ['--batch'], b'-1.#IND\n', stdin=b'\n'),
        Case('a line longer than the read buffer', size0, long_text + b'\nnext\n', FAILURE,
             stdin=b'1\t2\t3\t4\t' + long_text + b'\n1\t2\t3\t4\tnext\n', stderr=no_result(1, 1)),
        Case('lines around the boundaries of the reads', size0, b''.join(t + b'\n' for t in around_reads), FAILURE,
             stdin=b''.join(b'1\t2\t3\t4\t' + t + b'\n' for t in around_reads[:-1]) + b'1\t2\t3\t4\tf',
             stderr=no_result(1, len(around_reads) - 1)),

        # A line that ends in CR (CRLF line ends) keeps its CR, which then
        # belongs to the code and fails it; that is said once, for the first
        # such line, and the run still succeeds.
        Case('CRLF lines: bytes unchanged, the first CR line noted once', ['--batch'],
             b'2.5\n-1.#IND\n-1.#IND\n', stdin=b'10\t4\t3\t3\n10\t4\t3\t3\r\n10\t4\t3\t1\r\n',
             stderr=b'line 2 ends in CR'),
        Case('a CR that ends the last line without LF is noted as well', size0, b'x\nlast\r\n', FAILURE,
             stdin=b'1\t2\t3\t4\tx\n1\t2\t3\t4\tlast\r', stderr=(b'line 2 ends in CR', no_result(1, 1))),

        # The host's own failures: one line on standard error naming the
        # batch line, exit 1, every result before it written out.
        Case('out of memory for the stack entries of a line', ['--batch'], b'2.5\n', FAILURE,
             stdin=b'10\t4\t3\t3\n' + b'\t' * 24_000_000 + b'\n10\t4\t3\t1\n',
             stderr=b'line 2: out of memory', run=limit_address_space(256 << 20),
             native_only='only natively can the address space be limited', needs_plain_memory=True),
        Case('out of memory for a line longer than memory allows', ['--batch'], b'2.5\n', FAILURE,
             stdin=b'10\t4\t3\t3\n' + b'7' * (80 << 20) + b'\n10\t4\t3\t1\n',
             stderr=b'line 2: out of memory', run=limit_address_space(64 << 20),
             native_only='only natively can the address space be limited', needs_plain_memory=True),
        Case('a full output device stops the batch at the first failed write', ['--batch'], b'', FAILURE,
             stdin=b'10\t4\t3\t3\n' * 100_000, stderr=b'cannot write the output',
             run=output_to_full_device(64 << 20)),
        Case('a full output device fails one call', ['10', '4', '3', '3'], b'', FAILURE,
             stderr=b'cannot write the output', run=output_to_full_device()),
        # A reader that goes away: on POSIX the system ends the host with
        # SIGPIPE, silently, as it ends any Unix program; on Windows the
        # write fails like any other.
        Case('a closed pipe ends the host by SIGPIPE, silently', ['--batch'], b'2.5\n', -signal.SIGPIPE,
             stdin=b'10\t4\t3\t3\n' * 2_000_000, stderr=(), run=output_to_closed_pipe,
             native_only='on Windows a closed pipe is a failed write'),

        # A call that pushes no result in the middle of a batch: the lines
        # after it still run and are written.
        Case('a batch goes on after a call that pushes no result', size0, b'x\n\ny\n', FAILURE,
             stdin=b'1\t2\t3\t4\tx\n\n1\t2\t3\t4\ty\n', stderr=no_result(1, 2)),
        Case('no memory for the module\'s entry: said, the stack still printed, exit 1',
             ['--string-size', '2147483647', '10', '4', '3', '3', 'rest'], b'rest\n', FAILURE,
             stderr=b'FloatOp pushed no result', run=limit_address_space(256 << 20),
             native_only='only natively can the address space be limited', needs_plain_memory=True,
             needs_64_bits=True),

        # The largest string size costs what a call touches, not what the
        # entry reserves (2 GiB of zeros per call if filled at once).
        Case('the largest string size, memory touched', ['--string-size', '2147483647', '--batch'],
             b'2.5\n' * 4, stdin=b'10\t4\t3\t3\n' * 4, run=resident_memory_beyond(['--batch'], 64 << 10),
             native_only='Wine\'s memory is not the host\'s',
             needs_plain_memory=True, needs_64_bits=True),
    ]
    table += nul_byte_cases(size0)
    if host_is_32_bit_windows:
        # The 32-bit module asks for 2 GiB + 8 bytes, which a 32-bit process
        # cannot have.
        table += [
            Case('the largest string size: the 32-bit module cannot allocate its entry',
                 ['--string-size', '2147483647', '10', '4', '3', '3', 'rest'], b'rest\n', FAILURE,
                 stderr=b'FloatOp pushed no result'),
            Case('the largest string size in a batch: every line written, the first named',
                 ['--string-size', '2147483647', '--batch'], b'\n\n', FAILURE, stdin=b'10\t4\t3\t3\n' * 2,
                 stderr=no_result(1, 1)),
        ]
    if module is None:
        table.append(usage_error('no --module in a host with the module linked in', ['--module', 'x.dll', '1']))
    else:
        table += [
            Case('the module given by --module', ['--module', module, '10', '4', '3', '3'], b'2.5\n'),
            usage_error('--module without a path', ['--module']),
            Case('a module that cannot be loaded is no usage error',
                 ['--module', 'no-such-module.dll', '10', '4', '3', '3'], b'', FAILURE),
            Case('--help names --module', ['--help'], InOrder(b'[--module PATH]', b'--module PATH')),
        ]
    return table


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--module')
    parser.add_argument('--sanitized', action='store_true')
    parser.add_argument('--32-bit', dest='bits32', action='store_true',
                        help='the host is a 32-bit process (skips the cases that need 64 bits of address space)')
    args, host = host_command.parse(parser, sys.argv[1:])
    native = args.module is None

    passes = failures = skipped = 0
    for case in cases(args.module, is_32_bit_windows_program(host)):
        if ((case.native_only and not native) or (case.needs_plain_memory and args.sanitized)
                or (case.needs_64_bits and args.bits32)):
            skipped += 1
            continue
        problems = case.check(host)
        if not problems:
            passes += 1
            continue
        failures += 1
        print('FAILED %s: floatop %s' % (case.why, ' '.join(shlex.quote(a) for a in case.args)))
        print('    ' + ', '.join(problems))
    print('host interface: %d passed, %d failed, %d skipped (native only or not for a sanitized host)'
          % (passes, failures, skipped))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
