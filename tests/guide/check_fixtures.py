#!/usr/bin/env python3
"""Shows the guide checker failing, for the stated reason, on each faulty fixture.

  check_fixtures.py --work DIR -- HOST COMMAND...

Each fixture in fixtures/ is run through check_guide.py with the host; a
faulty one must make it exit with 1 and name its fault (the pattern below
must be found in its output), a sound one must pass. One sound fixture also
runs from a copy, the host's too (and the tamberlo.dll beside it, if
any), in a folder whose path holds a blank and a
non-ASCII letter (under DIR).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'golden'))
import host_command  # noqa: E402  (the host checkers' command line: options, "--", the host)

FIXTURES = os.path.join(HERE, 'fixtures')
HEADER = os.path.join(FIXTURES, 'header')

# (what it shows, the checker's arguments with fixtures/ files, the exit
# status, a pattern its output must hold)
CASES = [
    ('a wrong result comment', ['--guide', 'wrong_result.md'], 1,
     r'wrong_result\.md:5: the script says "2\.6", the line leaves "2\.5"'),
    ('a wrong first row of a recipe table', ['--guide', 'wrong_first_row.md'], 1,
     r'wrong_first_row\.md:20: the guide says \$2 ends as "2", the block leaves "3"'),
    ('a wrong later row of a recipe table', ['--guide', 'wrong_later_row.md'], 1,
     r'wrong_later_row\.md:22: the guide says \$2 ends as "0", the block leaves "-1"'),
    ('a wrong row of the example table', ['--guide', 'wrong_example_row.md'], 1,
     r'wrong_example_row\.md:6: the guide says "5\.", 10 4 3 2 gives "6\."'),
    ('a wrong cmd block output', ['--guide', 'wrong_cmd.md'], 1,
     r"wrong_cmd\.md:4: the guide shows '14\.\\ny\\n'; floatop\.exe 10 4 3 1 x printed '14\.\\nx\\n'"),
    ('a result on a line never reached', ['--guide', 'unreached.md'], 1,
     r'unreached\.md:7: a result stated on a line the run never reaches'),
    ('an unknown command', ['--guide', 'unknown_command.md'], 1,
     r"unknown_command\.md:5: 'StrLen' is no command this check knows"),
    ('IntOp / and % cut toward zero', ['--guide', 'intop_negative.md'], 0, r'all as stated'),
    ('IntOp / and % stated as a floor division', ['--guide', 'intop_negative_wrong.md'], 1,
     r'intop_negative_wrong\.md:4: the script says "-4", the line leaves "-3"'),
    ('a label declared twice in one section', ['--script', 'label_twice.nsi'], 1,
     r'label_twice\.nsi:5 \(inserted at [^)]*label_twice\.nsi:20\): the label sign_negative declared twice'),
    ('an unbalanced ${If}', ['--guide', 'unbalanced_if.md'], 1,
     r'unbalanced_if\.md:7: a structured construct still open at .*unbalanced_if\.md:3'),
    ('a construct the model does not know', ['--guide', 'unknown_construct.md'], 1,
     r'unknown_construct\.md:7: \$\{AndUnless\} names nothing defined, nor is it a construct of LogicLib'),
    ('an unknown error flag read', ['--guide', 'unknown_flag.md'], 1,
     r'unknown_flag\.md:10: the error flag is read while it is unknown'),
    ('an operator no macro gives', ['--guide', 'unknown_operator.md'], 1,
     r'unknown_operator\.md:5: the operator F~ is unknown \(no macro _F~\)'),
    ('a relative jump', ['--guide', 'relative_jump.md'], 1, r'relative_jump\.md:5: a relative jump \(\+2\)'),
    ('a script that selects an engine build', ['--script', 'build_selected.nsi'], 1,
     r"build_selected\.nsi:2: 'Unicode' outside a section or function is no line this check knows"),
    ('a result on a line the preprocessor leaves out', ['--guide', 'left_out_result.md'], 1,
     r'left_out_result\.md:5: a result stated on a line the preprocessor leaves out'),
    ('a wrong row of an indented table', ['--guide', 'wrong_indented_row.md'], 1,
     r'wrong_indented_row\.md:13: the guide says \$1 ends as "5\.", the block leaves "4\."'),
    ('an IntFmt format in a variable that is not known', ['--guide', 'intfmt_format.md'], 1,
     r"intfmt_format\.md:8: IntFmt with the format '%x'"),
    ('a guide that uses the header, sound', ['--guide', 'header_guide.md'], 0, r'all as stated'),
    ('the header\'s cases, sound', ['--cases', 'header_cases.txt'], 0, r'all as stated'),
    ('cases that state wrong results', ['--cases', 'header_cases_wrong.txt'], 1,
     r'header_cases_wrong\.txt:3: \$\{TamberloAdd\} \$0 "1" "2" \(the error flag cleared before\): '
     r'\$0 is "3\.", not "4\."(.|\n)*header_cases_wrong\.txt:4: .*the error flag is clear, not set'
     r'(.|\n)*header_cases_wrong\.txt:5: \$\{If\} on \$0 F< \$1 \(the error flag clear\) should pass '
     r"\['then'\] for a true test, it passed \['else'\]"),
    ('a macro that changes a variable it should not', ['--include', 'header_clobbers', '--cases', 'header_cases.txt'],
     1, r'header_cases\.txt:2: \$\{TamberloAdd\} \$0 "1" "2" \(the error flag cleared before\): '
        r'\$9 changed from "unset9" to "3\."'),
    ('a macro that leaves the stack changed', ['--include', 'header_leaves_stack', '--cases', 'header_cases.txt'],
     1, r'header_cases\.txt:4: !insertmacro TamberloDiv \$R5 "0" "0" \(the error flag cleared before\): '
        r'the stack is \[.*-1\.#IND\'\] \(bottom first\)'),
    ('an operator that jumps to its true label early', ['--include', 'header_jumps_early', '--cases',
                                                        'header_cases.txt'], 1,
     r"header_cases\.txt:5: \$\{If\} on \$0 F< \$1 \(the error flag clear\) should pass \['then'\] for a true "
     r"test, it passed \['else'\]"),
]


def run_checker(arguments, host, cwd=None):
    done = subprocess.run([sys.executable, os.path.join(HERE, 'check_guide.py')] + arguments + ['--'] + host,
                          capture_output=True, text=True, encoding='utf-8', errors='replace', cwd=cwd)
    return done.returncode, done.stdout + done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--work', required=True)
    arguments, host = host_command.parse(parser, sys.argv[1:])
    failed = 0
    for what, checker_arguments, status, pattern in CASES:
        given = [os.path.join(FIXTURES, word) if not word.startswith('--') else word for word in checker_arguments]
        if '--include' not in given:
            given = ['--include', HEADER] + given
        got, output = run_checker(given, host)
        if got != status or not re.search(pattern, output):
            failed += 1
            print(f'FAILED: {what}: exit {got} (expected {status}), the output should match {pattern!r}:\n{output}')
        else:
            print(f'passed: {what}')

    # From a folder whose path holds a blank and a non-ASCII letter.
    folder = os.path.join(os.path.abspath(arguments.work), 'path with space é')
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(HEADER, os.path.join(folder, 'include'))
    shutil.copy(os.path.join(FIXTURES, 'header_guide.md'), folder)
    copied_host = host[:-1] + [shutil.copy(host[-1], folder)]
    module = os.path.join(os.path.dirname(host[-1]), 'tamberlo.dll')  # beside a floatop.exe
    if os.path.isfile(module):
        shutil.copy(module, folder)
    got, output = run_checker(['--include', os.path.join(folder, 'include'), '--guide',
                               os.path.join(folder, 'header_guide.md')], copied_host, cwd=folder)
    if got != 0 or not re.search(r'path with space é/header_guide\.md: 4 script blocks', output):
        failed += 1
        print(f'FAILED: the checker and the host in {folder!r}: exit {got}:\n{output}')
    else:
        print(f'passed: the checker and the host in {folder!r}')
    total = len(CASES) + 1
    print(f'{total - failed} passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
