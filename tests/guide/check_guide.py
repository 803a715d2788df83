#!/usr/bin/env python3
"""Checks every result GUIDE.md states against a host program (floatop or floatop.exe).

  check_guide.py --guide GUIDE.md --host CMD

What it reads in the guide, and how it checks each:

- A fenced block tagged `script`: lines of an installer script as they stand
  inside a section. The block is run by a small interpreter of exactly the
  commands the guide uses, by the engine's rules: Push, Pop, StrCpy (a copy,
  the first character, the last character), StrCmp, IntOp (+ - * / %),
  IntCmp, IntFmt, labels, comments and tamberlo::FloatOp with four texts or
  none, each FloatOp call made through the host. A line whose comment is a
  quoted text (`Pop $0 ; "2.5"`) must be reached and must leave that text in
  the variable it sets; a comment after a command is always such a result
  (a line of comment alone is prose). A table whose header cells are all variables
  (| `$0` | `$3` |) below a block runs the block again for each row: the
  first cells replace the values the block's first `StrCpy VAR "..."` lines
  give those variables, and the last cell is the text its variable must
  hold at the end.
- A fenced block tagged `cmd`: commands at a prompt, each a line
  `> floatop.exe ARGUMENTS...` followed by the lines it prints. Each is run
  with the host and must print exactly those lines, with exit status 0 and
  nothing on standard error.
- A table with the header | *a* | *b* | Precision | Code | Result |: each
  row is one call, its texts in the order a script writes them after
  tamberlo::FloatOp, and its result.
- A fenced block tagged `text` is no example and is not run.

Anything else in a fenced block, an untagged block, a line the interpreter
does not know, a comment that states a result on a line that sets no
variable, and a table row it cannot read fail the run, as does every result
that differs from the host's. FloatOp calls are gathered and sent to the
host in batches (`--batch`), so that a host under Wine starts a few times
only.
"""
import argparse
import re
import shlex
import subprocess
import sys
import tempfile

MAX_STEPS = 10000  # a block that runs longer than this loops
INT32_MIN, INT32_MAX = -(1 << 31), (1 << 31) - 1
VARIABLE = r'\$(?:R?[0-9])'
EXAMPLE_TABLE_HEADER = ['*a*', '*b*', 'Precision', 'Code', 'Result']


class GuideError(Exception):
    """An example that cannot be read, or a result that differs."""


class Pending(Exception):
    """A FloatOp call whose result the host has not given yet."""


# ---- Reading the guide

class Block:
    def __init__(self, tag, first_line, lines):
        self.tag, self.first_line, self.lines = tag, first_line, lines
        self.tables = []  # the variable tables below it: (line number, header, rows)


def code_cell(cell, where):
    """The text of a table cell written as `"text"` or `text`."""
    found = re.fullmatch(r'`([^`]*)`', cell.strip())
    if not found:
        raise GuideError(f'{where}: a cell that is not one code text: {cell.strip()!r}')
    text = found.group(1)
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        text = text[1:-1]
    elif '"' in text:
        raise GuideError(f'{where}: a cell with a stray quote: {cell.strip()!r}')
    return text


def table_cells(line):
    return [cell.strip() for cell in line.strip().strip('|').split('|')]


