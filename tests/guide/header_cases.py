"""A table of the header's cases, run in the engine.

The table is plain text, one case a line, its fields separated by TABs;
lines that begin with `#` and blank lines are skipped.

  macro<TAB>SETUP<TAB>LINE<TAB>EXPECTED<TAB>FLAG
      SETUP: `-` or `$N=TEXT` assignments separated by blanks (`$N=` an
      empty text). LINE: one line that uses a header macro; its first
      argument after the macro's name is OUT. EXPECTED: the text OUT holds
      after it (`""` for an empty one). FLAG: `set` or `clear`, the error
      flag after it.
  compare<TAB>SETUP<TAB>TEST<TAB>true|false
      TEST: what follows ${If}: `A OP B`, or `${Name} B` for a test with no
      left operand (`${Name}` stands for `"" Name`). It runs under these
      constructs: ${If}...${Else}, ${Unless}, ${ElseIf} after a false test,
      ${AndIf} after a true one, ${OrIf} after a false one, ${IfThen},
      ${DoWhile}...${Loop}, ${Do}...${LoopWhile}, ${Do}...${LoopUntil}, and
      `!insertmacro _OP A B` with two labels and with two empty ones. Each
      must go where the truth value says; a loop runs its test at most twice
      (a guard leaves it after the second pass through its body), so a wrong
      operator gives a wrong count of passes, not an endless loop.

Every variable SETUP leaves out ($_LOGICLIB_TEMP too) holds a text of its
own and two texts lie on the stack before each run. After each run the
error flag, all of $0-$9, $R0-$R9 and $_LOGICLIB_TEMP and the whole stack
are written out and checked: a macro's OUT must hold EXPECTED and the flag
be FLAG; a comparison must leave the flag as it was; nothing else may
change (but $_LOGICLIB_TEMP, for a comparison), and the stack must hold the
two texts and nothing more.

Each case runs, after an earlier plug-in call, with the flag clear and with
it set, in a section, in a function called from a section, in .onInit and in
the uninstaller's section: a comparison under every construct in the
section, under ${If} and the insertion with two labels elsewhere (see
scenarios_in). And each case runs once more as the first plug-in call of
its process, before which the engine clears the error flag when it sets up
its plug-in folder: one process for each case, the context and the flag (and, for a
comparison, the construct) taken in turn over the cases of each macro or
operator, so that a macro with eight cases or more covers every combination.

The cases are split over a few installers (shards), compiled and run in
parallel; each takes what it runs on its command line, /MODE=all or
/MODE=first<N>, and writes its results beside itself.
"""
import concurrent.futures
import os
import re
import tempfile
from dataclasses import dataclass, field

from engine import CompileError, nsis_text
from guide_reader import VARIABLE, CheckError, split_words

SCRATCH = '$_LOGICLIB_TEMP'
REGISTERS = [f'${prefix}{digit}' for prefix in ('', 'R') for digit in range(10)] + [SCRATCH]
STACK = ['bottom of the stack', 'top of the stack']
FLAGS = ('clear', 'set')
CONTEXTS = ('section', 'function', '.onInit', 'uninstaller')
# Shards: makensis's time grows faster than a script's labels (twice the
# labels, four times the time), so that 16 shards of the real table take
# half the processor time of 4 (25 s against 54 s, runs included).
SHARDS = 16
# A test whose truth does not hang on the header: text equality.
HARNESS_OPERATOR = ['!macro _harness= _a _b _t _f', '  StrCmp `${_a}` `${_b}` `${_t}` `${_f}`', '!macroend']


def sentinel(variable):
    return f'unset{variable[1:]}'


def probe(name):
    return f'StrCpy $_check_path "$_check_path{name} "'


GUARD = [probe('body'), 'IntOp $_check_passes $_check_passes + 1',
         'IntCmp $_check_passes 2 check_exit_@ 0 check_exit_@']


