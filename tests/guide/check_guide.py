#!/usr/bin/env python3
"""Checks every result that guides, complete scripts and the header's table of cases state, in the real engine.

  check_guide.py [--guide FILE]... [--script FILE]... [--cases FILE]...
                 [--engine BUILD --plugins DIR --work DIR] [--include DIR] [-- HOST COMMAND...]

Scripts are compiled by makensis for the engine build BUILD (x86-ansi,
x86-unicode or amd64-unicode) with the tamberlo.dll in DIR and the header in
the include folder (the repository's include/ unless given), and run under
Wine by scripts/wine-run, in folders under --work. The host command after
`--` (floatop.exe under Wine, or a native host) runs the guides' `cmd`
blocks; each part of it is one argument, never split again.

What it reads in a guide, and how it checks each:

- A fenced block tagged `script` is either a complete script (it has a
  `Section`, `Function`, `Name`, `OutFile` or another top-level line),
  compiled on its own, or the lines of a section body, compiled with the
  other section bodies into one installer, each in a section of its own
  after `!include "tamberlo.nsh"`, starting with every register empty, the
  stack empty and the error flag clear. A line whose comment is a quoted
  text (`Pop $0 ; "2.5"`) must be reached and must leave that text in the
  variable it sets (after a macro: in its first argument), each time it is
  reached; a comment after a command is always such a result (a line of
  comment alone is prose). Every section must run to its end.
- A table whose header cells are all variables (| `$0` | `$3` |) below a
  block runs the block again for each row, in a section of its own: the
  first cells replace the texts of the block's first `StrCpy VAR "..."`
  line for each of those variables, as script texts (`$\t` is a tab there,
  as in the block), and the last cell is the text its variable must hold at
  the end of the block.
- A table with the header | *a* | *b* | Precision | Code | Result |: each
  row is one `tamberlo::FloatOp` call with those texts in that order and a
  Pop, which must give the result.
- A fenced block tagged `cmd`: commands at a prompt, each a line
  `> floatop.exe ARGUMENTS...` followed by the lines it prints, run with the
  host: each must print exactly those lines, with exit status 0 and nothing
  on standard error.
- A fenced block tagged `text` is no example and is not run.

Without --engine the script blocks and tables are not run (the summary says
so), without a host the `cmd` blocks are not.

`--script FILE` compiles a complete script file with -WX (warnings are
errors) as it stands, then checked as a complete block is, its last section
run to its end. `--cases FILE` runs a table of the header's cases
(header_cases.py).
"""
import argparse
import dataclasses
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from engine import CompileError, Engine, nsis_text  # noqa: E402
from guide_reader import CheckError, read_commands, read_guide, split_words, stated_result  # noqa: E402
from header_cases import check_cases  # noqa: E402

HEADER = 'tamberlo.nsh'
TOP_LEVEL = re.compile(r'\s*(Section|SectionEnd|Function|FunctionEnd|Name|OutFile|RequestExecutionLevel|'
                       r'SilentInstall|Var|Unicode|Target)(\s|;|$)', re.IGNORECASE)
REGISTERS = [f'${prefix}{digit}' for prefix in ('', 'R') for digit in range(10)]
# At the start of each section body: every register empty, the stack empty,
# the error flag clear (Pop on an empty stack sets it).
RESET = (['Function _check_reset'] + [f'  StrCpy {register} ""' for register in REGISTERS] +
         ['  ClearErrors', '  Pop $_check_value', '  IfErrors 0 -2', '  ClearErrors', 'FunctionEnd'])
INSTALLER = ['Name "checked"', 'RequestExecutionLevel user', 'SilentInstall silent']


@dataclasses.dataclass
class Expectation:
    """A text the run must write under a key: where it is stated and what."""
    where: str
    text: str
    says: str  # how the failure names it: {expected}, {held}
    unreached: str = 'a result stated on a line the run never reaches'


class Script:
    """A script being written: its lines, where each comes from, and the
    results it must write."""

    def __init__(self, folder):
        self.folder = folder
        self.lines, self.origins = [], []
        self.expected = {}
        self.ends = {}  # keys that must be written: where their run ends

    def add(self, text, where):
        self.lines.append(text)
        self.origins.append(where)

    def expect(self, where, text, says, **unreached):
        key = f'K{len(self.expected) + len(self.ends)}'
        self.expected[key] = Expectation(where, text, says, **unreached)
        return key

    def must_end(self, where):
        key = f'K{len(self.expected) + len(self.ends)}'
        self.ends[key] = where
        return key

    def put(self, key, value, where):
        self.add(f'!insertmacro _check_put {key} {value}', f'{where} (the check\'s line after it)')


