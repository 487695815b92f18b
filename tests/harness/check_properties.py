#!/usr/bin/env python3
"""Checks what CTest holds for the tests of a build: every discovered GoogleTest test carries all
the labels, the time-out and the whole environment its program was given, and the label
selections list the tests they should."""
import argparse
import json
import pathlib
import re
import subprocess
import sys

TEST_MACRO = re.compile(r"^\s*TEST(?:_F)?\(\s*(\w+)\s*,\s*(\w+)\s*\)", re.M)

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def ctest(args, build):
    return subprocess.run([options.ctest, *args], cwd=build, check=True, capture_output=True,
                          text=True).stdout


def listed(args, build):
    """The names `ctest -N args` lists (a disabled test is listed with " (Disabled)" after it)."""
    return set(re.findall(r"^\s*Test\s+#\d+: (.+?)(?:\s+\(Disabled\))?\s*$", ctest(["-N", *args], build), re.M))


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


parser = argparse.ArgumentParser()
parser.add_argument("--ctest", required=True)
parser.add_argument("--build", required=True)
parser.add_argument("--source", required=True)
options = parser.parse_args()
source = pathlib.Path(options.source)

tests = {t["name"]: properties(t) for t in json.loads(ctest(["--show-only=json-v1"], options.build))["tests"]}
# gtest_discover_tests gives each test it finds a skip expression; checks added by hand have none.
discovered = {name: p for name, p in tests.items() if "SKIP_REGULAR_EXPRESSION" in p}
if len(discovered) < 10:
    fail(f"only {len(discovered)} discovered tests: was the build finished?")

# The harness program: two labels, its own time-out, its whole environment.
own = discovered.get("HarnessEnvironment.EveryVariableOfTheProgramArrives")
if own is None:
    fail("the harness test was not discovered")
else:
    if sorted(own.get("LABELS", [])) != ["harness", "harness.environment"]:
        fail(f"harness test labels {own.get('LABELS')}")
    if own.get("TIMEOUT") != 77:
        fail(f"harness test time-out {own.get('TIMEOUT')}")
    for variable in ("OSTRIVANE_HARNESS_FIRST=one", "OSTRIVANE_HARNESS_SECOND=two words"):
        if variable not in own.get("ENVIRONMENT", []):
            fail(f"harness test environment lacks {variable}: {own.get('ENVIRONMENT')}")

# Every discovered test: at least one label, a time-out, and the sanitizer options.
for name, p in sorted(discovered.items()):
    environment = p.get("ENVIRONMENT", [])
    missing = [key for key in ("LSAN_OPTIONS=suppressions=", "TSAN_OPTIONS=", "ASAN_OPTIONS=")
               if not any(v.startswith(key) for v in environment)]
    if not p.get("LABELS") or "TIMEOUT" not in p or missing:
        fail(f"{name}: labels {p.get('LABELS')}, time-out {p.get('TIMEOUT')}, missing {missing}")

# Each label selects exactly the tests that carry it, several labels per test included.
for label in sorted({label for p in tests.values() for label in p.get("LABELS", [])}):
    expected = {name for name, p in tests.items() if label in p.get("LABELS", [])}
    selected = listed(["-L", "^" + re.escape(label) + "$"], options.build)
    if selected != expected:
        fail(f"-L {label} lists {len(selected)} tests, {len(expected)} carry the label")

# The tests that start a private nginx are integration tests.
integration = listed(["-L", "integration"], options.build)
nginx_tests = set()
for path in (source / "tests").rglob("*.cpp"):
    if "support" in path.parts:
        continue
    text = path.read_text(errors="replace")
    if "NginxRtmpServer" in text:
        nginx_tests |= {f"{suite}.{name}" for suite, name in TEST_MACRO.findall(text)}
if not nginx_tests:
    fail("no test that starts nginx was found in tests/")
# A disabled test never runs in CI (it is run by hand), so it needs no label.
nginx_tests = {name for name in nginx_tests if ".DISABLED_" not in name}
for name in sorted(nginx_tests - integration):
    fail(f"{name} starts nginx but `ctest -L integration` does not list it")
print(f"{len(discovered)} discovered tests, {len(nginx_tests)} nginx tests among "
      f"{len(integration)} integration tests")

sys.exit(1 if failures else 0)
