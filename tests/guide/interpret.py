"""The interpreter of a preprocessed script, and the host that answers its
tamberlo::FloatOp calls in batches.

A run either ends (its state, the results it reached, the probes it passed)
or needs FloatOp calls the host has not answered yet: then it says which, the
caller has the host answer them in one batch, and runs it again from the
start. A host under Wine so starts a few times only.
"""
import re
import subprocess
import tempfile
from dataclasses import dataclass, field

from preprocess import INTFMT_FORMAT, Probe, Result
from script_words import VARIABLE, CheckError

MAX_STEPS = 10000  # a run longer than this loops
INT32_MIN, INT32_MAX = -(1 << 31), (1 << 31) - 1


def fresh_variables():
    variables = {f'${r}{n}': '' for r in ('', 'R') for n in range(10)}
    variables['$_LOGICLIB_TEMP'] = ''
    return variables


@dataclass
class State:
    variables: dict = field(default_factory=fresh_variables)
    stack: list = field(default_factory=list)  # the top last
    flag: str = 'unknown'  # the error flag: 'clear', 'set' or 'unknown'

    def copy(self):
        return State(dict(self.variables), list(self.stack), self.flag)


@dataclass
class Snapshot:
    where: str
    name: str
    state: State


@dataclass
class Ended:
    state: State
    reached: set  # the Results reached (their where)
    probes: list  # Snapshots, in the order passed


@dataclass
class NeedsCalls:
    calls: set  # tuples of four texts


def read_integer(text, where):
    """What the integer commands read from a text: its leading sign and
    digits, the rest ignored. A text with no leading digits, or one beyond 32
    bits, is not what a script may rely on."""
    found = re.match(r'^[+-]?[0-9]+', text)
    if not found:
        raise CheckError(f'{where}: an integer command reads {text!r}, which has no leading digits')
    value = int(found.group(0))
    if not INT32_MIN <= value <= INT32_MAX:
        raise CheckError(f'{where}: an integer command reads {text!r}, beyond 32 bits')
    return value


def integer_operation(left, operator, right, where):
    """IntOp's 32-bit operations; / and % cut toward zero."""
    if operator in '/%' and right == 0:
        raise CheckError(f'{where}: an integer division by zero')
    if operator == '+':
        value = left + right
    elif operator == '-':
        value = left - right
    elif operator == '*':
        value = left * right
    else:
        quotient = abs(left) // abs(right)
        if (left < 0) != (right < 0):
            quotient = -quotient
        value = quotient if operator == '/' else left - right * quotient
    if not INT32_MIN <= value <= INT32_MAX:
        raise CheckError(f'{where}: an integer result beyond 32 bits: {value}')
    return str(value)


def run_sections(sections, state, host, check_results=True, restore=None):
    """Runs each section in order on one state. Returns Ended or NeedsCalls;
    raises CheckError on a fault or a differing result (when CHECK_RESULTS).
    A probe named 'restore' puts RESTORE's (a State's) variables and stack
    back (a harness's)."""
    reached, probes = set(), []
    for section in sections:
        outcome = run_section(section, state, host, check_results, reached, probes, restore)
        if outcome is not None:
            return outcome
    return Ended(state, reached, probes)