def read_guide(path):
    """The fenced blocks, the example tables' calls and the variable tables."""
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    blocks, calls = [], []
    number = 0
    while number < len(lines):
        line = lines[number]
        fence = re.match(r'^(\s*)```(.*)$', line)
        if fence:
            tag, start = fence.group(2).strip(), number + 1
            body = []
            number += 1
            while number < len(lines) and not re.match(r'^\s*```\s*$', lines[number]):
                body.append(lines[number][len(fence.group(1)):])
                number += 1
            if number == len(lines):
                raise GuideError(f'{path}:{start}: a fenced block that never ends')
            if tag not in ('script', 'cmd', 'text'):
                raise GuideError(f'{path}:{start}: a fenced block tagged {tag!r}: '
                                 'tag it script, cmd or text')
            if tag != 'text':
                blocks.append(Block(tag, start + 1, body))
            number += 1
            continue
        if line.startswith('|') and number + 1 < len(lines) and re.match(r'^\|[\s|:-]+\|\s*$', lines[number + 1]):
            header = table_cells(line)
            rows = []
            row_number = number + 2
            while row_number < len(lines) and lines[row_number].startswith('|'):
                rows.append((row_number + 1, table_cells(lines[row_number])))
                row_number += 1
            where = f'{path}:{number + 1}'
            if header == EXAMPLE_TABLE_HEADER:
                for row_line, cells in rows:
                    if len(cells) != len(header):
                        raise GuideError(f'{path}:{row_line}: a row of {len(cells)} cells in the example table')
                    texts = [code_cell(cell, f'{path}:{row_line}') for cell in cells]
                    calls.append((f'{path}:{row_line}', texts[:4], texts[4]))
            elif all(re.fullmatch(f'`{VARIABLE}`', cell) for cell in header):
                if len(header) < 2:
                    raise GuideError(f'{where}: a table of variables needs inputs and a result')
                if not blocks or blocks[-1].tag != 'script':
                    raise GuideError(f'{where}: a table of variables with no script block above it')
                variables = [cell.strip('`') for cell in header]
                checked_rows = []
                for row_line, cells in rows:
                    if len(cells) != len(header):
                        raise GuideError(f'{path}:{row_line}: a row of {len(cells)} cells under {len(header)} variables')
                    checked_rows.append((row_line, [code_cell(cell, f'{path}:{row_line}') for cell in cells]))
                blocks[-1].tables.append((number + 1, variables, checked_rows))
            elif any('tamberlo::FloatOp' in cell or 'floatop' in cell for cell in header):
                raise GuideError(f'{where}: a table of calls whose header this check does not know: {line}')
            number = row_number
            continue
        number += 1
    return blocks, calls


# ---- The script interpreter

def split_words(text, where):
    """A script line's words: blanks separate them, double quotes group them,
    and a ';' outside quotes starts the comment. Returns (words, comment)."""
    words, at = [], 0
    while at < len(text):
        if text[at] in ' \t':
            at += 1
        elif text[at] == ';':
            return words, text[at + 1:].strip()
        elif text[at] == '"':
            end = text.find('"', at + 1)
            if end < 0:
                raise GuideError(f'{where}: a quote that does not end')
            words.append(('quoted', text[at + 1:end]))
            at = end + 1
            if at < len(text) and text[at] not in ' \t;':
                raise GuideError(f'{where}: a quoted text followed by more without a blank')
        else:
            end = at
            while end < len(text) and text[end] not in ' \t;"':
                end += 1
            words.append(('bare', text[at:end]))
            at = end
    return words, None


class Line:
    def __init__(self, where, words, expected, label=None):
        self.where, self.words, self.expected, self.label = where, words, expected, label


def parse_block(block, path):
    """The block's lines, each checked for its form: labels, commands, results."""
    parsed, labels = [], {}
    for offset, text in enumerate(block.lines):
        where = f'{path}:{block.first_line + offset}'
        if not text.strip():
            continue
        words, comment = split_words(text, where)
        if not words:
            continue  # a line of comment only: prose, which states no result
        # A comment after a command is the result the line leaves, exactly.
        expected = None
        if comment is not None:
            found = re.fullmatch(r'"([^"]*)"', comment)
            if not found:
                raise GuideError(f'{where}: a comment after a command that is not one quoted result: {comment!r}')
            expected = found.group(1)
        first_kind, first = words[0]
        if first_kind == 'bare' and re.fullmatch(r'[A-Za-z_][A-Za-z0-9_.]*:', first):
            if len(words) > 1 or expected is not None:
                raise GuideError(f'{where}: a label must stand on a line of its own')
            name = first[:-1].lower()
            if name in labels:
                raise GuideError(f'{where}: the label {first[:-1]} twice in one block')
            labels[name] = len(parsed)
            continue
        check_command(words, where)
        if expected is not None and destination(words) is None:
            raise GuideError(f'{where}: a result stated on a line that sets no variable')
        parsed.append(Line(where, words, expected))
    for line in parsed:
        for label in jump_labels(line.words):
            if label.lower() not in labels:
                raise GuideError(f'{line.where}: a jump to {label}, which the block does not have')
    return parsed, labels


# Each command the guide may use, with its forms: the number of words after it.
COMMAND_FORMS = {
    'push': (1,), 'pop': (1,), 'strcpy': (2, 3, 4), 'strcmp': (4,), 'intop': (4,),
    'intcmp': (5,), 'intfmt': (3,), 'tamberlo::floatop': (0, 4),
}


