#!/usr/bin/env python3
"""Shows the guide checker failing in the engine, for the stated reason, on each faulty fixture.

  check_fixtures.py --engine BUILD --plugins DIR --work DIR [--include DIR] [--emulator WINE-RUN] -- HOST COMMAND...

Each fixture in fixtures/ is run through check_guide.py (in the engine
build BUILD with the tamberlo.dll in DIR, the host for `cmd` blocks); a
faulty one must make it exit with 1 and name its fault (the pattern below
must be found in its output), a sound one must pass. Two more are made at
test time: the real header (the include folder, the repository's include/
unless given) with F< and F> swapped, which must fail the real table's
cases of those two operators; and a sound fixture run from a folder whose
path holds a blank and a non-ASCII letter.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
HEADER = os.path.join(FIXTURES, 'header')
SWAPPED = 'the real header with F< and F> swapped'

# (what it shows, the checker's arguments with fixtures/ files, the exit
# status, a pattern its output must hold)
CASES = [
    ('a wrong result comment', ['--guide', 'wrong_result.md'], 1,
     r'wrong_result\.md:5: the script says "2\.6", the line leaves "2\.5"'),
    ('a wrong first row of a recipe table', ['--guide', 'wrong_first_row.md'], 1,
     r'wrong_first_row\.md:20: the guide says \$2 ends as "2", the block leaves "3"'),
    ('a wrong later row of a recipe table', ['--guide', 'wrong_later_row.md'], 1,
     r'wrong_later_row\.md:22: the guide says \$2 ends as "0", the block leaves "-1"'),
    ('a wrong row of an indented table', ['--guide', 'wrong_indented_row.md'], 1,
     r'wrong_indented_row\.md:13: the guide says \$1 ends as "5\.", the block leaves "4\."'),
    ('a wrong row of the example table', ['--guide', 'wrong_example_row.md'], 1,
     r'wrong_example_row\.md:6: the guide says "5\.", 10 4 3 2 gives "6\."'),
    ('a wrong cmd block output', ['--guide', 'wrong_cmd.md'], 1,
     r"wrong_cmd\.md:4: the guide shows '14\.\\ny\\n'; floatop\.exe 10 4 3 1 x printed '14\.\\nx\\n'"),
    ('a result on a line never reached', ['--guide', 'unreached.md'], 1,
     r'unreached\.md:7: a result stated on a line the run never reaches'),
    ('a result on a line that !ifdef leaves out', ['--guide', 'left_out_result.md'], 1,
     r'left_out_result\.md:5: a result stated on a line the run never reaches'),
    ('IntOp / and % cut toward zero', ['--guide', 'intop_negative.md'], 0, r'all as stated'),
    ('IntOp / and % stated as a floor division', ['--guide', 'intop_negative_wrong.md'], 1,
     r'intop_negative_wrong\.md:4: the script says "-4", the line leaves "-3"'),
    ('a relative jump', ['--guide', 'relative_jump.md'], 0, r'all as stated'),
    ('a relative jump over a stated result', ['--guide', 'relative_jump_over_result.md'], 1,
     r'relative_jump_over_result\.md:6: a relative jump \(\+3\) over a stated result'),
    ('the error flag tested twice', ['--guide', 'flag_tested_twice.md'], 0, r'all as stated'),
    ('a label declared twice in one section', ['--script', 'label_twice.nsi'], 1,
     r'label_twice\.nsi:20: makensis -WX cannot compile it(.|\n)*label "sign_negative:" already declared'),
    ('an unbalanced ${If}', ['--guide', 'unbalanced_if.md'], 1, r'unbalanced_if\.md:3: makensis cannot compile it(.|\n)*could not resolve label'),
    ('an operator no macro gives', ['--guide', 'unknown_operator.md'], 1,
     r'unknown_operator\.md:5: makensis cannot compile it(.|\n)*_F~'),
    ('a guide that uses the header, sound', ['--guide', 'header_guide.md'], 0, r'all as stated'),
    ('the header\'s cases, sound', ['--cases', 'header_cases.txt'], 0, r'all as stated'),
    ('tests with no left operand, sound', ['--cases', 'header_cases_no_left_operand.txt'], 0,
     r'3 cases(.|\n)*all as stated'),
    ('cases that state wrong results', ['--cases', 'header_cases_wrong.txt'], 1,
     r'header_cases_wrong\.txt:3: \$\{TamberloAdd\} \$0 "1" "2" \(section, the error flag clear before\): '
     r'\$0 is "3\.", not "4\."(.|\n)*header_cases_wrong\.txt:4: .*the error flag is clear, not set'
     r'(.|\n)*header_cases_wrong\.txt:5: \$0 F< \$1 \(section, the error flag clear before, \$\{If\}\): \$\{If\} '
     r"should pass \['then'\] for a true test, it passed \['else'\]"),
    ('a macro that changes a variable it should not', ['--include', 'header_clobbers', '--cases', 'header_cases.txt'],
     1, r'header_cases\.txt:2: \$\{TamberloAdd\} \$0 "1" "2" \(section, the error flag clear before\): '
        r'\$9 changed from "unset9" to "3\."'),
    ('a macro that leaves the stack changed', ['--include', 'header_leaves_stack', '--cases', 'header_cases.txt'],
     1, r'header_cases\.txt:4: !insertmacro TamberloDiv \$R5 "0" "0" \(section, the error flag set before\): '
        r'the stack is \[.*-1\.#IND\'\] \(bottom first\)'),
    ('an operator that changes the error flag', ['--include', 'header_clears_flag', '--cases', 'header_cases.txt'],
     1, r'header_cases\.txt:6: "3" F< "2" \(\.onInit, the error flag set before, \$\{If\}\): '
        r'the error flag is clear, not set'),
    ('an operator that jumps to its true label early', ['--include', 'header_jumps_early', '--cases',
                                                        'header_cases.txt'], 1,
     r"header_cases\.txt:5: \$0 F< \$1 \(function, the error flag clear before, \$\{If\}\): \$\{If\} should pass "
     r"\['then'\] for a true test, it passed \['else'\]"),
    (SWAPPED, None, 1, r'F< .*should pass(.|\n)*F> .*should pass'),
]


def swapped_header(include, work):
    """The include folder copied to WORK with the definitions of F< and F>
    swapped in its header, and the real table's cases of those two."""
    folder = os.path.join(work, 'swapped')
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(include, os.path.join(folder, 'include'))
    header = os.path.join(folder, 'include', 'tamberlo.nsh')
    with open(header, encoding='utf-8') as f:
        text = f.read()
    for name in ('_F<', '_F>'):
        if text.count(f'!macro {name} ') != 1:
            raise SystemExit(f'check_fixtures.py: {header} defines !macro {name} other than once: nothing to swap')
    text = text.replace('!macro _F< ', '!macro _SWAP_ ').replace('!macro _F> ', '!macro _F< ')
    with open(header, 'w', encoding='utf-8') as f:
        f.write(text.replace('!macro _SWAP_ ', '!macro _F> '))
    with open(os.path.join(HERE, 'header_cases.txt'), encoding='utf-8') as f:
        lines = [line for line in f if line.startswith('compare\t') and re.search(r' F[<>] ', line)]
    cases = os.path.join(folder, 'header_cases.txt')
    with open(cases, 'w', encoding='utf-8') as f:
        f.writelines(lines)
    return ['--include', os.path.join(folder, 'include'), '--cases', cases]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--engine', required=True)
    parser.add_argument('--plugins', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--include', default=os.path.join(HERE, '..', '..', 'include'))
    parser.add_argument('--emulator', default=os.path.join(HERE, '..', '..', 'scripts', 'wine-run'))
    argv = sys.argv[1:]
    if '--' not in argv:
        parser.error('the host command goes after "--"')
    arguments, host = parser.parse_args(argv[:argv.index('--')]), argv[argv.index('--') + 1:]
    work = os.path.abspath(arguments.work)
    engine = ['--engine', arguments.engine, '--plugins', os.path.abspath(arguments.plugins), '--emulator',
              arguments.emulator, '--jobs', '2']

    def run_checker(number, given, cwd=None, folder=None):
        done = subprocess.run([sys.executable, os.path.join(HERE, 'check_guide.py')] + engine +
                              ['--work', folder or os.path.join(work, f'fixture{number}')] + given + ['--'] + host,
                              capture_output=True, text=True, encoding='utf-8', errors='replace', cwd=cwd)
        return done.returncode, done.stdout + done.stderr

    def one(number):
        what, checker_arguments, status, pattern = CASES[number]
        if checker_arguments is None:
            given = swapped_header(os.path.abspath(arguments.include), work)
        else:
            given = [os.path.join(FIXTURES, word) if not word.startswith('--') else word
                     for word in checker_arguments]
            if '--include' not in given:
                given = ['--include', HEADER] + given
        got, output = run_checker(number, given)
        starts.extend(int(found) for found in re.findall(r'(\d+) Wine starts', output))
        if got != status or not re.search(pattern, output):
            return f'FAILED: {what}: exit {got} (expected {status}), the output should match {pattern!r}:\n{output}'
        return f'passed: {what}'

    starts = []
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        reports = list(pool.map(one, range(len(CASES))))

    # From a folder whose path holds a blank and a non-ASCII letter.
    folder = os.path.join(work, 'path with space é')
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(HEADER, os.path.join(folder, 'include'))
    shutil.copy(os.path.join(FIXTURES, 'header_guide.md'), folder)
    got, output = run_checker(None, ['--include', os.path.join(folder, 'include'), '--guide',
                                     os.path.join(folder, 'header_guide.md')], cwd=folder,
                              folder=os.path.join(folder, 'work'))
    if got != 0 or not re.search(r'path with space é/header_guide\.md: 4 script blocks', output):
        reports.append(f'FAILED: the checker, the header and the scripts in {folder!r}: exit {got}:\n{output}')
    else:
        reports.append(f'passed: the checker, the header and the scripts in {folder!r}')
    for report in reports:
        print(report)
    failed = sum(1 for report in reports if report.startswith('FAILED'))
    print(f'{len(reports) - failed} passed, {failed} failed; {sum(starts)} Wine starts')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
