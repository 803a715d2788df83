#!/usr/bin/env python3
"""Checks every result GUIDE.md, a complete script or a table of the header's cases states, through a host program.

  check_guide.py [--guide GUIDE.md] [--include DIR] [--script FILE]... [--cases FILE]... -- HOST COMMAND...

The host command is every argument after `--`, each one argument as given,
never split again (`-- build/host/floatop`, `-- scripts/wine-run
"path/floatop.exe"`). `--include DIR` is the engine's Include folder, where `!include "tamberlo.nsh"` finds the header (the repository's include/
unless given).

What it reads in the guide, and how it checks each:

- A fenced block tagged `script` is either a complete script (it has a
  `Section`, `Function` or another top-level line) or the lines of a section
  body, run as if the script had `!include "tamberlo.nsh"` at its top and
  the lines stood between `Section` and `SectionEnd`. The
  preprocessor (preprocess.py) and the interpreter (interpret.py) follow the
  engine's rules for exactly the lines they know and fail on any other. A
  line whose comment is a quoted text (`Pop $0 ; "2.5"`) must be reached and
  must leave that text in the variable it sets (after a macro: in its first
  argument); a comment after a command is always such a result (a line of
  comment alone is prose). A complete script runs each section in order.
- A table whose header cells are all variables (| `$0` | `$3` |) below a
  block runs the block again for each row: the first cells replace the
  values the block's first `StrCpy VAR "..."` lines give those variables,
  and the last cell is the text its variable must hold at the end.
- A fenced block tagged `cmd`: commands at a prompt, each a line
  `> floatop.exe ARGUMENTS...` followed by the lines it prints. Each is run
  with the host and must print exactly those lines, with exit status 0 and
  nothing on standard error.
- A table with the header | *a* | *b* | Precision | Code | Result |: each
  row is one call, its texts in the order a script writes them after
  tamberlo::FloatOp, and its result.
- A fenced block tagged `text` is no example and is not run.

`--script FILE` runs a complete script file the same way: its stated results
must hold and be reached, and the run must reach the end of its last section.
`--cases FILE` runs a table of the header's cases (header_cases.py).

FloatOp calls are gathered and sent to the host in batches (`--batch`), so
that a host under Wine starts a few times only.
"""
import argparse
import dataclasses
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'golden'))

import host_command  # noqa: E402  (the host checkers' command line: options, "--", the host)

from guide_reader import read_commands, read_guide  # noqa: E402
from header_cases import check_cases  # noqa: E402
from interpret import Ended, Host, NeedsCalls, State, run_sections, settle  # noqa: E402
from preprocess import Instruction, Line, Preprocessor, Result  # noqa: E402
from script_words import CheckError, Word  # noqa: E402

HEADER = 'tamberlo.nsh'
TOP_LEVEL = re.compile(r'\s*(Section|SectionEnd|Function|FunctionEnd|Name|OutFile|RequestExecutionLevel|'
                       r'SilentInstall)(\s|;|$)', re.IGNORECASE)


@dataclasses.dataclass
class ScriptRun:
    """One run of a script: its program, where it came from, and for a table
    row the variable to check and its text."""
    label: str
    program: object
    row_where: str = None
    variable: str = None
    expected: str = None


def preprocess(lines, include_dir, script_dir):
    return Preprocessor([include_dir], script_dir).run(lines)


def block_lines(block, path, include_dir):
    """The block as lines of a script: a complete one as it stands, a section
    body inside a section after the header's !include."""
    own = [Line(f'{path}:{block.first_line + offset}', text, block.first_line + offset)
           for offset, text in enumerate(block.lines)]
    if any(TOP_LEVEL.match(text) for text in block.lines):
        return own
    where = f'{path}:{block.first_line - 1}'
    header = Line(f'{where} (the header every section body includes)', f'!include "{HEADER}"')
    return [header, Line(where, 'Section')] + own + [Line(where, 'SectionEnd')]


def with_inputs(program, inputs, where):
    """The program with the first `StrCpy VAR "..."` of each input variable,
    a line of the block itself, given the row's text."""
    left = dict(inputs)
    sections = []
    for section in program.sections:
        items = []
        for item in section.items:
            if (isinstance(item, Instruction) and item.own_line is not None and item.command == 'strcpy'
                    and len(item.words) == 2 and item.words[1].quoted and item.words[0].text in left):
                item = dataclasses.replace(item, words=[item.words[0], Word(left.pop(item.words[0].text), True)])
            items.append(item)
        sections.append(dataclasses.replace(section, items=items))
    if left:
        raise CheckError(f'{where}: the block gives {", ".join(left)} no first StrCpy "..." to replace')
    return dataclasses.replace(program, sections=sections)


def stated_results(program):
    return [item.where for section in program.sections + program.functions for item in section.items
            if isinstance(item, Result)]


def run_job(run, host):
    return lambda: run_sections(run.program.sections, State(), host, check_results=run.row_where is None)


