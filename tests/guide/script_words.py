"""The words of one script line, and the error every part of the check raises."""
import re
from dataclasses import dataclass

# $0-$9 and $R0-$R9; the scratch variable the structured-control header
# declares is one more, known once it is declared.
VARIABLE = r'\$(?:R?[0-9](?![0-9])|_LOGICLIB_TEMP\b)'
SCRATCH = '$_LOGICLIB_TEMP'


class CheckError(Exception):
    """A script or document that cannot be read, or a result that differs."""


@dataclass(frozen=True)
class Word:
    text: str
    quoted: bool  # written in double quotes or backticks


def split_words(text, where):
    """A script line's words: blanks separate them, double quotes or backticks
    group them (each may hold the other), and a ';' outside quotes starts the
    comment. Returns (words, the comment or None)."""
    words, at = [], 0
    while at < len(text):
        character = text[at]
        if character in ' \t':
            at += 1
        elif character == ';':
            return words, text[at + 1:].strip()
        elif character in '"`':
            end = text.find(character, at + 1)
            if end < 0:
                raise CheckError(f'{where}: a quote that does not end')
            words.append(Word(text[at + 1:end], True))
            at = end + 1
            if at < len(text) and text[at] not in ' \t;':
                raise CheckError(f'{where}: a quoted text followed by more without a blank')
        elif character == "'":
            raise CheckError(f'{where}: single quotes are not what a script may rely on here')
        else:
            end = at
            while end < len(text) and text[end] not in ' \t;"`':
                end += 1
            words.append(Word(text[at:end], False))
            at = end
    return words, None


def is_variable(text):
    return re.fullmatch(VARIABLE, text) is not None


def split_comment(text):
    """(the line before its comment, the comment or None): a ';' outside
    quotes starts the comment, which no define expansion reaches."""
    quote = None
    for at, character in enumerate(text):
        if quote:
            if character == quote:
                quote = None
        elif character in '"`':
            quote = character
        elif character == ';':
            return text[:at], text[at + 1:].strip()
    return text, None
