"""A table of the header's cases, run through the interpreter and the host.

The table is plain text, one case a line, its fields separated by TABs;
lines that begin with `#` and blank lines are skipped.

  macro<TAB>SETUP<TAB>LINE<TAB>EXPECTED<TAB>FLAG
      SETUP: `-` or `$N=TEXT` assignments separated by blanks (`$N=` an
      empty text). LINE: one line that uses a header macro; its first
      argument after the macro's name is OUT. EXPECTED: the text OUT holds
      after it (`""` for an empty one). FLAG: `set` or `clear`, the error
      flag after it.
      Every variable SETUP leaves out ($_LOGICLIB_TEMP too) holds a text of
      its own, two texts lie on the stack, and the line runs twice in one
      section (the same insertion twice: its labels must be unique), the
      error flag cleared before the first run and set before the second, the
      variables as they were before each; after each, OUT, the flag, every
      other variable and the stack are checked.
  compare<TAB>SETUP<TAB>A OP B<TAB>true|false
      The test runs under every construct: ${If}...${Else}, ${Unless},
      ${ElseIf} after a false test, ${AndIf} after a true one, ${OrIf} after
      a false one, ${IfThen}, ${DoWhile}...${Loop}, ${Do}...${LoopWhile},
      ${Do}...${LoopUntil}, and !insertmacro _OP A B with two labels and with
      two empty ones; each with the error flag cleared and set. Each must go
      where the truth value says, and leave the flag, the variables (all but
      $_LOGICLIB_TEMP) and the stack as they were. A loop runs its test at
      most twice (a guard leaves it after the second pass through its body),
      so a wrong operator gives a wrong count of passes, not an endless loop.
"""
import os
import re
from dataclasses import dataclass
from typing import Callable

from interpret import State, fresh_variables, run_sections, settle
from preprocess import Line, Preprocessor
from script_words import SCRATCH, CheckError, is_variable, split_words

STACK = ['bottom of the stack', 'top of the stack']
FLAGS = ('clear', 'set')
# A test whose truth does not hang on the header: text equality.
HARNESS_OPERATOR = ['!macro _harness= _a _b _t _f', 'StrCmp `${_a}` `${_b}` `${_t}` `${_f}`', '!macroend']


@dataclass
class Case:
    number: int  # its line in the table
    program: object
    start: object  # the State it starts from
    judge: Callable  # its faults, from the run's outcome


def sentinel(variable):
    return f'unset{variable[1:]}'


def read_setup(field, where):
    if field == '-':
        return {}
    setup = {}
    for assignment in field.split(' '):
        found = re.fullmatch(r'(\$[^=]+)=(.*)', assignment)
        if not found or not is_variable(found.group(1)) or found.group(1) == SCRATCH:
            raise CheckError(f'{where}: {assignment!r} is no $N=TEXT')
        setup[found.group(1)] = found.group(2)
    return setup


def start_state(setup):
    variables = fresh_variables()
    for variable in variables:
        variables[variable] = setup.get(variable, sentinel(variable))
    return State(variables, list(STACK), 'unknown')


def scenarios():
    """(name, lines, the probes it passes when the test is true, when false).
    In the lines, @ stands for a text that makes labels unique, % for the
    scenario's key in the probes' names, TEST for the test and INSERT for the
    insertion of its operator's macro with its operands."""
    test, insertion = 'TEST', 'INSERT'
    if_else = ['!probe %.then', '${Else}', '!probe %.else', '${EndIf}']
    both = (['then'], ['else'])
    guard = '!probe %.body 2 harness_exit_@'
    return [
        ('${If}', [f'${{If}} {test}'] + if_else, *both),
        ('${Unless}', [f'${{Unless}} {test}'] + if_else, ['else'], ['then']),
        ('${ElseIf} after a false test', ['${If} 0 harness= 1', '!probe %.first', f'${{ElseIf}} {test}'] + if_else,
         *both),
        ('${AndIf} after a true test', ['${If} 1 harness= 1', f'${{AndIf}} {test}'] + if_else, *both),
        ('${OrIf} after a false test', ['${If} 0 harness= 1', f'${{OrIf}} {test}'] + if_else, *both),
        ('${IfThen}', [f'${{IfThen}} {test} ${{|}} !probe %.then ${{|}}'], ['then'], []),
        ('${DoWhile} ... ${Loop}', [f'${{DoWhile}} {test}', guard, '${Loop}', 'harness_exit_@:'],
         ['body', 'body'], []),
        ('${Do} ... ${LoopWhile}', ['${Do}', guard, f'${{LoopWhile}} {test}', 'harness_exit_@:'],
         ['body', 'body'], ['body']),
        ('${Do} ... ${LoopUntil}', ['${Do}', guard, f'${{LoopUntil}} {test}', 'harness_exit_@:'],
         ['body'], ['body', 'body']),
        ('!insertmacro with two labels', [f'{insertion} harness_true_@ harness_false_@', '!probe %.fell_through',
                                          'Goto harness_end_@', 'harness_true_@:', '!probe %.then',
                                          'Goto harness_end_@', 'harness_false_@:', '!probe %.else',
                                          'harness_end_@:'], *both),
        ('!insertmacro with two empty labels', [f'{insertion} "" ""', '!probe %.after'], ['after'], ['after']),
    ]


def quote(word):
    """A word as a line writes it again."""
    if not word.quoted:
        return word.text
    return f'"{word.text}"' if '"' not in word.text else f'`{word.text}`'


