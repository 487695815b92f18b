#!/usr/bin/env python3
"""Tables the JUnit files of repeated ctest runs (bench/application/load_runs.sh).

  load_runs.py [--rows N] RUN.xml...   per test: runs, passed, failed and the first message of each
                                       failure, as a Markdown table; with more than N tests only the
                                       tests that failed get a row; skipped and disabled tests are
                                       only counted
"""

import argparse
import re
import sys
import xml.etree.ElementTree as ElementTree

# Lines that say why a test failed: the scripts' "FAIL:", GoogleTest's "file:line: Failure" (the
# message is on the next line), a sanitizer's report, a Qt test's FAIL!.
REASON = re.compile(r"FAIL[:!]|: Failure$|ERROR: AddressSanitizer|runtime error:|ThreadSanitizer|"
                    r"Assertion .* failed|terminate called")


def first_message(case):
    output = case.findtext("system-out") or ""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if REASON.search(line):
            text = line.strip()
            if text.endswith(": Failure") and i + 1 < len(lines):
                text += " " + lines[i + 1].strip()
            return text[:200]
    failure = case.find("failure")
    reason = failure.get("message") if failure is not None else None
    return reason or case.get("status") or "failed"


def outcome(case):
    """'passed', 'skipped' (disabled, or skipped by the test itself) or 'failed'."""
    status = case.get("status")
    if status in ("disabled", "notrun") or case.find("skipped") is not None:
        return "skipped"
    return "failed" if case.find("failure") is not None or status not in (None, "run") else "passed"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rows", type=int, default=30)
    parser.add_argument("runs", nargs="+")
    options = parser.parse_args()
    tests = {}  # name: [runs, passed, [failure messages]]
    skipped = set()
    for path in options.runs:
        try:
            cases = ElementTree.parse(path).getroot().iter("testcase")
        except (OSError, ElementTree.ParseError) as error:
            print("no results in %s: %s" % (path, error), file=sys.stderr)
            continue
        for case in cases:
            verdict = outcome(case)
            if verdict == "skipped":
                skipped.add(case.get("name"))
                continue
            row = tests.setdefault(case.get("name"), [0, 0, []])
            row[0] += 1
            if verdict == "failed":
                row[2].append(first_message(case))
            else:
                row[1] += 1
    if not tests:
        print("no test ran")
        return 1
    failing = sorted(name for name, row in tests.items() if row[2])
    print("%d tests, %d runs in all, %d passed, %d failed; %d tests failed at least once; %d skipped or disabled" %
          (len(tests), sum(row[0] for row in tests.values()), sum(row[1] for row in tests.values()),
           sum(len(row[2]) for row in tests.values()), len(failing), len(skipped - set(tests))))
    shown = sorted(tests) if len(tests) <= options.rows else failing
    if shown:
        print()
        print("| test | runs | passed | failed | first message of each failure |")
        print("|---|---|---|---|---|")
        for name in shown:
            runs, passed, messages = tests[name]
            text = "; ".join("`%s`" % message.replace("|", "\\|").replace("`", "'") for message in messages)
            print("| %s | %d | %d | %d | %s |" % (name, runs, passed, len(messages), text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
