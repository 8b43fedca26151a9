#!/usr/bin/python3
"""Fails when a source file includes a header of a higher layer.

Each folder is one layer and may include only its own headers and those of
the layers below it. The order, lowest first, is LAYERS. The includes that
still run upward are listed in KNOWN_UPWARD with the reason they remain: a
new upward include fails, and so does an entry of the list that no longer
exists (the list only shrinks).

    tests/check_layers.py [ROOT]
    tests/check_layers.py --self-test
"""

import os
import re
import sys

LAYERS = [
    "platform",   # the operating system's stand-ins: files, clock, code pages, profiles
    "resources",  # the set-up dialogs' built-in texts
    "base",       # errors, trace, ODBC type table, returning strings
    "store",      # data and index files, locks, record reads
    "value",      # value bytes and every conversion between them and client types
    "schema",     # the dictionary, catalog result sets
    "decode",     # a record into column values
    "sql",        # tokenizer, parser, resolver, planner
    "exec",       # scans, evaluation, sort, result files, fetch
    "connect",    # connection strings, logon, data source setup
    "driver",     # handles, statements, the exported entry points
]

# (file, included header): includes that still run upward, each with why.
KNOWN_UPWARD = {
    # The statement handle is defined in driver/; the decoder and the
    # executor still work on it.
    ("decode/context.h", "driver/handles.h"),
    ("decode/decode.h", "driver/handles.h"),
    ("decode/table.h", "driver/handles.h"),
    ("exec/aggregate.h", "driver/handles.h"),
    ("exec/describe.h", "driver/handles.h"),
    ("exec/evaluate.h", "driver/handles.h"),
    ("exec/execute.h", "driver/handles.h"),
    ("exec/fetch.h", "driver/handles.h"),
    ("exec/progress.cpp", "driver/handles.h"),
    ("exec/progress.h", "driver/handles.h"),
    ("exec/result_set.cpp", "driver/handles.h"),
    ("exec/scan.h", "driver/handles.h"),
    # Closing a statement's cursor and its state reset live in driver/; the
    # executor closes it and prepares the text again (data at execution).
    ("exec/execute.cpp", "driver/statement.h"),
    ("exec/need_data.cpp", "driver/statement.h"),
    # The driver module's own path names the default key file.
    ("connect/internal_connect.cpp", "driver/module.h"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.M)


def scan(root, known):
    """The upward includes under root: (found, new ones, known ones gone)."""
    rank = {name: i for i, name in enumerate(LAYERS)}
    found = set()
    new = []
    for layer in LAYERS:
        for dirpath, _, names in os.walk(os.path.join(root, layer)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    target = m.group(1)
                    if target in rank and rank[target] > rank[layer]:
                        edge = (rel, f"{target}/{m.group(2)}")
                        found.add(edge)
                        if edge not in known:
                            new.append(edge)
    return found, sorted(new), sorted(known - found)


def self_test():
    """The check itself: an include that runs upward is found, one that runs
    downward or stays in its layer is not, and a known one that is gone is
    reported."""
    import tempfile
    files = {
        "store/up.cpp": '#include "driver/handles.h"\n#include "base/errors.h"\n',
        "sql/down.h": '#include "schema/tabledef.h"\n#include "sql/compiled.h"\n',
        "exec/known.cpp": '#include "driver/statement.h"\n',
    }
    known = {("exec/known.cpp", "driver/statement.h"), ("schema/gone.h", "driver/handles.h")}
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(text)
        found, new, gone = scan(root, known)
    ok = (new == [("store/up.cpp", "driver/handles.h")] and
          gone == [("schema/gone.h", "driver/handles.h")] and
          ("exec/known.cpp", "driver/statement.h") in found)
    print("self-test " + ("passes" if ok else f"fails: new={new} gone={gone}"))
    return 0 if ok else 1


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found, new, gone = scan(root, KNOWN_UPWARD)
    for rel, header in new:
        print(f"{rel}: includes {header}, a header of a higher layer")
    for rel, header in gone:
        print(f"{rel} no longer includes {header}: remove it from KNOWN_UPWARD")
    if new or gone:
        return 1
    print(f"layers hold: {len(found)} known upward includes remain")
    return 0


if __name__ == "__main__":
    sys.exit(main())