JUMPS = {'goto', 'strcmp', 'strcmps', 'intcmp', 'intcmpu', 'iferrors', 'iffileexists', 'ifsilent', 'ifabort',
         'ifrebootflag'}


def holds_instruction(text, where):
    """Whether a line may compile to an instruction: not blank, a comment, a
    label or a compiler command."""
    words, _ = split_words(text, where)
    return bool(words) and not words[0].startswith('!') and not (len(words) == 1 and words[0].endswith(':'))


def refuse_jumps_over_results(lines, first_line, path):
    """A relative jump counts instructions, and the check's line after a
    stated result adds some: a jump whose span holds a stated result would
    land elsewhere once checked. The span is counted in the lines that may
    hold instructions, as if each held one: a line that holds more only
    makes the real span shorter, so that no such jump passes."""
    where = [f'{path}:{first_line + offset}' for offset in range(len(lines))]
    results = {offset for offset, text in enumerate(lines) if stated_result(text, where[offset])}
    counted = [offset for offset, text in enumerate(lines) if holds_instruction(text, where[offset])]
    for offset, text in enumerate(lines):
        words, _ = split_words(text, where[offset])
        if not words or words[0].lower() not in JUMPS:
            continue
        for word in words[1:]:
            if not re.fullmatch(r'[+-][0-9]+', word) or int(word) == 0:
                continue
            at = counted.index(offset) + int(word)
            target = counted[at] if 0 <= at < len(counted) else (len(lines) if at > 0 else 0)
            span = range(offset, target) if target > offset else range(target, offset)
            if results.intersection(span):
                raise CheckError(f'{where[offset]}: a relative jump ({word}) over a stated result, '
                                 'whose check would move its target: use a label')


def add_block(script, lines, first_line, path, check_results=True):
    """The block's lines, each stated result followed by the check's line
    that writes its variable."""
    for offset, text in enumerate(lines):
        where = f'{path}:{first_line + offset}'
        script.add(text, where)
        result = stated_result(text, where)
        if result and check_results:
            key = script.expect(where, result.text, 'the script says "{expected}", the line leaves "{held}"')
            script.put(key, result.variable, where)


def replaced_inputs(lines, inputs, where):
    """The block's lines with the first `StrCpy VAR "..."` of each input
    variable given the row's text."""
    left, out = dict(inputs), []
    for text in lines:
        found = re.match(r'(\s*StrCpy\s+)(\S+)(\s+)"[^"]*"(\s*(;.*)?)$', text)
        if found and found.group(2) in left:
            text = f'{found.group(1)}{found.group(2)}{found.group(3)}"{left.pop(found.group(2))}"{found.group(4)}'
        out.append(text)
    if left:
        raise CheckError(f'{where}: the block gives {", ".join(left)} no first StrCpy "..." to replace')
    return out


def is_complete(lines):
    return any(TOP_LEVEL.match(text) for text in lines)


def add_complete(script, lines, first_line, path):
    """A complete script: its results checked, and the end of its last
    section reached."""
    ends = [index for index, text in enumerate(lines) if re.match(r'\s*SectionEnd\b', text, re.IGNORECASE)]
    if not ends:
        raise CheckError(f'{path}:{first_line}: a complete script with no section')
    add_block(script, lines[:ends[-1]], first_line, path)
    where = f'{path}:{first_line + ends[-1]}'
    script.put(script.must_end(where), '"end"', where)
    add_block(script, lines[ends[-1]:], first_line + ends[-1], path)


def compiled(engine, script, name, failures, warnings_are_errors=False, prelude=True):
    """SCRIPT compiled, or None with its failure named by the line makensis names."""
    try:
        return engine.compile(script.folder, name, script.lines, warnings_are_errors, prelude)
    except CompileError as error:
        where = script.origins[error.line - 1] if error.line and error.line <= len(script.origins) else None
        section = re.search(r'install section (?:"[^"]*" )?\((\d+)\)', error.output)
        if where is None and section:
            # An error found at the end of a section (a label never declared) names the section.
            starts = [at for at, text in enumerate(script.lines) if re.match(r'\s*Section\b(?!End)', text, re.I)]
            if int(section.group(1)) < len(starts):
                where = script.origins[starts[int(section.group(1))]]
        tail = '\n    '.join(error.output.splitlines()[-12:])
        failures.append(f'{where or script.folder}: makensis{" -WX" if warnings_are_errors else ""} '
                        f'cannot compile it:\n    {tail}')
        return None