def check_command(words, where):
    kind, name = words[0]
    command = name.lower() if kind == 'bare' else None
    if command not in COMMAND_FORMS:
        raise GuideError(f'{where}: {name!r} is no command this check knows (and the guide may rely on)')
    arguments = words[1:]
    if len(arguments) not in COMMAND_FORMS[command]:
        raise GuideError(f'{where}: {name} with {len(arguments)} arguments')
    if command in ('pop', 'strcpy', 'intop', 'intfmt'):
        if not (arguments[0][0] == 'bare' and re.fullmatch(VARIABLE, arguments[0][1])):
            raise GuideError(f'{where}: {name} must name a variable first')
    if command == 'strcpy' and len(arguments) == 3 and arguments[2] != ('bare', '1'):
        raise GuideError(f'{where}: StrCpy keeps only its first character here (StrCpy $1 $0 1)')
    if command == 'strcpy' and len(arguments) == 4 and arguments[2:] not in (
            [('quoted', ''), ('bare', '-1')],):
        raise GuideError(f'{where}: StrCpy keeps only its last character here (StrCpy $1 $0 "" -1)')
    if command == 'intop' and arguments[2][1] not in ('+', '-', '*', '/', '%'):
        raise GuideError(f'{where}: IntOp with the operator {arguments[2][1]!r}')
    if command == 'intfmt' and not re.fullmatch(r'%(0[1-9])?d', arguments[1][1]):
        raise GuideError(f'{where}: IntFmt with the format {arguments[1][1]!r}')
    for word_kind, word in arguments:
        if word_kind == 'bare' and '$' in word and not re.fullmatch(VARIABLE, word):
            raise GuideError(f'{where}: {word!r} is no variable')


def destination(words):
    command = words[0][1].lower()
    return words[1][1] if command in ('pop', 'strcpy', 'intop', 'intfmt') else None


def jump_labels(words):
    command = words[0][1].lower()
    if command == 'strcmp':
        return [word for _, word in words[3:5]]
    if command == 'intcmp':
        return [word for _, word in words[3:6]]
    return []


def expand(word, variables, where):
    """A word's text with its variables put in."""
    def value(found):
        return variables[found.group(0)]
    text = re.sub(VARIABLE, value, word[1])
    if '$' in re.sub(VARIABLE, '', word[1]):
        raise GuideError(f'{where}: a $ that names no variable in {word[1]!r}')
    return text


def read_integer(text, where):
    """What the integer commands read from a text: its leading sign and
    digits, the rest ignored. A text with no leading digits, or one beyond 32
    bits, is not what the guide may rely on."""
    found = re.match(r'^[+-]?[0-9]+', text)
    if not found:
        raise GuideError(f'{where}: an integer command reads {text!r}, which has no leading digits')
    value = int(found.group(0))
    if not INT32_MIN <= value <= INT32_MAX:
        raise GuideError(f'{where}: an integer command reads {text!r}, beyond 32 bits')
    return value


def integer_result(value, where):
    if not INT32_MIN <= value <= INT32_MAX:
        raise GuideError(f'{where}: an integer result beyond 32 bits: {value}')
    return str(value)


def truncated_division(dividend, divisor, where):
    if divisor == 0:
        raise GuideError(f'{where}: an integer division by zero')
    quotient = abs(dividend) // abs(divisor)
    return quotient if (dividend < 0) == (divisor < 0) else -quotient


