"""The preprocessor: a script's lines become sections of plain instructions and labels.

It follows what the engine is known to do, and fails on anything else:

- `!include "FILE"` searches the engine's Include folder (given to it), then
  each `!addincludedir "DIR"` folder (relative to the script's folder).
  `LogicLib.nsh` is this check's own model of the structured-control header
  (no file is read for it); including it again does nothing.
- `!ifdef NAME` / `!ifndef NAME` ... `!endif`, `!define [/redef] NAME [VALUE]`,
  `!undef NAME`; `${NAME}` is the define's value in every line, before the
  line is split into words; `${__COUNTER__}` is 0, 1, 2, ... at each use.
- `!macro NAME PARAM...` ... `!macroend`, `!insertmacro NAME ARG...`: each
  `${PARAM}` of the body becomes its argument's text (quotes removed), and
  the body's lines are then read as any other; a define whose value is
  `!insertmacro NAME` makes `${NAME} ARG...` an insertion.
- The structured-control constructs (see `LogicLib`), each test an insertion
  of the operator's macro `_OP` with the operands and a true and a false label
  (an empty one: go on after the insertion), or an `IfErrors` jump for
  `${Errors}`.
- `Section`/`SectionEnd`, `Function`/`FunctionEnd`; a label is declared once
  in a section or function (a second declaration fails, as the engine refuses
  it), and every jump names one of its labels or "" (the next line).
- At the top level: preprocessor lines, sections, functions, and four lines
  that do nothing here: `Name "..."`, `OutFile "..."`, `RequestExecutionLevel
  user`, `SilentInstall silent`. `!addplugindir /BUILD "DIR"` does nothing.

Results: in the checked file itself (not in included files nor in macro
bodies), a comment after a command is the result it leaves, one quoted text
(`Pop $0 ; "2.5"`); after an insertion (`${TamberloAdd} $0 "1" "2" ; "3"`)
it is the text the insertion's first argument, a variable, holds at its end.
"""
import copy
import os
import re
from dataclasses import dataclass, field

from script_words import SCRATCH, VARIABLE, CheckError, Word, is_variable, split_comment, split_words

# Each command a script may use, with the numbers of words after it.
COMMAND_FORMS = {
    'push': (1,), 'pop': (1,), 'exch': (1,), 'strcpy': (2, 3, 4), 'strcmp': (4,), 'intop': (4,),
    'intcmp': (5,), 'intfmt': (3,), 'goto': (1,), 'iferrors': (2,), 'clearerrors': (0,),
    'seterrors': (0,), 'tamberlo::floatop': (0, 4),
}
SETS_VARIABLE = ('pop', 'exch', 'strcpy', 'intop', 'intfmt')
TOP_LEVEL_NO_OPS = {'name': None, 'outfile': None, 'requestexecutionlevel': 'user', 'silentinstall': 'silent'}
PLUGIN_BUILDS = ('/x86-ansi', '/x86-unicode', '/amd64-unicode')
LABEL = r'[A-Za-z_][A-Za-z0-9_.]*'
INTFMT_FORMAT = r'%(0[1-9])?d'  # one integer, at least 1 to 9 digits wide with zeros


@dataclass
class Line:
    """One line to read: where it stands, its text, its line number when it is
    a line of the checked file itself (it may state a result then)."""
    where: str
    text: str
    own_line: int = None


@dataclass
class Instruction:
    where: str
    command: str  # lower case
    words: list  # the Words after the command
    own_line: int = None

    def jumps(self):
        """The words that name a jump's targets."""
        return {'strcmp': self.words[2:4], 'intcmp': self.words[2:5], 'goto': self.words[0:1],
                'iferrors': self.words[0:2]}.get(self.command, [])


@dataclass
class Result:
    """A result the checked file states: VARIABLE holds TEXT when this is reached."""
    where: str
    variable: str
    text: str


@dataclass
class Probe:
    """A point a harness watches: the state is recorded each time it is
    reached; after LIMIT times it jumps to TARGET (a harness's loop guard)."""
    where: str
    name: str
    limit: int = None
    target: str = None


