#!/usr/bin/env python3
"""The end of scripts/test.sh: the results of a run's presets, from ctest's.

Reads on standard input one line for each preset run, "PRESET BUILD TEST":
the exit status of its configure and build steps and of its ctest ("-" if
its tests did not run); ctest wrote its results to LOGS/PRESET.xml (JUnit),
and the whole output is in LOGS/PRESET.log. Prints each failed test as
"FAILED: PRESET: TEST", each one ctest skipped or found disabled as
"not run: PRESET: TEST (why)", and last "tests: N passed, M failed". A test
fails as ctest counts it: a failed one and one not run, but for the skipped
(a SKIP_ status) and the disabled, which are named and not counted (ctest's
own summary counts the skipped among those that passed). A preset that failed to configure or build
(the end of its log shown), or whose ctest failed with no failed test, counts
as one failed test. Exits with 1 if a test failed.

  test_results.py LOGS <STATUSES
"""
import pathlib
import sys
import xml.etree.ElementTree as ElementTree


def main():
    logs = pathlib.Path(sys.argv[1])
    passed = failed = 0
    for line in sys.stdin:
        preset, build, test = line.split()
        if build != "0":
            print(f"FAILED: {preset}: configure or build (exit status {build}); the end of {logs / preset}.log:")
            tail = (logs / f"{preset}.log").read_text(errors="replace").splitlines()[-20:]
            print("".join(f"    {text}\n" for text in tail), end="")
            failed += 1
            continue
        results = logs / f"{preset}.xml"
        preset_failed = 0
        if results.exists():
            for case in ElementTree.parse(results).getroot().iter("testcase"):
                status, name = case.get("status"), case.get("name")
                skipped = case.find("skipped")
                reason = skipped.get("message", "") if skipped is not None else ""
                if status == "run":
                    passed += 1
                elif status == "disabled" or reason.startswith("SKIP_"):
                    print(f"not run: {preset}: {name} ({reason or status})")
                else:
                    print(f"FAILED: {preset}: {name}" + (f" ({reason})" if reason else ""))
                    preset_failed += 1
        if test != "0" and preset_failed == 0:
            print(f"FAILED: {preset}: ctest (exit status {test}) with no test failed; see {logs / preset}.log")
            preset_failed = 1
        failed += preset_failed
    print(f"tests: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