def unchanged(snapshot, start, flag, keep_out=None, skip_scratch=False):
    """What differs from START at SNAPSHOT, besides KEEP_OUT."""
    faults = []
    for variable, text in start.variables.items():
        if variable == keep_out or (skip_scratch and variable == SCRATCH):
            continue
        if snapshot.variables[variable] != text:
            faults.append(f'{variable} changed from "{text}" to "{snapshot.variables[variable]}"')
    if snapshot.stack != start.stack:
        faults.append(f'the stack is {snapshot.stack} (bottom first), not {start.stack}')
    if snapshot.flag != flag:
        faults.append(f'the error flag is {snapshot.flag}, not {flag}')
    return faults


def header(path, include_dir):
    """A preprocessor that has read the header and the harness's operator,
    from which each case goes on."""
    base = Preprocessor([include_dir], os.path.dirname(path), probes=True)
    base.read([Line(f'{path} (the header every case includes)', text)
               for text in ['!include "tamberlo.nsh"', '!include LogicLib.nsh'] + HARNESS_OPERATOR])
    return base


def case_program(base, lines, path, number):
    where = f'{path}:{number}'
    return base.fork().run([Line(where, text) for text in ['Section'] + lines + ['SectionEnd']])


def macro_case(fields, path, number, base):
    where = f'{path}:{number}'
    if len(fields) != 5 or fields[4] not in FLAGS:
        raise CheckError(f'{where}: macro TAB SETUP TAB LINE TAB EXPECTED TAB set|clear')
    setup, line, expected, flag = read_setup(fields[1], where), fields[2], fields[3], fields[4]
    expected = '' if expected == '""' else expected
    words, comment = split_words(line, where)
    if comment is not None or not words:
        raise CheckError(f'{where}: a LINE with a comment, or empty')
    arguments = words[2:] if words[0].text.lower() == '!insertmacro' else words[1:]
    if not arguments or arguments[0].quoted or not is_variable(arguments[0].text):
        raise CheckError(f'{where}: the macro\'s first argument (OUT) is no variable')
    out = arguments[0].text
    program = case_program(base, ['ClearErrors', line, '!probe run', '!probe restore', 'SetErrors', line,
                                  '!probe run'], path, number)
    start = start_state(setup)

    def judge(outcome):
        runs = [snapshot for snapshot in outcome.probes if snapshot.name == 'run']
        if len(runs) != 2:
            return [f'{where}: the line ran to its end {len(runs)} times of 2']
        faults = []
        for snapshot, before in zip(runs, ('cleared', 'set')):
            state = snapshot.state
            found = ([f'{out} is "{state.variables[out]}", not "{expected}"'] if state.variables[out] != expected
                     else []) + unchanged(state, start, flag, keep_out=out)
            faults += [f'{where}: {line} (the error flag {before} before): {fault}' for fault in found]
        return faults
    return Case(number, program, start, judge)


def compare_case(fields, path, number, base):
    where = f'{path}:{number}'
    if len(fields) != 4 or fields[3] not in ('true', 'false'):
        raise CheckError(f'{where}: compare TAB SETUP TAB A OP B TAB true|false')
    setup, test, truth = read_setup(fields[1], where), fields[2], fields[3] == 'true'
    words, comment = split_words(test, where)
    if len(words) != 3 or comment is not None:
        raise CheckError(f'{where}: the test is A OP B: {test!r}')
    lines, expected = [], {}
    for flag in FLAGS:
        a, operator, b = words
        insertion = f'!insertmacro _{operator.text} {quote(a)} {quote(b)}'
        for index, (name, body, when_true, when_false) in enumerate(scenarios()):
            key = f'{flag}{index}'
            lines += ['ClearErrors' if flag == 'clear' else 'SetErrors']
            lines += [text.replace('@', f'{number}_{key}').replace('%', key).replace('TEST', test)
                      .replace('INSERT', insertion) for text in body]
            lines += [f'!probe {key}.end', '!probe restore']
            expected[key] = (name, flag, when_true if truth else when_false)
    program = case_program(base, lines, path, number)
    start = start_state(setup)

    def judge(outcome):
        faults, passed = [], {}
        for snapshot in outcome.probes:
            key, _, what = snapshot.name.rpartition('.')
            if key in expected:
                if what == 'end':
                    name, flag, _ = expected[key]
                    faults += [f'{where}: {name} on {test} (the error flag {flag}): {fault}'
                               for fault in unchanged(snapshot.state, start, flag, skip_scratch=True)]
                else:
                    passed.setdefault(key, []).append(what.replace('_', ' '))
        for key, (name, flag, wanted) in expected.items():
            went = passed.get(key, [])
            if went != wanted:
                faults.append(f'{where}: {name} on {test} (the error flag {flag}) should pass '
                              f'{wanted or "nothing"} for a {str(truth).lower()} test, it passed {went or "nothing"}')
        return faults
    return Case(number, program, start, judge)


def check_cases(path, include_dir, host, failures):
    base = header(path, include_dir)
    with open(path, encoding='utf-8') as f:
        texts = f.read().split('\n')
    cases = []
    for number, text in enumerate(texts, 1):
        if not text.strip() or text.startswith('#'):
            continue
        fields = text.split('\t')
        kinds = {'macro': macro_case, 'compare': compare_case}
        if fields[0] not in kinds:
            failures.append(f'{path}:{number}: a case is a macro or compare row')
            continue
        try:
            cases.append(kinds[fields[0]](fields, path, number, base))
        except CheckError as error:
            failures.append(str(error))
    if not cases:
        raise CheckError(f'{path}: no case')
    outcomes = settle([lambda case=case: run_sections(case.program.sections, case.start.copy(), host,
                                                      restore=case.start) for case in cases], host)
    for case, outcome in zip(cases, outcomes):
        if isinstance(outcome, CheckError):
            failures.append(f'{path}:{case.number}: {outcome}')
        else:
            failures.extend(case.judge(outcome))
    return f'{path}: {len(cases)} cases'