def scenarios():
    """(name, lines, the probes it passes when the test is true, when false).
    In the lines, @ stands for a text that makes labels unique, TEST for the
    test and INSERT for the insertion of its operator's macro with its
    operands."""
    if_else = [probe('then'), '${Else}', probe('else'), '${EndIf}']
    both = (['then'], ['else'])
    return [
        ('${If}', ['${If} TEST'] + if_else, *both),
        ('${Unless}', ['${Unless} TEST'] + if_else, ['else'], ['then']),
        ('${ElseIf} after a false test', ['${If} 0 harness= 1', probe('first'), '${ElseIf} TEST'] + if_else, *both),
        ('${AndIf} after a true test', ['${If} 1 harness= 1', '${AndIf} TEST'] + if_else, *both),
        ('${OrIf} after a false test', ['${If} 0 harness= 1', '${OrIf} TEST'] + if_else, *both),
        ('${IfThen}', [f'${{IfThen}} TEST ${{|}} {probe("then")} ${{|}}'], ['then'], []),
        ('${DoWhile} ... ${Loop}', ['${DoWhile} TEST'] + GUARD + ['${Loop}', 'check_exit_@:'], ['body', 'body'], []),
        ('${Do} ... ${LoopWhile}', ['${Do}'] + GUARD + ['${LoopWhile} TEST', 'check_exit_@:'], ['body', 'body'],
         ['body']),
        ('${Do} ... ${LoopUntil}', ['${Do}'] + GUARD + ['${LoopUntil} TEST', 'check_exit_@:'], ['body'],
         ['body', 'body']),
        ('!insertmacro with two labels', ['INSERT check_true_@ check_false_@', probe('fell_through'),
                                          'Goto check_end_@', 'check_true_@:', probe('then'), 'Goto check_end_@',
                                          'check_false_@:', probe('else'), 'check_end_@:'], *both),
        ('!insertmacro with two empty labels', ['INSERT "" ""', probe('after')], ['after'], ['after']),
    ]


@dataclass
class Run:
    """One run of a case: what it is, and what it must leave."""
    case: object
    context: str
    flag: str  # before it
    first_call: bool
    scenario: int = None  # a comparison's construct


@dataclass
class Case:
    number: int  # its line in the table
    kind: str
    setup: dict
    line: str  # macro: the line; compare: the test
    macro: str  # the macro or operator it exercises
    expected: str = None  # macro: OUT's text; compare: 'true' or 'false'
    flag: str = None  # macro: the flag after it
    out: str = None
    insertion: str = None  # compare: !insertmacro _OP A B
    runs: list = field(default_factory=list)


def read_setup(text, where):
    if text == '-':
        return {}
    setup = {}
    for assignment in text.split(' '):
        found = re.fullmatch(r'(\$[^=]+)=(.*)', assignment)
        if not found or not re.fullmatch(VARIABLE, found.group(1)):
            raise CheckError(f'{where}: {assignment!r} is no $N=TEXT')
        setup[found.group(1)] = found.group(2)
    return setup


def read_cases(path):
    with open(path, encoding='utf-8') as f:
        texts = f.read().split('\n')
    cases = []
    for number, text in enumerate(texts, 1):
        if not text.strip() or text.startswith('#'):
            continue
        where = f'{path}:{number}'
        fields = text.split('\t')
        if fields[0] == 'macro':
            if len(fields) != 5 or fields[4] not in FLAGS:
                raise CheckError(f'{where}: macro TAB SETUP TAB LINE TAB EXPECTED TAB set|clear')
            words, comment = split_words(fields[2], where)
            if comment is not None or not words:
                raise CheckError(f'{where}: a LINE with a comment, or empty')
            by_name = words[0].lower() == '!insertmacro'
            arguments = words[2:] if by_name else words[1:]
            if not arguments or not re.fullmatch(VARIABLE, arguments[0]):
                raise CheckError(f'{where}: the macro\'s first argument (OUT) is no variable')
            macro = words[1] if by_name else words[0].strip('${}')
            cases.append(Case(number, 'macro', read_setup(fields[1], where), fields[2], macro,
                              '' if fields[3] == '""' else fields[3], fields[4], arguments[0]))
        elif fields[0] == 'compare':
            if len(fields) != 4 or fields[3] not in ('true', 'false'):
                raise CheckError(f'{where}: compare TAB SETUP TAB TEST TAB true|false')
            words, comment = split_words(fields[2], where)
            if comment is not None:
                raise CheckError(f'{where}: a test with a comment: {fields[2]!r}')
            if len(words) == 3:
                insertion = f'!insertmacro _{words[1]} {words[0]} {words[2]}'
                operator = words[1]
            elif len(words) == 2 and re.fullmatch(r'\$\{[^}]+\}', words[0]):
                operator = words[0][2:-1]
                insertion = f'!insertmacro _{operator} "" {words[1]}'
            else:
                raise CheckError(f'{where}: the test is A OP B or ${{Name}} B: {fields[2]!r}')
            cases.append(Case(number, 'compare', read_setup(fields[1], where), fields[2], operator, fields[3],
                              insertion=insertion))
        else:
            raise CheckError(f'{where}: a case is a macro or compare row')
    if not cases:
        raise CheckError(f'{path}: no case')
    return cases


