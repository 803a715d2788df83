#!/usr/bin/env python3
"""check_header_limits.py fails where a header breaks a limit, and only
there: run on fixtures/within (every limit kept) and on fixtures/beyond
(one limit broken by each of its four macros), and without makensis.

  check_header_limits_faults.py --modules DIR --build x86-unicode
"""

import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_header_limits.py")
MACROS = ["TamberloAdd", "TamberloSub", "TamberloMul", "TamberloDiv"]
# What each fixture breaks: (subject, figure) of every FAIL line expected.
EXPECTED_FAILURES = {
    "within": set(),
    "beyond": {
        ("TamberloAdd", "instructions per use"),
        ("TamberloSub", "-V4 lines per use"),
        ("TamberloMul", "FloatOp calls"),
        ("header", "-WX, unused"),
    },
}


def run_checker(arguments, fixture, environment=None):
    command = [sys.executable, CHECKER, "--include", os.path.join(HERE, "fixtures", fixture)]
    command += ["--modules", arguments.modules, "--build", arguments.build, "--macros", *MACROS]
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, encoding="utf-8", env=environment)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--modules", required=True, help="the folder that holds the build's tamberlo.dll")
    parser.add_argument("--build", required=True)
    arguments = parser.parse_args()
    wrong = []
    for fixture, expected in EXPECTED_FAILURES.items():
        done = run_checker(arguments, fixture)
        print(f"--- {fixture}\n{done.stdout}", end="")
        failures = set(re.findall(rf"^FAIL {re.escape(arguments.build)} (.+?): (.+?): ", done.stdout, re.MULTILINE))
        kept = len(re.findall(r"^ok ", done.stdout, re.MULTILINE))
        # The 64-bit build cannot count the FloatOp calls (check_header_limits.py says why).
        uncounted = set(
            re.findall(rf"^note {re.escape(arguments.build)} (.+?): (FloatOp calls): ", done.stdout, re.MULTILINE)
        )
        expected = expected - uncounted
        kept += len(uncounted)
        if failures != expected:
            wrong.append(f"{fixture}: FAIL for {sorted(failures)}, expected for {sorted(expected)}")
        if done.returncode != (1 if expected else 0):
            wrong.append(f"{fixture}: exit status {done.returncode}")
        # Every macro's three figures and the three scenarios are reported.
        if kept + len(failures) != 3 * len(MACROS) + 3:
            wrong.append(f"{fixture}: {kept + len(failures)} figures reported, expected {3 * len(MACROS) + 3}")
    # Without makensis on PATH: a failure that says how to install it.
    done = run_checker(arguments, "within", dict(os.environ, PATH=os.path.join(HERE, "no such folder")))
    print(f"--- without makensis\n{done.stdout}", end="")
    if done.returncode != 1 or "scripts/install-deps.sh" not in done.stdout or not done.stdout.startswith("FAIL"):
        wrong.append("without makensis: no failure naming scripts/install-deps.sh")
    for line in wrong:
        print(f"WRONG: {line}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
