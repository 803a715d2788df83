"""The command line the host checkers share: their options, then "--", then
the host's command, every argument as given, never split again (so a path
with blanks is one argument, and "scripts/wine-run PATH/floatop.exe" two)."""
import argparse


def parse(parser: argparse.ArgumentParser, argv: list) -> tuple:
    """The options parsed from the arguments before "--", and the host's command after it."""
    if '--' not in argv or argv.index('--') == len(argv) - 1:
        parser.error('the host command goes after "--"')
    at = argv.index('--')
    return parser.parse_args(argv[:at]), argv[at + 1:]