def judge(engine, script, run, failures):
    """The faults of one run of SCRIPT's installer: its exit status, the
    results it wrote and the ones it did not."""
    status, output = run
    if status != 0:
        failures.append(f'{script.folder}: the installer ended with exit status {status}: {output.strip()[-500:]}')
    written = {}
    for key, fields in engine.results(os.path.join(script.folder, 'checked.txt')):
        written.setdefault(key, []).append(fields[0] if fields else '')
    for key, expectation in script.expected.items():
        if key not in written:
            failures.append(f'{expectation.where}: {expectation.unreached}')
        for held in sorted(set(written.get(key, [])) - {expectation.text}):
            failures.append(f'{expectation.where}: ' + expectation.says.format(expected=expectation.text, held=held))
    for key, where in script.ends.items():
        if key not in written:
            failures.append(f'{where}: the run never reaches this end of its section')


def check_guides(paths, engine, host, failures, summaries):
    scripts, bodies = [], None
    if engine:
        bodies = Script(engine.folder('guide_bodies'))
        bodies.add(f'!include "{HEADER}"', 'the header every section body includes')
        for text in INSTALLER + RESET:
            bodies.add(text, 'the check\'s installer around the section bodies')
    for number, path in enumerate(paths):
        guide = read_guide(path)
        blocks = [block for block in guide.blocks if block.tag == 'script']
        commands = [command for block in guide.blocks if block.tag == 'cmd' for command in read_commands(block, path)]
        rows = sum(len(table.rows) for block in blocks for table in block.tables)
        if engine:
            for block in blocks:
                try:
                    check_block(engine, block, path, number, bodies, scripts, failures)
                except CheckError as error:
                    failures.append(str(error))
            if guide.calls:
                bodies.add('Section', f'{path}: the example table\'s calls')
                for call in guide.calls:
                    bodies.add('StrCpy $_check_value "(no result pushed)"', call.where)
                    bodies.add('tamberlo::FloatOp ' + ' '.join(nsis_text(text) for text in call.texts), call.where)
                    bodies.add('Pop $_check_value', call.where)
                    key = bodies.expect(call.where, call.result,
                                        f'the guide says "{{expected}}", {" ".join(call.texts)} gives "{{held}}"')
                    bodies.put(key, '$_check_value', call.where)
                bodies.add('SectionEnd', f'{path}: the example table\'s calls')
        for command in commands if host else []:
            status, out, err = run_host(host, command.arguments)
            expected = ''.join(line + '\n' for line in command.printed)
            if (status, out, err) != (0, expected, ''):
                failures.append(f'{command.where}: the guide shows {expected!r}; floatop.exe '
                                f'{" ".join(command.arguments)} printed {out!r}, standard error {err!r}, '
                                f'exit status {status}')
        summaries.append(f'{path}: ' + (f'{len(blocks)} script blocks, {rows} table rows, '
                                        f'{len(guide.calls)} example calls run in the engine'
                                        if engine else 'script blocks and tables not run (no --engine)') +
                         (f'; {len(commands)} floatop.exe commands' if host else '; cmd blocks not run (no host)'))
    if engine:
        run_scripts(engine, ([bodies] if len(bodies.lines) > len(INSTALLER) + len(RESET) + 1 else []) + scripts,
                    failures)


def check_block(engine, block, path, number, bodies, scripts, failures):
    """A script block: a complete script of its own in SCRIPTS, or a
    section body, with its table rows, in BODIES."""
    where = f'{path}:{block.first_line - 1}'
    refuse_jumps_over_results(block.lines, block.first_line, path)
    if not any(stated_result(text, where) for text in block.lines) and not block.tables:
        failures.append(f'{where}: a script block that states no result')
    if is_complete(block.lines):
        if block.tables:
            failures.append(f'{where}: a table of variables below a complete script')
        script = Script(engine.folder(f'guide{number}_{block.first_line}'))
        add_complete(script, block.lines, block.first_line, path)
        scripts.append(script)
        return
    add_body(bodies, block.lines, block.first_line, path)
    for table in block.tables:
        inputs, result = table.variables[:-1], table.variables[-1]
        for row in table.rows:
            row_where = f'{path}:{row.line}'
            try:
                lines = replaced_inputs(block.lines, zip(inputs, row.cells), row_where)
            except CheckError as error:
                failures.append(str(error))
                continue
            add_body(bodies, lines, block.first_line, path, row_where, result, row.cells[-1])


