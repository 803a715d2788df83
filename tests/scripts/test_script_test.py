#!/usr/bin/env python3
"""The test of the test command, scripts/test.sh, on the presets of fixture/.

Each check runs the script on a fresh copy of fixture/ (TAMBERLO_SOURCE_DIR),
whose presets' tests have known outcomes (fixture/CMakeLists.txt), and
checks what it says and its exit status:

- passing, failing, late and broken at once: exit status 1; each failed test
  named with its preset ("FAILED: failing: fails"), the configure failure of
  broken named, the skipped test named as not run; the closing line
  "tests: 4 passed, 4 failed", and its counts those of ctest's own summaries
  in the presets' logs (less the skipped test, which ctest counts as not
  failed, and one failed for broken);
- late alone on a fresh copy fails (its test needs passing's build), and
  passing with late passes: late's tests waited for passing's build;
- SIGTERM and SIGINT to a run of slow: exit status 130, "interrupted" said,
  the sleeping test ended;
- a configure preset that no workflow preset tests: a failure naming it;
- a preset that does not exist: exit status 2, named.

Then the same checks run on wrong test commands (one that prints a made-up result,
one whose tests ignore what they need, one that exits 0 when interrupted),
and each must fail.

  test_script_test.py PROJECT WORK
"""
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import time

PROJECT = pathlib.Path(sys.argv[1]).resolve()
WORK = pathlib.Path(sys.argv[2]).resolve()
FIXTURE = pathlib.Path(__file__).resolve().parent / "fixture"


def fresh_tree(name):
    tree = WORK / name
    shutil.rmtree(tree, ignore_errors=True)
    shutil.copytree(FIXTURE, tree)
    return tree


def environment(tree):
    return dict(os.environ, TAMBERLO_SOURCE_DIR=str(tree), BUILD_JOBS="2")


def run(script, tree, *presets):
    done = subprocess.run(["bash", str(script), *presets], env=environment(tree), stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=300)
    return done.returncode, done.stdout + done.stderr


def ctest_counts(log):
    """(not failed, failed) from ctest's own summary line in a preset's log."""
    if not log.exists():
        return None
    found = re.findall(r"^\d+% tests passed, (\d+) tests? failed out of (\d+)$", log.read_text(), re.M)
    if len(found) != 1:
        return None
    failed, total = map(int, found[0])
    return total - failed, failed


def check_mixed_run(script):
    tree = fresh_tree("mixed")
    status, output = run(script, tree, "passing", "failing", "late", "broken")
    problems = []
    if status != 1:
        problems.append(f"exit status {status}, not 1")
    for line in ("FAILED: failing: fails", "FAILED: failing: setup_fails", "FAILED: failing: needs_the_setup",
                 "FAILED: broken: configure or build", "not run: failing: skips"):
        if not re.search(rf"^{re.escape(line)}\b", output, re.M):
            problems.append(f"no line {line!r}")
    if re.search(r"^FAILED: (passing|late)", output, re.M):
        problems.append("a test of passing or late named as failed")
    closing = output.rstrip().splitlines()[-1] if output.strip() else ""
    if closing != "tests: 4 passed, 4 failed":
        problems.append(f"closing line {closing!r}, not 'tests: 4 passed, 4 failed'")
    # The closing counts against ctest's own: the three presets' summaries,
    # whose tests not failed include the one skipped, and one failure for
    # broken, which ctest never ran.
    counts = [ctest_counts(tree / "build" / "logs" / f"{preset}.log") for preset in ("passing", "failing", "late")]
    if None in counts:
        problems.append(f"not one ctest summary in each preset's log: {counts}")
    else:
        expected = f"tests: {sum(c[0] for c in counts) - 1} passed, {sum(c[1] for c in counts) + 1} failed"
        if closing != expected:
            problems.append(f"closing line {closing!r}, ctest's summaries say {expected!r}")
    return problems


def check_needs(script):
    problems = []
    status, output = run(script, fresh_tree("late-alone"), "late")
    if status != 1 or "FAILED: late: after_the_build_of_passing" not in output:
        problems.append(f"late alone did not fail (exit status {status}): the fixture shows nothing")
    status, output = run(script, fresh_tree("late-after-passing"), "late", "passing")
    if status != 0 or not output.rstrip().endswith("tests: 3 passed, 0 failed"):
        problems.append(f"late with passing: exit status {status}, output ending {output[-300:]!r}")
    return problems