def run_section(section, state, host, check_results, reached, probes, restore):
    items, labels = section.items, section.labels
    variables, stack = state.variables, state.stack
    counts = {}
    position, steps = 0, 0

    def target(word):
        return position if word.text == '' else labels[word.text]

    while position < len(items):
        steps += 1
        item = items[position]
        where = item.where
        if steps > MAX_STEPS:
            raise CheckError(f'{where}: the run takes more than {MAX_STEPS} steps')
        position += 1
        if isinstance(item, Result):
            reached.add(where)
            if check_results and variables[item.variable] != item.text:
                raise CheckError(f'{where}: the script says "{item.text}", the line leaves '
                                 f'"{variables[item.variable]}"')
            continue
        if isinstance(item, Probe):
            probes.append(Snapshot(where, item.name, state.copy()))
            if item.name == 'restore' and restore is not None:
                variables.update(restore.variables)
                stack[:] = restore.stack
            counts[item.name] = counts.get(item.name, 0) + 1
            if item.limit is not None and counts[item.name] >= item.limit:
                position = labels[item.target]
            continue
        command, words = item.command, item.words
        texts = [re.sub(VARIABLE, lambda found: variables[found.group(0)], word.text) for word in words]
        if command == 'push':
            stack.append(texts[0])
        elif command == 'pop':
            if not stack:
                raise CheckError(f'{where}: Pop on an empty stack')
            variables[words[0].text] = stack.pop()
        elif command == 'exch':
            if not stack:
                raise CheckError(f'{where}: Exch on an empty stack')
            variables[words[0].text], stack[-1] = stack[-1], texts[0]
        elif command == 'strcpy':
            source = texts[1]
            if len(texts) == 3:
                source = source[:1]
            elif len(texts) == 4:
                source = source[-1:]
            variables[words[0].text] = source
        elif command == 'strcmp':
            position = target(words[2] if texts[0].lower() == texts[1].lower() else words[3])
        elif command == 'intop':
            variables[words[0].text] = integer_operation(read_integer(texts[1], where), texts[2],
                                                         read_integer(texts[3], where), where)
        elif command == 'intcmp':
            left, right = read_integer(texts[0], where), read_integer(texts[1], where)
            position = target(words[2] if left == right else words[3] if left < right else words[4])
        elif command == 'intfmt':
            if not re.fullmatch(INTFMT_FORMAT, texts[1]):
                raise CheckError(f'{where}: IntFmt with the format {texts[1]!r}')
            variables[words[0].text] = texts[1] % read_integer(texts[2], where)
        elif command == 'goto':
            position = target(words[0])
        elif command == 'clearerrors':
            state.flag = 'clear'
        elif command == 'seterrors':
            state.flag = 'set'
        elif command == 'iferrors':
            if state.flag == 'unknown':
                raise CheckError(f'{where}: the error flag is read while it is unknown (after an earlier '
                                 'test of it, or never set): ClearErrors or SetErrors first')
            position = target(words[0] if state.flag == 'set' else words[1])
            state.flag = 'unknown'  # whether the test changes it is not known
        elif command == 'tamberlo::floatop':
            operands = list(reversed(texts)) if texts else []  # the first text written ends on top
            operands = stack + operands
            if len(operands) < 4:
                raise CheckError(f'{where}: FloatOp takes four texts from a stack of {len(operands)}')
            popped = [operands.pop() for _ in range(4)]
            result = host.result(popped, where)
            if result is None:
                return NeedsCalls({tuple(popped)})
            del stack[len(operands):]
            stack.append(result)
        else:
            raise CheckError(f'{where}: {command} is no command the interpreter knows')
    return None


def settle(jobs, host):
    """Runs each job (a function of no arguments returning Ended or
    NeedsCalls) until none needs a call: the calls all pending jobs need go
    to the host in one batch. Returns each job's last outcome, in order;
    CheckError raised by a job is its outcome."""
    outcomes = [None] * len(jobs)
    waiting = list(range(len(jobs)))
    while waiting:
        needed, still = set(), []
        for index in waiting:
            try:
                outcomes[index] = jobs[index]()
            except CheckError as error:
                outcomes[index] = error
            if isinstance(outcomes[index], NeedsCalls):
                needed |= outcomes[index].calls
                still.append(index)
        if not needed:
            break
        host.run_batch(needed)
        waiting = still
    return outcomes


class Host:
    """The host program (its command as a list of words) and the results it gave."""

    def __init__(self, command):
        self.command = list(command)
        self.results = {}
        self.batches = 0

    def result(self, texts, where):
        for text in texts:
            if any(c in text for c in '\t\n\r'):
                raise CheckError(f'{where}: a FloatOp text with a tab or line end: {text!r}')
        return self.results.get(tuple(texts))

    def run_batch(self, calls):
        calls = sorted(calls)
        lines = ''.join('\t'.join(call) + '\n' for call in calls).encode('latin-1')
        status, out, err = self.run(['--batch'], lines)
        self.batches += 1
        if status != 0:
            raise CheckError(f'the host failed on a batch of {len(calls)} calls (exit {status}): {err.strip()}')
        results = out.split('\n')
        if len(results) != len(calls) + 1 or results[-1] != '':
            raise CheckError(f'the host gave {len(results) - 1} lines for {len(calls)} calls')
        self.results.update(zip(calls, results))

    def run(self, arguments, given=b''):
        """(exit status, output, standard error) of the host on these arguments
        and this input. Files, not pipes: a program under Wine may leave Wine's
        own processes behind, holding what it inherited open."""
        with tempfile.TemporaryFile() as given_file, tempfile.TemporaryFile() as out, \
                tempfile.TemporaryFile() as err:
            given_file.write(given)
            given_file.seek(0)
            try:
                status = subprocess.run(self.command + arguments, stdin=given_file, stdout=out,
                                        stderr=err).returncode
            except OSError as error:
                raise CheckError(f'the host {self.command} cannot be started: {error}')
            out.seek(0)
            err.seek(0)
            return status, out.read().decode('latin-1'), err.read().decode('latin-1')
