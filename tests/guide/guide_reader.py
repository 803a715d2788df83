"""Reading the guide: its fenced blocks, the tables of variables below its
script blocks, and its example table of calls."""
import re
from dataclasses import dataclass, field

# $0-$9, $R0-$R9 and the structured statements' scratch variable.
VARIABLE = r'\$(?:R?[0-9](?![0-9])|_LOGICLIB_TEMP\b)'


class CheckError(Exception):
    """A document, script or result that is not as stated, said in one line."""

EXAMPLE_TABLE_HEADER = ['*a*', '*b*', 'Precision', 'Code', 'Result']


@dataclass
class Row:
    line: int
    cells: list


@dataclass
class VariableTable:
    line: int
    variables: list  # the inputs, then the result
    rows: list


@dataclass
class Block:
    tag: str
    first_line: int  # the number of its first line in the document
    lines: list
    tables: list = field(default_factory=list)


@dataclass
class TableCall:
    where: str
    texts: list
    result: str


@dataclass
class Guide:
    blocks: list
    calls: list


def code_cell(cell, where):
    """The text of a table cell written as `"text"` or `text`."""
    found = re.fullmatch(r'`([^`]*)`', cell.strip())
    if not found:
        raise CheckError(f'{where}: a cell that is not one code text: {cell.strip()!r}')
    text = found.group(1)
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        text = text[1:-1]
    elif '"' in text:
        raise CheckError(f'{where}: a cell with a stray quote: {cell.strip()!r}')
    return text


def table_cells(line):
    return [cell.strip() for cell in line.strip().strip('|').split('|')]


def read_guide(path):
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    guide = Guide([], [])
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
                raise CheckError(f'{path}:{start}: a fenced block that never ends')
            if tag not in ('script', 'cmd', 'text'):
                raise CheckError(f'{path}:{start}: a fenced block tagged {tag!r}: tag it script, cmd or text')
            if tag != 'text':
                guide.blocks.append(Block(tag, start + 1, body))
            number += 1
            continue
        # A table, indented under a list item or not.
        if line.lstrip().startswith('|') and number + 1 < len(lines) and \
                re.match(r'^\s*\|[\s|:-]+\|\s*$', lines[number + 1]):
            header = table_cells(line)
            rows = []
            row_number = number + 2
            while row_number < len(lines) and lines[row_number].lstrip().startswith('|'):
                rows.append(Row(row_number + 1, table_cells(lines[row_number])))
                row_number += 1
            read_table(path, number + 1, line, header, rows, guide)
            number = row_number
            continue
        number += 1
    return guide


def read_table(path, line_number, line, header, rows, guide):
    where = f'{path}:{line_number}'
    if header == EXAMPLE_TABLE_HEADER:
        for row in rows:
            if len(row.cells) != len(header):
                raise CheckError(f'{path}:{row.line}: a row of {len(row.cells)} cells in the example table')
            texts = [code_cell(cell, f'{path}:{row.line}') for cell in row.cells]
            guide.calls.append(TableCall(f'{path}:{row.line}', texts[:4], texts[4]))
    elif all(re.fullmatch(f'`{VARIABLE}`', cell) for cell in header):
        if len(header) < 2:
            raise CheckError(f'{where}: a table of variables needs inputs and a result')
        if not guide.blocks or guide.blocks[-1].tag != 'script':
            raise CheckError(f'{where}: a table of variables with no script block above it')
        if not rows:
            raise CheckError(f'{where}: a table of variables with no rows')
        checked = []
        for row in rows:
            if len(row.cells) != len(header):
                raise CheckError(f'{path}:{row.line}: a row of {len(row.cells)} cells under {len(header)} variables')
            checked.append(Row(row.line, [code_cell(cell, f'{path}:{row.line}') for cell in row.cells]))
        guide.blocks[-1].tables.append(VariableTable(line_number, [cell.strip('`') for cell in header], checked))
    elif any('tamberlo::FloatOp' in cell or 'floatop' in cell for cell in header) or \
            [cell.lower() for cell in header] == [cell.lower() for cell in EXAMPLE_TABLE_HEADER]:
        raise CheckError(f'{where}: a table of calls whose header this check does not know: {line.strip()}')
    elif any(re.search(VARIABLE, cell) for cell in header):
        raise CheckError(f'{where}: a table that names variables but whose header is not all '
                         f'variables written `$N`: {line.strip()}')


@dataclass
class Command:
    where: str
    arguments: list
    printed: list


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
        raise CheckError(f'{where}: a quote that does not end')
    if has_word:
        words.append(current)
    return words


def read_commands(block, path):
    """The commands of a cmd block, each with the lines it prints."""
    commands = []
    for offset, text in enumerate(block.lines):
        where = f'{path}:{block.first_line + offset}'
        if text.startswith('> '):
            words = command_words(text[2:], where)
            if not words or words[0] != 'floatop.exe':
                raise CheckError(f'{where}: a command other than floatop.exe: {text!r}')
            commands.append(Command(where, words[1:], []))
        elif not commands:
            raise CheckError(f'{where}: output before any command (a command is "> floatop.exe ...")')
        else:
            commands[-1].printed.append(text)
    if not commands:
        raise CheckError(f'{path}:{block.first_line}: a cmd block with no command')
    return commands


def split_words(text, where):
    """A script line's words as written (quotes kept), and its comment or
    None: blanks separate words, a double quote, single quote or backtick
    groups one, and a ';' or '#' outside quotes starts the comment."""
    words, at = [], 0
    while at < len(text):
        character = text[at]
        if character in ' \t':
            at += 1
        elif character in ';#':
            return words, text[at + 1:].strip()
        elif character in '"\'`':
            end = text.find(character, at + 1)
            if end < 0:
                raise CheckError(f'{where}: a quote that does not end')
            words.append(text[at:end + 1])
            at = end + 1
        else:
            end = at
            while end < len(text) and text[end] not in ' \t':
                end += 1
            words.append(text[at:end])
            at = end
    return words, None


@dataclass
class StatedResult:
    variable: str
    text: str


def stated_result(text, where):
    """The result a script line states in its comment (`Pop $0 ; "2.5"`), or
    None for a line with no comment after a command. The variable is the one
    the line sets: after a macro (${Name} or !insertmacro Name) its first
    argument, otherwise the command's first."""
    words, comment = split_words(text, where)
    if not words or comment is None:
        return None
    found = re.fullmatch(r'"([^"]*)"', comment)
    if not found:
        raise CheckError(f'{where}: a comment after a command is a stated result, a quoted text: {comment!r}')
    arguments = words[2:] if words[0].lower() == '!insertmacro' else words[1:]
    if not arguments or not re.fullmatch(VARIABLE, arguments[0]):
        raise CheckError(f'{where}: a result stated on a line that sets no variable $N, $RN: {text.strip()!r}')
    return StatedResult(arguments[0], found.group(1))