def add_body(bodies, lines, first_line, path, row_where=None, variable=None, text=None):
    """A section body in a section of its own; for a table's row, its
    variable written at the end and checked, the block's own results not."""
    where = row_where or f'{path}:{first_line - 1}'
    bodies.add('Section', where)
    bodies.add('Call _check_reset', where)
    add_block(bodies, lines, first_line, path, check_results=row_where is None)
    if row_where:
        key = bodies.expect(row_where, text, f'the guide says {variable} ends as "{{expected}}", '
                                             'the block leaves "{held}"',
                            unreached='the block run with this row never reaches its end')
        bodies.put(key, variable, where)
    else:
        bodies.put(bodies.must_end(where), '"end"', where)
    bodies.add('SectionEnd', where)


def run_scripts(engine, scripts, failures):
    exes = [(script, compiled(engine, script, 'checked', failures)) for script in scripts]
    exes = [(script, exe) for script, exe in exes if exe]
    for (script, _), run in zip(exes, engine.run_all([(exe, ['/S']) for _, exe in exes])):
        judge(engine, script, run, failures)


def check_script(path, engine, failures, summaries):
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    as_written = Script(engine.folder(f'script_{os.path.basename(path)}_as_written'))
    for number, text in enumerate(lines, 1):
        as_written.add(text, f'{path}:{number}')
    if not compiled(engine, as_written, 'as_written', failures, warnings_are_errors=True, prelude=False):
        return
    script = Script(engine.folder(f'script_{os.path.basename(path)}'))
    refuse_jumps_over_results(lines, 1, path)
    add_complete(script, lines, 1, path)
    run_scripts(engine, [script], failures)
    summaries.append(f'{path}: compiled with -WX, run, {len(script.expected)} results stated')


def run_host(host, arguments):
    """(exit status, output, standard error) of the host. Files, not pipes:
    a program under Wine may leave Wine's own processes behind, holding what
    it inherited open."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            status = subprocess.run(host + arguments, stdin=subprocess.DEVNULL, stdout=out, stderr=err).returncode
        except OSError as error:
            raise CheckError(f'the host {host} cannot be started: {error}')
        out.seek(0)
        err.seek(0)
        return status, out.read().decode('latin-1'), err.read().decode('latin-1')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--guide', action='append', default=[])
    parser.add_argument('--script', action='append', default=[])
    parser.add_argument('--cases', action='append', default=[])
    parser.add_argument('--engine', help='the engine build: x86-ansi, x86-unicode or amd64-unicode')
    parser.add_argument('--plugins', help='the folder of the tamberlo.dll the scripts call')
    parser.add_argument('--work', help='the folder the scripts are compiled and run in')
    parser.add_argument('--include', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                                          'include'))
    parser.add_argument('--emulator', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                                           'scripts', 'wine-run'))
    # 8 at once take half the time 4 do on a machine of 8 or more cores; more
    # gain nothing (the Wine server serializes their starts).
    parser.add_argument('--jobs', type=int, default=min(8, os.cpu_count() or 1), help='installers run at once')
    argv = sys.argv[1:]
    host = argv[argv.index('--') + 1:] if '--' in argv else []
    arguments = parser.parse_args(argv[:argv.index('--')] if '--' in argv else argv)
    if not (arguments.guide or arguments.script or arguments.cases):
        parser.error('nothing to check: give --guide, --script or --cases')
    if (arguments.script or arguments.cases or not host) and not arguments.engine:
        parser.error('--script, --cases and a guide without a host need the engine: --engine, --plugins, --work')
    failures, summaries = [], []
    try:
        engine = None
        if arguments.engine:
            if not (arguments.plugins and arguments.work):
                parser.error('--engine needs --plugins and --work')
            engine = Engine(arguments.engine, os.path.abspath(arguments.plugins),
                            os.path.abspath(arguments.include), os.path.abspath(arguments.work),
                            [os.path.abspath(arguments.emulator)], arguments.jobs)
        if arguments.guide:
            check_guides(arguments.guide, engine, host, failures, summaries)
        for path in arguments.script:
            check_script(path, engine, failures, summaries)
        for path in arguments.cases:
            summaries.append(check_cases(path, engine, failures))
    except CheckError as error:
        failures.append(str(error))
    for failure in failures:
        print(f'check_guide.py: {failure}', file=sys.stderr, flush=True)
    for summary in summaries:
        print(f'check_guide.py: {summary}')
    starts = (f'{engine.compiles} scripts compiled, {engine.starts} Wine starts '
              f'({engine.restarts} of them again after exit status 1 or 2 at the start): ' if engine else '')
    print(f'check_guide.py: {starts}{"FAILED, " + str(len(failures)) + " failures" if failures else "all as stated"}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