def check_runs(runs, host, failures, outcomes=None):
    """Runs each script (unless its OUTCOMES are given), checks its results
    (a table row: its variable only)."""
    if outcomes is None:
        outcomes = settle([run_job(run, host) for run in runs], host)
    for run, outcome in zip(runs, outcomes):
        if isinstance(outcome, CheckError):
            failures.append(str(outcome))
        elif not isinstance(outcome, Ended):
            failures.append(f'{run.label}: the run did not end')
        elif run.row_where:
            held = outcome.state.variables[run.variable]
            if held != run.expected:
                failures.append(f'{run.row_where}: the guide says {run.variable} ends as "{run.expected}", '
                                f'the block leaves "{held}"')
        else:
            # A stated result on a line the run passes by would go unchecked.
            for where in sorted(set(stated_results(run.program)) - outcome.reached):
                failures.append(f'{where}: a result stated on a line the run never reaches')


def check_guide(path, include_dir, host, failures):
    guide = read_guide(path)
    runs, commands = [], []
    for block in guide.blocks:
        if block.tag == 'cmd':
            commands.extend(read_commands(block, path))
            continue
        where = f'{path}:{block.first_line}'
        try:
            program = preprocess(block_lines(block, path, include_dir), include_dir, os.path.dirname(path))
        except CheckError as error:
            failures.append(str(error))
            continue
        if not stated_results(program) and not block.tables:
            failures.append(f'{where}: a script block that states no result')
        runs.append(ScriptRun(where, program))
        for table in block.tables:
            inputs, result = table.variables[:-1], table.variables[-1]
            for row in table.rows:
                row_where = f'{path}:{row.line}'
                try:
                    replaced = with_inputs(program, dict(zip(inputs, row.cells)), row_where)
                except CheckError as error:
                    failures.append(str(error))
                    continue
                runs.append(ScriptRun(where, replaced, row_where, result, row.cells[-1]))
    # The runs and the example calls share batches.
    outcomes = settle([run_job(run, host) for run in runs] +
                      [lambda call=call: host_call(host, call) for call in guide.calls], host)
    check_runs(runs, host, failures, outcomes[:len(runs)])
    for call, outcome in zip(guide.calls, outcomes[len(runs):]):
        if isinstance(outcome, CheckError):
            failures.append(str(outcome))
        elif outcome != call.result:
            failures.append(f'{call.where}: the guide says "{call.result}", {" ".join(call.texts)} gives "{outcome}"')

    for command in commands:
        status, out, err = host.run(command.arguments)
        expected = ''.join(line + '\n' for line in command.printed)
        if (status, out, err) != (0, expected, ''):
            failures.append(f'{command.where}: the guide shows {expected!r}; floatop.exe '
                            f'{" ".join(command.arguments)} printed {out!r}, standard error {err!r}, '
                            f'exit status {status}')
    rows = sum(1 for run in runs if run.row_where)
    stated = sum(len(stated_results(run.program)) for run in runs if not run.row_where)
    return (f'{path}: {len(runs) - rows} script blocks ({stated} results stated, {rows} table rows run '
            f'through them), {len(guide.calls)} example calls, {len(commands)} floatop.exe commands')


def host_call(host, call):
    result = host.result(call.texts, call.where)
    return NeedsCalls({tuple(call.texts)}) if result is None else result


def check_script(path, include_dir, host, failures):
    with open(path, encoding='utf-8') as f:
        texts = f.read().split('\n')
    lines = [Line(f'{path}:{number}', text, number) for number, text in enumerate(texts, 1)]
    program = preprocess(lines, include_dir, os.path.dirname(path))
    if not program.sections:
        raise CheckError(f'{path}: a script with no section')
    check_runs([ScriptRun(path, program)], host, failures)
    return f'{path}: {len(program.sections)} sections run to their end, {len(stated_results(program))} results stated'


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--guide')
    parser.add_argument('--include', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                                          'include'))
    parser.add_argument('--script', action='append', default=[])
    parser.add_argument('--cases', action='append', default=[])
    arguments, host = host_command.parse(parser, sys.argv[1:])
    if not (arguments.guide or arguments.script or arguments.cases):
        parser.error('nothing to check: give --guide, --script or --cases')
    include_dir = os.path.normpath(arguments.include)
    host = Host(host)
    failures, summaries = [], []
    checks = ([(check_guide, arguments.guide)] if arguments.guide else []) + \
        [(check_script, path) for path in arguments.script] + [(check_cases, path) for path in arguments.cases]
    for check, path in checks:
        try:
            summaries.append(check(path, include_dir, host, failures))
        except CheckError as error:
            failures.append(str(error))
    for failure in failures:
        print(f'check_guide.py: {failure}', file=sys.stderr, flush=True)
    for summary in summaries:
        print(f'check_guide.py: {summary}')
    print(f'check_guide.py: {len(host.results)} distinct FloatOp calls in {host.batches} batches: '
          f'{"FAILED, " + str(len(failures)) + " failures" if failures else "all as stated"}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
