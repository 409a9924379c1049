#!/usr/bin/env python3
"""Lists the tests ctest skipped and why (what `make test` prints last).

    tools/skipped-tests.py RESULTS.xml

RESULTS.xml is ctest's JUnit report (ctest --output-junit). A test is
skipped when its output matches its skip expression (GoogleTest's
GTEST_SKIP) or it ends with its skip exit code. Its reason is the message
GTEST_SKIP gave (its first line), else the last line the test printed, else what ctest
recorded. Tests that skip for one reason are listed together under it.
Prints nothing when no test was skipped; exits 0 unless the report cannot
be read.
"""
import re
import sys
import xml.etree.ElementTree as ET

# GoogleTest prints "FILE:LINE: Skipped", the message, then "[  SKIPPED ] NAME".
GTEST_SKIP = re.compile(r"^\S+:\d+: Skipped$")
GTEST_END = re.compile(r"^\[  SKIPPED \]")


def reason(output, recorded):
    lines = [line.strip() for line in output.splitlines()]
    for i, line in enumerate(lines):
        if GTEST_SKIP.match(line):
            # The message's first line; what the test prints after it is
            # its own output.
            for later in lines[i + 1:]:
                if GTEST_END.match(later):
                    break
                if later:
                    return later
    printed = [line for line in lines if line and not GTEST_END.match(line)]
    if printed:
        return printed[-1]
    return recorded or "no reason given"


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: skipped-tests.py RESULTS.xml\n")
        return 2
    try:
        cases = ET.parse(argv[1]).getroot().iter("testcase")
    except (OSError, ET.ParseError) as error:
        sys.stderr.write("skipped-tests: cannot read %s: %s\n" % (argv[1], error))
        return 2
    by_reason = {}
    for case in cases:
        skipped = case.find("skipped")
        if skipped is None:
            continue
        out = case.findtext("system-out") or ""
        why = reason(out, skipped.get("message", ""))
        by_reason.setdefault(why, []).append(case.get("name"))
    count = sum(len(names) for names in by_reason.values())
    if not count:
        return 0
    print("\n%d test%s skipped:" % (count, "" if count == 1 else "s"))
    for why in sorted(by_reason):
        print("  %s" % why)
        for name in sorted(by_reason[why]):
            print("    %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