def run_block(parsed, labels, variables, float_op, check_results):
    """Runs the lines from the first; returns the variables and the lines that
    stated a result and were reached."""
    stack, reached, position, steps = [], set(), 0, 0
    while position < len(parsed):
        steps += 1
        if steps > MAX_STEPS:
            raise GuideError(f'{parsed[position].where}: the block runs more than {MAX_STEPS} lines')
        line = parsed[position]
        words, where = line.words, line.where
        command = words[0][1].lower()
        texts = [expand(word, variables, where) for word in words[1:]]
        position += 1
        if command == 'push':
            stack.append(texts[0])
        elif command == 'pop':
            if not stack:
                raise GuideError(f'{where}: Pop on an empty stack')
            variables[words[1][1]] = stack.pop()
        elif command == 'strcpy':
            source = texts[1]
            if len(texts) == 3:
                source = source[:1]
            elif len(texts) == 4:
                source = source[-1:]
            variables[words[1][1]] = source
        elif command == 'strcmp':
            position = labels[(words[3] if texts[0].lower() == texts[1].lower() else words[4])[1].lower()]
        elif command == 'intop':
            left, right = read_integer(texts[1], where), read_integer(texts[3], where)
            operator = texts[2]
            if operator == '+':
                value = left + right
            elif operator == '-':
                value = left - right
            elif operator == '*':
                value = left * right
            elif operator == '/':
                value = truncated_division(left, right, where)
            else:
                value = left - right * truncated_division(left, right, where)
            variables[words[1][1]] = integer_result(value, where)
        elif command == 'intcmp':
            left, right = read_integer(texts[0], where), read_integer(texts[1], where)
            target = words[3] if left == right else words[4] if left < right else words[5]
            position = labels[target[1].lower()]
        elif command == 'intfmt':
            variables[words[1][1]] = texts[1] % read_integer(texts[2], where)
        elif command == 'tamberlo::floatop':
            if texts:
                stack.extend(reversed(texts))  # the first text written ends on top
            popped = [stack.pop() if stack else '' for _ in range(4)]
            stack.append(float_op(popped, where))
        if line.expected is not None:
            reached.add(line.where)
            if check_results:
                held = variables[destination(words)]
                if held != line.expected:
                    raise GuideError(f'{where}: the guide says "{line.expected}", the line leaves "{held}"')
    return variables, reached


def fresh_variables():
    return {f'${r}{n}': '' for r in ('', 'R') for n in range(10)}


# ---- The host

class Host:
    def __init__(self, command):
        self.command = shlex.split(command)
        self.results = {}
        self.batches = 0

    def float_op(self, texts, where):
        key = tuple(texts)
        if key not in self.results:
            for text in texts:
                if any(c in text for c in '\t\n\r'):
                    raise GuideError(f'{where}: a FloatOp text with a tab or line end: {text!r}')
            raise Pending(key)
        return self.results[key]

    def run_batch(self, calls):
        calls = sorted(calls)
        lines = ''.join('\t'.join(call) + '\n' for call in calls).encode('latin-1')
        status, out, err = self.run(['--batch'], lines)
        self.batches += 1
        if status != 0:
            raise GuideError(f'the host failed on a batch of {len(calls)} calls (exit {status}): {err.strip()}')
        results = out.split('\n')
        if len(results) != len(calls) + 1 or results[-1] != '':
            raise GuideError(f'the host gave {len(results) - 1} lines for {len(calls)} calls')
        self.results.update(zip(calls, results))

    def run(self, arguments, given=b''):
        """(exit status, output, standard error) of the host on these arguments
        and this input. Files, not pipes: a program under Wine may leave Wine's
        own processes behind, holding what it inherited open."""
        with tempfile.TemporaryFile() as given_file, tempfile.TemporaryFile() as out, \
                tempfile.TemporaryFile() as err:
            given_file.write(given)
            given_file.seek(0)
            status = subprocess.run(self.command + arguments, stdin=given_file, stdout=out, stderr=err).returncode
            out.seek(0)
            err.seek(0)
            return status, out.read().decode('latin-1'), err.read().decode('latin-1')


def command_words(text, where):
    """The words of a command line at a prompt: blanks separate them, double
    quotes group them (and are removed)."""
    words, current, quoted, has_word = [], '', False, False
    for character in text:
        if character == '"':
            quoted, has_word = not quoted, True
        elif character in ' \t' and not quoted:
            if has_word:
                words.append(current)
            current, has_word = '', False
        else:
            current, has_word = current + character, True
    if quoted:
        raise GuideError(f'{where}: a quote that does not end')
    if has_word:
        words.append(current)
    return words


def read_commands(block, path):
    """(where, arguments, the lines it prints) for each command of a cmd block."""
    commands = []
    for offset, text in enumerate(block.lines):
        where = f'{path}:{block.first_line + offset}'
        if text.startswith('> '):
            words = command_words(text[2:], where)
            if not words or words[0] != 'floatop.exe':
                raise GuideError(f'{where}: a command other than floatop.exe: {text!r}')
            commands.append((where, words[1:], []))
        elif not commands:
            raise GuideError(f'{where}: output before any command (a command is "> floatop.exe ...")')
        else:
            commands[-1][2].append(text)
    if not commands:
        raise GuideError(f'{path}:{block.first_line}: a cmd block with no command')
    return commands


