#!/usr/bin/python3
"""Fails when a source file includes a header of a higher layer.

Each folder is one layer and may include only its own headers and those of
the layers below it. The order, lowest first, is LAYERS. The includes that
still run upward are listed in KNOWN_UPWARD with the reason they remain: a
new upward include fails, and so does an entry of the list that no longer
exists (the list only shrinks).

    tests/check_layers.py [ROOT]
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
    # The statement handle is defined in driver/ and every layer works on it.
    ("connect/connect.h", "driver/handles.h"),
    ("connect/driver_connect.h", "driver/handles.h"),
    ("connect/logon.h", "driver/handles.h"),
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
    ("schema/catalog.h", "driver/handles.h"),
    ("schema/dictionary.h", "driver/handles.h"),
    ("schema/keys.h", "driver/handles.h"),
    ("schema/result_builder.h", "driver/handles.h"),
    ("sql/compiler.h", "driver/handles.h"),
    ("store/fileset.cpp", "driver/handles.h"),
    # Closing a statement's cursor and its state reset live in driver/.
    ("exec/execute.cpp", "driver/statement.h"),
    ("exec/need_data.cpp", "driver/statement.h"),
    ("schema/result_builder.cpp", "driver/statement.h"),
    ("sql/prepare.cpp", "driver/statement.h"),
    # The user's access rights are read at logon and checked by the resolver.
    ("sql/resolve.cpp", "connect/logon.h"),
    # The driver module's own path names the default key file.
    ("connect/internal_connect.cpp", "driver/module.h"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.M)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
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
                        if edge not in KNOWN_UPWARD:
                            new.append(edge)
    gone = sorted(KNOWN_UPWARD - found)
    for rel, header in sorted(new):
        print(f"{rel}: includes {header}, a header of a higher layer")
    for rel, header in gone:
        print(f"{rel} no longer includes {header}: remove it from KNOWN_UPWARD")
    if new or gone:
        return 1
    print(f"layers hold: {len(found)} known upward includes remain")
    return 0


if __name__ == "__main__":
    sys.exit(main())