def ended(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().split(") ")[1][0] in "ZX"
    except (FileNotFoundError, IndexError):
        return True


def check_interrupt(script, signal_number):
    tree = fresh_tree(f"interrupted-{signal_number}")
    pid_file = tree / "build" / "slow" / "slow.pid"
    # The signals a shell ignores for a command it starts in the background
    # would be ignored by test.sh too: the child gets them at their default.
    process = subprocess.Popen(["bash", str(script), "slow"], env=environment(tree), stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    deadline = time.monotonic() + 120
    while not (pid_file.exists() and pid_file.read_text().strip()) and time.monotonic() < deadline:
        time.sleep(0.1)
    if not pid_file.exists():
        process.kill()
        return [f"the slow test never started: {process.communicate()[0]!r}"]
    sleeper = int(pid_file.read_text())
    process.send_signal(signal_number)
    try:
        output = process.communicate(timeout=60)[0]
    except subprocess.TimeoutExpired:
        process.kill()
        return [f"signal {signal_number}: the run did not end"]
    problems = []
    if process.returncode != 130:
        problems.append(f"signal {signal_number}: exit status {process.returncode}, not 130")
    if "interrupted" not in output:
        problems.append(f"signal {signal_number}: the run did not say it was interrupted: {output!r}")
    time.sleep(0.5)
    if not ended(sleeper):
        os.kill(sleeper, signal.SIGKILL)
        problems.append(f"signal {signal_number}: the test's process {sleeper} still runs")
    return problems


def check_untested_preset(script):
    tree = fresh_tree("untested")
    presets = json.loads((tree / "CMakePresets.json").read_text())
    presets["configurePresets"].append({"name": "untested", "inherits": "base"})
    (tree / "CMakePresets.json").write_text(json.dumps(presets))
    status, output = run(script, tree, "passing")
    if status == 0 or "no workflow preset runs the tests of the configure preset untested" not in " ".join(output.split()):
        return [f"a configure preset without a workflow preset: exit status {status}, output {output!r}"]
    return []


def check_unknown_preset(script):
    status, output = run(script, fresh_tree("unknown"), "passing", "no-such-preset")
    if status != 2 or "no-such-preset" not in output:
        return [f"an unknown preset: exit status {status}, output {output!r}"]
    return []


CHECKS = {
    "mixed run": check_mixed_run,
    "needs": check_needs,
    "SIGTERM": lambda script: check_interrupt(script, signal.SIGTERM),
    "SIGINT": lambda script: check_interrupt(script, signal.SIGINT),
    "untested preset": check_untested_preset,
    "unknown preset": check_unknown_preset,
}


def wrong_script(name, replace):
    """A copy of the test command (with what it uses) with one change."""
    folder = WORK / "wrong" / name
    shutil.rmtree(folder, ignore_errors=True)
    for part in ("scripts/common.sh", "scripts/test_results.py", "scripts/install-deps.sh", "cmake/presets.cmake"):
        (folder / part).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(PROJECT / part, folder / part)
    text = (PROJECT / "scripts" / "test.sh").read_text()
    changed = replace(text)
    if changed == text:
        sys.exit(f"test_script_test.py: the wrong script {name} is not wrong: the text to change is gone")
    (folder / "scripts" / "test.sh").write_text(changed)
    return folder / "scripts" / "test.sh"


WRONG_SCRIPTS = {
    "prints a made-up result": ("mixed run", lambda text: "#!/usr/bin/env bash\necho 'tests: 4 passed, 4 failed'\nexit 1\n"),
    "starts tests before the builds they need": ("needs", lambda text: text.replace("continue 2", ":")),
    "exits 0 when interrupted": ("SIGTERM", lambda text: text.replace("exit 130", "exit 0")),
}


def main():
    failed = False
    for name, check in CHECKS.items():
        problems = check(PROJECT / "scripts" / "test.sh")
        print(f"{name}: {'FAILED' if problems else 'passed'}")
        for problem in problems:
            print(f"  {problem}")
        failed |= bool(problems)
    for name, (check_name, replace) in WRONG_SCRIPTS.items():
        problems = CHECKS[check_name](wrong_script(name, replace))
        print(f"the check {check_name} on a test command that {name}: "
              f"{'fails, as it must' if problems else 'PASSES: it cannot tell'}")
        failed |= not problems
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