def scenarios_in(context):
    """The constructs a comparison runs under in CONTEXT after an earlier
    call: every one in a section; elsewhere ${If} and the insertion with two
    labels (the engine compiles every construct of every case four times
    otherwise, for minutes)."""
    return range(len(scenarios())) if context == 'section' else [0, 9]


def plan_runs(cases):
    """Every case's runs: after an earlier call in every context with both
    flags, and as a first call in the context, flag and construct its turn
    among its macro's cases gives."""
    turns = {}
    count = len(scenarios())
    for case in cases:
        turn = turns.get(case.macro, 0)
        turns[case.macro] = turn + 1
        for context in CONTEXTS:
            for flag in FLAGS:
                for scenario in scenarios_in(context) if case.kind == 'compare' else [None]:
                    case.runs.append(Run(case, context, flag, False, scenario))
        case.runs.append(Run(case, CONTEXTS[turn % 4], FLAGS[(turn // 4) % 2], True,
                             (turn // 8) % count if case.kind == 'compare' else None))


def run_lines(run, label):
    """The lines of one run: the start state, the case, its state written out."""
    case = run.case
    lines = ['Call $_check_fill_function'] + [f'StrCpy {variable} {nsis_text(text)}'
                                              for variable, text in case.setup.items()]
    lines += ['StrCpy $_check_path ""', 'StrCpy $_check_passes 0', 'ClearErrors' if run.flag == 'clear'
              else 'SetErrors']
    if case.kind == 'macro':
        lines.append(case.line)
    else:
        lines += [text.replace('@', label).replace('TEST', case.line).replace('INSERT', case.insertion)
                  for text in scenarios()[run.scenario][1]]
    return lines + [f'StrCpy $_check_state "{label}"', 'Call $_check_record_function']


def context_lines(shard_runs, context, prefix):
    """The runs of one context, each behind its mode's test: /MODE=all runs
    the runs after an earlier call, /MODE=first<N> the first-call run N."""
    lines = []
    for index, run in shard_runs:
        if run.context != context:
            continue
        label = f'R{index}'
        mode = f'first{index}' if run.first_call else 'all'
        lines += [f'StrCmp $_check_mode "{mode}" 0 check_skip_{label}']
        lines += [text.replace('$_check_fill_function', f'{prefix}_check_fill')
                  .replace('$_check_record_function', f'{prefix}_check_record') for text in run_lines(run, label)]
        lines += [f'check_skip_{label}:']
    return lines


def helper_functions(prefix):
    fill = [f'Function {prefix}_check_fill'] + [f'  StrCpy {variable} "{sentinel(variable)}"'
                                               for variable in REGISTERS]
    fill += ['  ClearErrors', '  Pop $_check_value', '  IfErrors 0 -2'] + [f'  Push "{text}"' for text in STACK]
    fill += ['FunctionEnd']
    values = '$\\t'.join(REGISTERS)
    record = [f'Function {prefix}_check_record', '  StrCpy $_check_flag "clear"', '  IfErrors 0 +2',
              '  StrCpy $_check_flag "set"', f'  StrCpy $_check_path "$_check_path$\\t$_check_flag$\\t{values}"',
              '  ClearErrors', '  Pop $_check_value', '  IfErrors +3',
              '  StrCpy $_check_path "$_check_path$\\t$_check_value"', '  Goto -4',
              '  !insertmacro _check_put $_check_state $_check_path', 'FunctionEnd']
    mode = [f'Function {prefix}_check_mode_read', '  StrCpy $_check_mode ""', '  StrCpy $_check_passes 0',
            '  check_mode_find:', '  StrCpy $_check_value $CMDLINE 6 $_check_passes',
            '  StrCmp $_check_value "" check_mode_done', '  StrCmp $_check_value "/MODE=" check_mode_found',
            '  IntOp $_check_passes $_check_passes + 1', '  Goto check_mode_find', '  check_mode_found:',
            '  IntOp $_check_passes $_check_passes + 6', '  StrCpy $_check_mode $CMDLINE "" $_check_passes',
            '  StrCpy $_check_passes 0', '  check_mode_cut:', '  StrCpy $_check_value $_check_mode 1 $_check_passes',
            '  StrCmp $_check_value "" check_mode_done', '  StrCmp $_check_value " " 0 +3',
            '  StrCpy $_check_mode $_check_mode $_check_passes', '  Goto check_mode_done',
            '  IntOp $_check_passes $_check_passes + 1', '  Goto check_mode_cut', '  check_mode_done:',
            'FunctionEnd']
    return fill + record + mode


# An earlier plug-in call, for the runs that must not be the first.
# (A plug-in call is more than one instruction: no relative jump over it.)
EARLIER_CALL = ['StrCmp $_check_mode "all" 0 check_earlier_done', 'tamberlo::FloatOp "1" "1" "1" "1"',
                'Pop $_check_value', 'check_earlier_done:']


def shard_script(shard_runs):
    """The shard's installer. Each case has a section, a function and an
    uninstaller section of its own: with all of a shard's cases in one of
    each, makensis took 17 s over a quarter of the real table, against 11 s
    so."""
    lines = ['!include "tamberlo.nsh"', '!include LogicLib.nsh', '!insertmacro _LOGICLIB_TEMP',
             'Var _check_mode', 'Var _check_side', 'Var _check_passes', 'Var _check_path', 'Var _check_state',
             'Name "header cases"', 'RequestExecutionLevel user', 'SilentInstall silent'] + HARNESS_OPERATOR
    lines += helper_functions('') + helper_functions('un.')
    lines += ['Function .onInit', 'StrCpy $_check_side ""', 'Call _check_mode_read',
              'StrCmp $_check_mode "all" 0 +2', 'WriteUninstaller "$EXEDIR\\uninstall.exe"'] + EARLIER_CALL
    lines += context_lines(shard_runs, '.onInit', '') + ['FunctionEnd']
    by_case = {}
    for index, run in shard_runs:
        by_case.setdefault(run.case.number, []).append((index, run))
    for number, runs in by_case.items():
        lines += [f'Function check_in_function_{number}'] + context_lines(runs, 'function', '') + ['FunctionEnd']
        lines += ['Section'] + context_lines(runs, 'section', '') + [f'Call check_in_function_{number}',
                                                                   'SectionEnd']
    lines += ['Function un.onInit', 'StrCpy $_check_side "un-"', 'Call un._check_mode_read'] + EARLIER_CALL
    lines += ['FunctionEnd']
    for number, runs in by_case.items():
        lines += [f'Section "un.check_{number}"'] + context_lines(runs, 'uninstaller', 'un.') + ['SectionEnd']
    return lines


def faults(run, fields):
    """What one run's written state shows wrong: FIELDS are the probes
    passed, the flag, every register in REGISTERS' order, then the stack
    from its top."""
    case = run.case
    if len(fields) < 2 + len(REGISTERS):
        return [f'it wrote {len(fields)} fields, fewer than a state has']
    path, flag = fields[0].split(), fields[1]
    held = dict(zip(REGISTERS, fields[2:2 + len(REGISTERS)]))
    stack = list(reversed(fields[2 + len(REGISTERS):]))
    found = []
    if case.kind == 'macro':
        if held[case.out] != case.expected:
            found.append(f'{case.out} is "{held[case.out]}", not "{case.expected}"')
        wanted_flag, keep_out = case.flag, {case.out}
    else:
        name, _, when_true, when_false = scenarios()[run.scenario]
        wanted = when_true if case.expected == 'true' else when_false
        if path != wanted:
            found.append(f'{name} should pass {wanted or "nothing"} for a {case.expected} test, it passed '
                         f'{path or "nothing"}')
        wanted_flag, keep_out = run.flag, {SCRATCH}
    for variable in REGISTERS:
        start = case.setup.get(variable, sentinel(variable))
        if variable not in keep_out and held[variable] != start:
            found.append(f'{variable} changed from "{start}" to "{held[variable]}"')
    if stack != STACK:
        found.append(f'the stack is {stack} (bottom first), not {STACK}')
    if flag != wanted_flag:
        found.append(f'the error flag is {flag}, not {wanted_flag}')
    return found


def space_free(folder, links):
    """FOLDER, or where it holds a blank, a link to it in LINKS (a folder
    without one) for the uninstaller's _?=, which takes a Windows path
    (with a Unix one the uninstaller ends at once with exit status 2) and
    no blank: Wine quotes an argument that holds one, and the engine then
    takes no _?= from it, copies the uninstaller away and runs the copy,
    which writes its results beside itself."""
    if ' ' not in folder:
        return folder
    link = os.path.join(links, os.path.basename(folder))
    os.symlink(folder, link)
    return link


def compiled_shard(engine, path, folder, shard_runs):
    """A shard's installer; a failure to compile it names the case of the line makensis names."""
    lines = shard_script(shard_runs)
    try:
        return engine.compile(folder, 'cases', lines,
                              defines=['_CHECK_OUT "$EXEDIR\\checked-$_check_side$_check_mode.txt"'])
    except CompileError as error:
        where = path
        if error.line:
            runs = dict(shard_runs)
            for text in reversed(lines[:error.line]):
                found = re.match(r'check_skip_R([0-9]+):|StrCmp \$_check_mode "[a-z0-9]+" 0 check_skip_R([0-9]+)', text)
                if found and text.startswith('StrCmp'):
                    where = f'{path}:{runs[int(found.group(2))].case.number}'
                    break
                if found:
                    break
        tail = '\n    '.join(error.output.splitlines()[-12:])
        raise CheckError(f'{where}: makensis cannot compile the case:\n    {tail}')


def check_cases(path, engine, failures):
    cases = read_cases(path)
    plan_runs(cases)
    shards = [[] for _ in range(min(SHARDS, len(cases)))]
    runs = [run for case in cases for run in case.runs]
    at = 0
    for number, case in enumerate(cases):
        shards[number % len(shards)].extend(enumerate(case.runs, at))
        at += len(case.runs)
    folders = [engine.folder(f'cases_{os.path.basename(path)}_{number}') for number in range(len(shards))]
    started = []  # (program, arguments, its future): each run's outcome
    with tempfile.TemporaryDirectory(prefix='tamberlo-in-place-') as links, \
            concurrent.futures.ThreadPoolExecutor(engine.jobs) as runner:
        def shard(number):
            """Compiles a shard and runs it after an earlier call, which writes
            its uninstaller; then hands its other runs to the runner."""
            folder, exe = folders[number], compiled_shard(engine, path, folders[number], shards[number])
            arguments = ['/S', '/MODE=all']
            started.append((exe, arguments, runner.submit(engine.run, exe, arguments)))
            started[-1][2].result()
            uninstaller = os.path.join(folder, 'uninstall.exe')
            in_place = '_?=Z:' + space_free(folder, links).replace('/', '\\')
            later = [(uninstaller, ['/S', '/MODE=all', in_place])]
            for index, run in shards[number]:
                if run.first_call:
                    later.append((uninstaller, ['/S', f'/MODE=first{index}', in_place]) if
                                 run.context == 'uninstaller' else (exe, ['/S', f'/MODE=first{index}']))
            started.extend((program, arguments, runner.submit(engine.run, program, arguments))
                           for program, arguments in later)
        with concurrent.futures.ThreadPoolExecutor(engine.jobs) as compiler:
            list(compiler.map(shard, range(len(shards))))
        done = [(program, arguments, future.result()) for program, arguments, future in started]
    for program, arguments, (status, output) in done:
        if status != 0:
            failures.append(f'{program} {" ".join(arguments)}: exit status {status}: {output.strip()[-300:]}')
    written = {}
    for folder in folders:
        for name in os.listdir(folder):
            if name.startswith('checked-'):
                for key, fields in engine.results(os.path.join(folder, name)):
                    written.setdefault(key, []).append(fields)
    for index, run in enumerate(runs):
        case = run.case
        where = (f'{path}:{case.number}: {case.line} ({run.context}, the error flag {run.flag} before'
                 f'{", the first plug-in call" if run.first_call else ""}')
        if case.kind == 'compare':
            where += f', {scenarios()[run.scenario][0]}'
        records = written.get(f'R{index}', [])
        if len(records) != 1:
            failures.append(f'{where}): it ran to its end {len(records)} times of 1')
            continue
        failures.extend(f'{where}): {fault}' for fault in faults(run, records[0]))
    first = sum(1 for run in runs if run.first_call)
    return (f'{path}: {len(cases)} cases, {len(runs) - first} runs after an earlier plug-in call and {first} '
            f'as the first, in {len(folders)} installers and their uninstallers')
