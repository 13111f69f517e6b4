#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads q5v-update's --json output (the file named, else stdin) and checks it as a strict JSON reader would:
every line one JSON object (no duplicate names, no NaN, no raw control characters), with a
string "event" first. Writes each object back, one a line, with ASCII escapes only, so that
the caller reads the values as this parser understood them. Exits 1 at the first bad line."""
import json
import sys


def refuse_duplicates(pairs):
    names = [name for name, _ in pairs]
    if len(names) != len(set(names)):
        raise ValueError("a name given twice: %r" % names)
    return dict(pairs)


def refuse_constant(name):
    raise ValueError("not JSON: %s" % name)


def main():
    if len(sys.argv) > 1:
        with open(sys.argv[1], "rb") as source:
            data = source.read()
    else:
        data = sys.stdin.buffer.read()
    try:
        text = data.decode("utf-8", errors="strict")
    except UnicodeDecodeError as error:
        print("not UTF-8: %s" % error, file=sys.stderr)
        return 1
    if text and not text.endswith("\n"):
        print("the last line is not ended", file=sys.stderr)
        return 1
    for number, line in enumerate(text.splitlines(), 1):
        try:
            event = json.loads(line, object_pairs_hook=refuse_duplicates, parse_constant=refuse_constant)
        except ValueError as error:
            print("line %d: %s: %r" % (number, error, line), file=sys.stderr)
            return 1
        if not isinstance(event, dict) or not isinstance(event.get("event"), str) or next(iter(event)) != "event":
            print("line %d: not an object that starts with its event: %r" % (number, line), file=sys.stderr)
            return 1
        print(json.dumps(event, ensure_ascii=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
