#!/usr/bin/env python3
"""Prints every skipped test of a ctest JUnit report with its reason, which
ctest itself keeps to its log.

    skipped-tests.py <junit.xml>...

The reason is GoogleTest's skip message, or a script's "SKIPPED:" lines, or
else the last line of the test's output."""

import re
import sys
import xml.etree.ElementTree as ET


def reason(output: str) -> str:
    lines = [line.rstrip("\r") for line in output.splitlines()]
    # GoogleTest: "file:line: Skipped", the message, then "[  SKIPPED ] Suite.Test".
    for i, line in enumerate(lines):
        if re.search(r"[:)] Skipped$", line):
            message = []
            for follow in lines[i + 1:]:
                if follow.startswith("[  SKIPPED ]"):
                    break
                message.append(follow.strip())
            return " ".join(m for m in message if m) or "(no message)"
    said = [line.strip() for line in lines if line.startswith("SKIPPED:")]
    if said:
        return " ".join(said)
    rest = [line.strip() for line in lines if line.strip()]
    return rest[-1] if rest else "(no output)"


def main() -> int:
    for path in sys.argv[1:]:
        try:
            cases = ET.parse(path).getroot().iter("testcase")
        except (OSError, ET.ParseError) as e:
            print(f"skipped-tests: cannot read {path}: {e}", file=sys.stderr)
            return 1
        for case in cases:
            if case.find("skipped") is None:
                continue
            out = case.find("system-out")
            print(f"skipped: {case.get('name')}: {reason(out.text if out is not None and out.text else '')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