# ---- The whole check

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--guide', required=True)
    parser.add_argument('--host', required=True, help='the host program, with its arguments, as one text')
    arguments = parser.parse_args()
    host = Host(arguments.host)
    failures = []
    try:
        blocks, table_calls = read_guide(arguments.guide)
        # Each job is one run of a script block: (label, lines, labels, its
        # starting variables, the variable to check and its text, or None).
        jobs = []
        commands = []
        for block in blocks:
            if block.tag == 'cmd':
                commands.extend(read_commands(block, arguments.guide))
                continue
            parsed, labels = parse_block(block, arguments.guide)
            if not any(line.expected is not None for line in parsed) and not block.tables:
                raise GuideError(f'{arguments.guide}:{block.first_line}: a script block that states no result')
            jobs.append((parsed, labels, {}, None, True))
            for table_line, variables, rows in block.tables:
                inputs, result = variables[:-1], variables[-1]
                for row_line, cells in rows:
                    replaced = {}
                    for variable, text in zip(inputs, cells):
                        replaced[variable] = text
                    jobs.append((parsed, labels, replaced, (f'{arguments.guide}:{row_line}', result, cells[-1]),
                                 False))
    except GuideError as error:
        print(f'check_guide.py: {error}', file=sys.stderr)
        return 1

    def replace_inputs(parsed, replaced, where):
        """The lines with the first `StrCpy VAR "..."` of each replaced variable given the row's text."""
        lines, left = [], dict(replaced)
        for line in parsed:
            words = line.words
            if (left and words[0][1].lower() == 'strcpy' and len(words) == 3 and words[2][0] == 'quoted'
                    and words[1][1] in left):
                words = [words[0], words[1], ('quoted', left.pop(words[1][1]))]
            lines.append(Line(line.where, words, line.expected))
        if left:
            raise GuideError(f'{where}: the block gives {", ".join(left)} no first StrCpy "..." to replace')
        return lines

    float_calls = set()
    waiting = list(range(len(jobs)))
    stated = sum(1 for parsed, _, _, row, _ in jobs if row is None for line in parsed if line.expected is not None)
    while True:
        pending, still = set(), []
        for index in waiting:
            parsed, labels, replaced, row, check_results = jobs[index]
            try:
                lines = replace_inputs(parsed, replaced, row[0]) if row else parsed
                variables, reached = run_block(lines, labels, fresh_variables(), host.float_op, check_results)
                if row:
                    where, result, expected = row
                    if variables[result] != expected:
                        raise GuideError(f'{where}: the guide says {result} ends as "{expected}", '
                                         f'the block leaves "{variables[result]}"')
                else:
                    # A stated result on a line the block's own run passes by would go unchecked.
                    for where in sorted({line.where for line in lines if line.expected is not None} - reached):
                        failures.append(f'{where}: a result stated on a line the block never reaches')
            except Pending as call:
                pending.add(call.args[0])
                still.append(index)
            except GuideError as error:
                failures.append(str(error))
        for where, texts, expected in table_calls:
            try:
                result = host.float_op(texts, where)
                if result != expected:
                    failures.append(f'{where}: the guide says "{expected}", {" ".join(texts)} gives "{result}"')
            except Pending as call:
                pending.add(call.args[0])
            except GuideError as error:
                failures.append(str(error))
        if not pending:
            break
        float_calls |= pending
        try:
            host.run_batch(pending)
        except GuideError as error:
            failures.append(str(error))
            break
        table_calls = [call for call in table_calls if tuple(call[1]) in pending]
        waiting = still

    for where, command_arguments, printed in commands:
        status, out, err = host.run(command_arguments)
        expected = ''.join(line + '\n' for line in printed)
        if (status, out, err) != (0, expected, ''):
            failures.append(f'{where}: the guide shows {expected!r}; floatop.exe {" ".join(command_arguments)} '
                            f'printed {out!r}, standard error {err!r}, exit status {status}')

    for failure in failures:
        print(f'check_guide.py: {failure}', file=sys.stderr, flush=True)
    rows = sum(1 for job in jobs if job[3] is not None)
    print(f'check_guide.py: {arguments.guide}: {len(jobs) - rows} script blocks ({stated} results stated, '
          f'{rows} table rows run through them), {len(float_calls)} distinct FloatOp calls in '
          f'{host.batches} batches, {len(commands)} floatop.exe commands: '
          f'{"FAILED, " + str(len(failures)) + " failures" if failures else "all as the guide says"}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
