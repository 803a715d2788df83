#!/usr/bin/env python3
"""check_header_limits.py fails where a header breaks a limit, and only
there: run on fixtures/within (every limit kept), on fixtures/beyond (one
limit broken by each of its four macros), for a macro fixtures/within does
not define, and without makensis.

  check_header_limits_faults.py --modules DIR --build x86-unicode
"""

import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_header_limits.py")
ARITHMETIC = ["TamberloAdd", "TamberloSub", "TamberloMul", "TamberloDiv"]
# Each run: the fixture, the macros checked, and what it breaks: (subject,
# figure) of every FAIL line expected.
RUNS = (
    ("within", ARITHMETIC, set()),
    (
        "beyond",
        ARITHMETIC,
        {
            ("TamberloAdd", "instructions per use"),
            ("TamberloSub", "-V4 lines per use"),
            ("TamberloMul", "FloatOp calls"),
            ("header", "-WX, unused"),
        },
    ),
    ("within", ["TamberloTrunc"], {("TamberloTrunc", "defined")}),
)


def run_checker(arguments, fixture, macros, environment=None):
    command = [sys.executable, CHECKER, "--include", os.path.join(HERE, "fixtures", fixture)]
    command += ["--modules", arguments.modules, "--build", arguments.build, "--macros", *macros]
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, encoding="utf-8", env=environment)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--modules", required=True, help="the folder that holds the build's tamberlo.dll")
    parser.add_argument("--build", required=True)
    arguments = parser.parse_args()
    wrong = []
    for fixture, macros, expected in RUNS:
        done = run_checker(arguments, fixture, macros)
        name = f"{fixture} {' '.join(macros)}"
        print(f"--- {name}\n{done.stdout}", end="")
        failures = set(re.findall(rf"^FAIL {re.escape(arguments.build)} (.+?): (.+?): ", done.stdout, re.MULTILINE))
        kept = len(re.findall(r"^ok ", done.stdout, re.MULTILINE))
        # The 64-bit build cannot count the FloatOp calls (check_header_limits.py says why).
        uncounted = set(
            re.findall(rf"^note {re.escape(arguments.build)} (.+?): (FloatOp calls): ", done.stdout, re.MULTILINE)
        )
        expected = expected - uncounted
        if failures != expected:
            wrong.append(f"{name}: FAIL for {sorted(failures)}, expected for {sorted(expected)}")
        if done.returncode != (1 if expected else 0):
            wrong.append(f"{name}: exit status {done.returncode}")
        # A defined macro's three figures, an undefined one's one, the three scenarios.
        defined = [macro for macro in macros if (macro, "defined") not in expected]
        reported = kept + len(failures) + len(uncounted)
        if reported != 3 * len(defined) + (len(macros) - len(defined)) + 3:
            wrong.append(f"{name}: {reported} figures reported")
    # Without makensis on PATH: a failure that says how to install it.
    done = run_checker(arguments, "within", ARITHMETIC, dict(os.environ, PATH=os.path.join(HERE, "no such folder")))
    print(f"--- without makensis\n{done.stdout}", end="")
    if done.returncode != 1 or "scripts/install-deps.sh" not in done.stdout or not done.stdout.startswith("FAIL"):
        wrong.append("without makensis: no failure naming scripts/install-deps.sh")
    for line in wrong:
        print(f"WRONG: {line}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