@dataclass
class Section:
    kind: str  # 'Section' or 'Function'
    where: str
    items: list = field(default_factory=list)
    labels: dict = field(default_factory=dict)  # name: index of the item after it


@dataclass
class Program:
    sections: list
    functions: list


@dataclass
class Macro:
    where: str
    parameters: list
    body: list  # Lines


@dataclass
class Construct:
    kind: str  # 'if' or 'loop'
    where: str
    end: str
    next: str = None  # if: where a false test goes; loop: the top
    after_else: bool = False


class LogicLib:
    """This check's model of the structured-control header: which names it
    gives and what each construct becomes."""
    CONSTRUCTS = ('If', 'Unless', 'ElseIf', 'Else', 'EndIf', 'AndIf', 'OrIf', 'IfThen', 'Do', 'DoWhile',
                  'Loop', 'LoopWhile', 'LoopUntil')
    WORDS = ('Errors', '|')


class Preprocessor:
    def __init__(self, include_dirs, script_dir, probes=False):
        self.include_dirs = list(include_dirs)
        self.script_dir = script_dir
        self.probes = probes  # accept a harness's `!probe NAME [LIMIT TARGET]` lines
        self.defines = {}
        self.macros = {}
        self.counter = 0
        self.logiclib = False
        self.scratch_declared = False
        self.conditions = []  # for each open !ifdef/!ifndef: whether its lines count
        self.recording = None  # (name, Macro) while a macro body is read
        self.section = None
        self.constructs = []
        self.sections, self.functions = [], []
        self.internal = 0  # the constructs' own labels
        self.depth = 0

    def fork(self):
        """A preprocessor that goes on from this one's defines, macros and
        counters (a header read once for many scripts), with sections of its
        own."""
        if self.section or self.recording:
            raise CheckError('a preprocessor forked inside a section or a macro')
        other = copy.copy(self)
        other.include_dirs, other.defines, other.macros = list(self.include_dirs), dict(self.defines), dict(self.macros)
        other.conditions, other.constructs, other.sections, other.functions = list(self.conditions), [], [], []
        return other

    # ---- Reading lines

    def run(self, lines):
        self.read(lines)
        if self.recording:
            raise CheckError(f'{self.recording[1].where}: a !macro without !macroend')
        if self.conditions:
            raise CheckError(f'{lines[-1].where if lines else "the script"}: an !ifdef/!ifndef without !endif')
        if self.section:
            raise CheckError(f'{self.section.where}: a {self.section.kind} without its end')
        return Program(self.sections, self.functions)

    def read(self, lines):
        for line in lines:
            self.read_line(line)

    def read_line(self, line):
        stripped = line.text.strip()
        first = stripped.split(None, 1)[0].lower() if stripped else ''
        if self.recording:
            if line.own_line is not None and split_words(line.text, line.where)[1] is not None \
                    and first != '!macroend':
                raise CheckError(f'{line.where}: a comment after a line of a macro body: state a result on '
                                 'the line that inserts the macro, prose on a line of its own')
            if first == '!macroend':
                name, macro = self.recording
                self.macros[name] = macro
                self.recording = None
            elif first == '!macro':
                raise CheckError(f'{line.where}: a !macro inside a !macro')
            else:
                self.recording[1].body.append(line)
            return
        if self.conditions and not all(self.conditions):
            if line.own_line is not None and re.search(r';\s*"', line.text):
                raise CheckError(f'{line.where}: a result stated on a line the preprocessor leaves out')
            if first in ('!ifdef', '!ifndef'):
                self.conditions.append(False)
            elif first == '!endif':
                self.conditions.pop()
            return
        code, comment = split_comment(line.text)
        words, _ = split_words(self.expand(code, line.where), line.where)
        if not words:
            return
        expected = self.result(comment, line)
        head = words[0]
        name = head.text.lower() if not head.quoted else None
        if comment is not None and expected is None and line.own_line is not None and (
                name == '!insertmacro' or name in COMMAND_FORMS):
            raise CheckError(f'{line.where}: a comment after a command that is not one quoted result: {comment!r}')
        if name and name.startswith('!'):
            self.directive(name, words[1:], line, expected)
        elif head.text[:2] == '${' and not head.quoted:
            self.construct(head.text[2:-1], words[1:], line, expected)
        else:
            self.statement(words, line, expected)

    @staticmethod
    def result(comment, line):
        """The result a line's comment states, or None. Included files and
        macro bodies state none: their comments are prose; in the checked
        file, a comment that begins with a quote is a result, and must be one
        quoted text."""
        if comment is None or line.own_line is None or not comment.startswith('"'):
            return None
        found = re.fullmatch(r'"([^"]*)"', comment)
        if not found:
            raise CheckError(f'{line.where}: a comment that begins like a result but is not one quoted text: '
                             f'{comment!r}')
        return found.group(1)

    def expand(self, text, where, depth=0):
        """The line with each ${NAME} replaced by its define's value."""
        def value(found):
            name = found.group(1)
            if name == '__COUNTER__':
                self.counter += 1
                return str(self.counter - 1)
            if name in self.defines:
                if depth > 20:
                    raise CheckError(f'{where}: defines that name each other without end')
                return self.expand(self.defines[name], where, depth + 1)
            if self.logiclib and (name in LogicLib.CONSTRUCTS or name in LogicLib.WORDS):
                return found.group(0)
            if self.logiclib:
                hint = ', nor is it a construct of LogicLib.nsh that this check models'
            elif name in LogicLib.CONSTRUCTS + LogicLib.WORDS:
                hint = ' (LogicLib.nsh is not included)'
            else:
                hint = ''
            raise CheckError(f'{where}: ${{{name}}} names nothing defined{hint}')
        return re.sub(r'\$\{([^}]*)\}', value, text)

    # ---- Preprocessor lines

    def directive(self, name, arguments, line, expected):
        where = line.where
        if expected is not None and name != '!insertmacro':
            raise CheckError(f'{where}: a result stated on a line that sets no variable')
        texts = [word.text for word in arguments]
        if name in ('!ifdef', '!ifndef'):
            self.need(arguments, 1, line)
            self.conditions.append((texts[0] in self.defines) == (name == '!ifdef'))
        elif name == '!endif':
            self.need(arguments, 0, line)
            if not self.conditions:
                raise CheckError(f'{where}: an !endif without !ifdef/!ifndef')
            self.conditions.pop()
        elif name == '!define':
            redefine = bool(texts) and texts[0] == '/redef' and not arguments[0].quoted
            if redefine:
                texts = texts[1:]
            if len(texts) not in (1, 2) or not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', texts[0]):
                raise CheckError(f'{where}: !define [/redef] NAME [VALUE]')
            if texts[0] in self.defines and not redefine:
                raise CheckError(f'{where}: !define {texts[0]}, which is defined already')
            self.defines[texts[0]] = texts[1] if len(texts) == 2 else ''
        elif name == '!undef':
            self.need(arguments, 1, line)
            if texts[0] not in self.defines:
                raise CheckError(f'{where}: !undef {texts[0]}, which is not defined')
            del self.defines[texts[0]]
        elif name == '!macro':
            if not texts:
                raise CheckError(f'{where}: !macro with no name')
            if texts[0] in self.macros:
                raise CheckError(f'{where}: the macro {texts[0]} defined twice')
            self.recording = (texts[0], Macro(where, texts[1:], []))
        elif name == '!macroend':
            raise CheckError(f'{where}: a !macroend without !macro')
        elif name == '!insertmacro':
            if not texts:
                raise CheckError(f'{where}: !insertmacro with no name')
            self.insert(texts[0], texts[1:], where)
            if expected is not None:
                if not texts[1:] or not is_variable(texts[1]):
                    raise CheckError(f'{where}: a result stated after a macro whose first argument is no variable')
                self.add(Result(where, texts[1], expected), where)
        elif name == '!include':
            self.need(arguments, 1, line)
            self.include(texts[0], where)
        elif name == '!addincludedir':
            self.need(arguments, 1, line)
            self.include_dirs.append(os.path.join(self.script_dir, texts[0]))
        elif name == '!addplugindir':
            if len(texts) != 2 or texts[0] not in PLUGIN_BUILDS:
                raise CheckError(f'{where}: !addplugindir {"|".join(PLUGIN_BUILDS)} "DIR"')
        elif name == '!probe' and self.probes:
            if len(texts) not in (1, 3):
                raise CheckError(f'{where}: !probe NAME [LIMIT TARGET]')
            probe = Probe(where, texts[0], *(int(texts[1]), texts[2]) if len(texts) == 3 else ())
            self.add(probe, where)
        else:
            raise CheckError(f'{where}: {name} is no preprocessor line this check knows')

    @staticmethod
    def need(arguments, count, line):
        if len(arguments) != count:
            raise CheckError(f'{line.where}: {line.text.strip().split()[0]} takes {count} argument(s)')

    def include(self, name, where):
        if name.lower() == 'logiclib.nsh':
            self.logiclib = True
            return
        for folder in self.include_dirs:
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                with open(path, encoding='utf-8') as f:
                    texts = f.read().split('\n')
                self.read([Line(f'{path}:{number} (included at {where})', text) for number, text in
                           enumerate(texts, 1)])
                return
        folders = ', '.join(self.include_dirs) or 'no folder'
        raise CheckError(f'{where}: !include "{name}" finds no such file in {folders}')

    def insert(self, name, arguments, where):
        if name == '_LOGICLIB_TEMP' and self.logiclib:
            self.scratch_declared = True
            return
        macro = self.macros.get(name)
        if macro is None:
            raise CheckError(f'{where}: !insertmacro {name}: no such macro')
        if len(arguments) != len(macro.parameters):
            raise CheckError(f'{where}: the macro {name} takes {len(macro.parameters)} arguments, '
                             f'given {len(arguments)}')
        self.depth += 1
        if self.depth > 50:
            raise CheckError(f'{where}: macros inserted within each other without end')
        given = dict(zip(macro.parameters, arguments))
        for body_line in macro.body:
            # Each ${PARAMETER} at once: an argument's own text is not read again.
            text = re.sub(r'\$\{([^}]*)\}', lambda found: given.get(found.group(1), found.group(0)), body_line.text)
            self.read_line(Line(f'{body_line.where} (inserted at {where})', text))
        self.depth -= 1

    # ---- Sections, labels and commands

    def statement(self, words, line, expected):
        where, head = line.where, words[0]
        name = head.text.lower()
        if expected is not None and (name in ('section', 'sectionend', 'function', 'functionend')
                                     or self.section is None):
            raise CheckError(f'{where}: a result stated on a line that sets no variable')
        if name in ('section', 'function'):
            if self.section:
                raise CheckError(f'{where}: a {head.text} inside a {self.section.kind}')
            if name == 'function' and len(words) != 2 or len(words) > 2:
                raise CheckError(f'{where}: {head.text} with {len(words) - 1} arguments')
            self.section = Section('Section' if name == 'section' else 'Function', where)
            return
        if name in ('sectionend', 'functionend'):
            if not self.section or self.section.kind.lower() + 'end' != name or len(words) != 1:
                raise CheckError(f'{where}: a {head.text} that ends no {head.text[:-3]}')
            if self.constructs:
                construct = self.constructs[-1]
                raise CheckError(f'{construct.where}: a structured construct still open at {where}')
            self.finish(self.section)
            (self.sections if name == 'sectionend' else self.functions).append(self.section)
            self.section = None
            return
        if self.section is None:
            value = TOP_LEVEL_NO_OPS.get(name, '')
            if name in TOP_LEVEL_NO_OPS and len(words) == 2 and (value is None or words[1].text.lower() == value):
                return
            raise CheckError(f'{where}: {head.text!r} outside a section or function is no line this check knows')
        if re.fullmatch(LABEL + ':', head.text) and not head.quoted:
            if len(words) > 1 or expected is not None:
                raise CheckError(f'{where}: a label must stand on a line of its own')
            self.label(head.text[:-1], where)
            return
        self.command(words, line, expected)

    def label(self, name, where):
        for declared in self.section.labels:
            if declared.lower() == name.lower():
                raise CheckError(f'{where}: the label {name} declared twice in one {self.section.kind.lower()} '
                                 '(the engine refuses it: a macro that jumps makes its labels unique)')
        self.section.labels[name] = len(self.section.items)

    def add(self, item, where):
        if self.section is None:
            raise CheckError(f'{where}: a command outside a section or function')
        self.section.items.append(item)

    def command(self, words, line, expected):
        where = line.where
        head, arguments = words[0], words[1:]
        name = head.text.lower() if not head.quoted else None
        if name not in COMMAND_FORMS:
            raise CheckError(f'{where}: {head.text!r} is no command this check knows (and a script may rely on)')
        if len(arguments) not in COMMAND_FORMS[name]:
            raise CheckError(f'{where}: {head.text} with {len(arguments)} arguments')
        texts = [word.text for word in arguments]
        if name in SETS_VARIABLE and not (not arguments[0].quoted and is_variable(texts[0])):
            raise CheckError(f'{where}: {head.text} must name a variable first')
        if name == 'strcpy' and len(texts) == 3 and texts[2] != '1':
            raise CheckError(f'{where}: StrCpy keeps only its first character here (StrCpy $1 $0 1)')
        if name == 'strcpy' and len(texts) == 4 and (texts[2:] != ['', '-1'] or not arguments[2].quoted):
            raise CheckError(f'{where}: StrCpy keeps only its last character here (StrCpy $1 $0 "" -1)')
        if name == 'intop' and texts[2] not in ('+', '-', '*', '/', '%'):
            raise CheckError(f'{where}: IntOp with the operator {texts[2]!r}')
        if name == 'intfmt' and '$' not in texts[1] and not re.fullmatch(INTFMT_FORMAT, texts[1]):
            raise CheckError(f'{where}: IntFmt with the format {texts[1]!r}')
        instruction = Instruction(where, name, arguments, line.own_line)
        jumps = instruction.jumps()
        for word in arguments:
            if any(word is target for target in jumps):
                continue
            for found in re.finditer(r'\$', word.text):
                named = re.match(VARIABLE, word.text[found.start():])
                if not named:
                    raise CheckError(f'{where}: a $ that names no variable in {word.text!r}')
                if named.group(0) == SCRATCH and not self.scratch_declared:
                    raise CheckError(f'{where}: {SCRATCH} before !insertmacro _LOGICLIB_TEMP declares it')
        for word in jumps:
            if re.fullmatch(r'[+-][0-9]+', word.text):
                raise CheckError(f'{where}: a relative jump ({word.text}): it counts instructions, not lines; '
                                 'jump to a label')
            if word.text and not re.fullmatch(LABEL, word.text):
                raise CheckError(f'{where}: {word.text!r} is no label')
            if not word.text and not word.quoted:
                raise CheckError(f'{where}: an empty jump target must be written ""')
        self.add(instruction, where)
        if expected is not None:
            if name not in SETS_VARIABLE:
                raise CheckError(f'{where}: a result stated on a line that sets no variable')
            self.add(Result(where, texts[0], expected), where)

    def finish(self, section):
        """Every jump names a label of its section, or "" for the next line."""
        for item in section.items:
            targets = item.jumps() if isinstance(item, Instruction) else \
                [Word(item.target, False)] if isinstance(item, Probe) and item.target else []
            for word in targets:
                if word.text and word.text not in section.labels:
                    raise CheckError(f'{item.where}: a jump to {word.text}, which the '
                                     f'{section.kind.lower()} does not have')

    # ---- The structured-control constructs

    def new_label(self):
        self.internal += 1
        return f'_logic_{self.internal}'

    def place(self, label, where):
        self.label(label, where)

    def jump(self, target, where):
        self.add(Instruction(where, 'goto', [Word(target, False)]), where)

    def test(self, words, true, false, where):
        """A test's jump: to TRUE when it holds, to FALSE when not ("" for
        both: go on after it)."""
        texts = [word.text for word in words]
        if len(words) == 1 and texts[0] == '${Errors}' and not words[0].quoted:
            self.add(Instruction(where, 'iferrors', [Word(true, True), Word(false, True)]), where)
            return
        if len(words) != 3 or words[1].quoted:
            raise CheckError(f'{where}: a test is A OPERATOR B or ${{Errors}}: {" ".join(texts)!r}')
        operator = '_' + texts[1]
        if operator not in self.macros:
            raise CheckError(f'{where}: the operator {texts[1]} is unknown (no macro {operator})')
        self.insert(operator, [texts[0], texts[2], true, false], where)

    def construct(self, name, arguments, line, expected):
        where = line.where
        if not self.logiclib or name not in LogicLib.CONSTRUCTS:
            raise CheckError(f'{where}: ${{{name}}} is no construct this check knows')
        if expected is not None:
            raise CheckError(f'{where}: a result stated on a line that sets no variable')
        if self.section is None:
            raise CheckError(f'{where}: ${{{name}}} outside a section or function')
        openings = {'If', 'Unless', 'IfThen', 'Do', 'DoWhile'}
        bare = {'Else', 'EndIf', 'Do', 'Loop'}
        if name in bare and arguments:
            raise CheckError(f'{where}: ${{{name}}} takes no test')
        if name not in bare and name != 'IfThen' and not arguments:
            raise CheckError(f'{where}: ${{{name}}} needs a test')
        if name in ('If', 'Unless'):
            construct = Construct('if', where, self.new_label(), self.new_label())
            self.constructs.append(construct)
            if name == 'If':
                self.test(arguments, '', construct.next, where)
            else:
                self.test(arguments, construct.next, '', where)
            return
        if name == 'IfThen':
            marks = [index for index, word in enumerate(arguments) if word.text == '${|}' and not word.quoted]
            if len(marks) != 2 or marks[1] != len(arguments) - 1 or marks[1] == marks[0] + 1:
                raise CheckError(f'{where}: ${{IfThen}} A OP B ${{|}} COMMAND ${{|}}')
            skip = self.new_label()
            self.test(arguments[:marks[0]], '', skip, where)
            inner = arguments[marks[0] + 1:marks[1]]
            head = inner[0].text.lower()
            if head.startswith('!') and not inner[0].quoted:
                self.directive(head, inner[1:], line, None)
            else:
                self.statement(inner, Line(where, ''), None)
            self.place(skip, where)
            return
        if name in ('Do', 'DoWhile'):
            construct = Construct('loop', where, self.new_label(), self.new_label())
            self.constructs.append(construct)
            self.place(construct.next, where)
            if name == 'DoWhile':
                self.test(arguments, '', construct.end, where)
            return
        if name not in openings and not self.constructs:
            raise CheckError(f'{where}: ${{{name}}} with no construct open')
        construct = self.constructs[-1]
        if name in ('Loop', 'LoopWhile', 'LoopUntil'):
            if construct.kind != 'loop':
                raise CheckError(f'{where}: ${{{name}}} closes the ${{If}} of {construct.where}')
            if name == 'Loop':
                self.jump(construct.next, where)
            elif name == 'LoopWhile':
                self.test(arguments, construct.next, construct.end, where)
            else:
                self.test(arguments, construct.end, construct.next, where)
            self.place(construct.end, where)
            self.constructs.pop()
            return
        if construct.kind != 'if':
            raise CheckError(f'{where}: ${{{name}}} inside the loop of {construct.where}')
        if construct.after_else and name != 'EndIf':
            raise CheckError(f'{where}: ${{{name}}} after ${{Else}}')
        if name == 'AndIf':
            self.test(arguments, '', construct.next, where)
        elif name == 'OrIf':
            body = self.new_label()
            self.jump(body, where)
            self.place(construct.next, where)
            construct.next = self.new_label()
            self.test(arguments, '', construct.next, where)
            self.place(body, where)
        elif name == 'ElseIf':
            self.jump(construct.end, where)
            self.place(construct.next, where)
            construct.next = self.new_label()
            self.test(arguments, '', construct.next, where)
        elif name == 'Else':
            self.jump(construct.end, where)
            self.place(construct.next, where)
            construct.next, construct.after_else = None, True
        elif name == 'EndIf':
            if construct.next:
                self.place(construct.next, where)
            self.place(construct.end, where)
            self.constructs.pop()
