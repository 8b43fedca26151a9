#!/usr/bin/env python3
"""Every table of a generated company read whole through pyodbc.

Run by run_client.sh, which generates the company and sets up the data
source. Runs SELECT * on each table the catalog lists, fetching every row: no
table may fail, and every table with data must return rows. The numbered
output files (REMITTANCE, UPDATE_LEDGER, VAT_SUMMARY, VAT_RETURN) are read
with the default report number 0, the first free number, so they read as
empty: pyodbc has no way to set the driver's statement options. Long texts,
which pyodbc reads in pieces, must arrive whole: the notes of the customers'
calls are compared with their memo file.
"""

import os
import struct
import sys

try:
    import pyodbc
except ImportError:
    print("pyodbc is not installed")
    sys.exit(77)

REPORT_TABLES = {"REMITTANCE", "UPDATE_LEDGER", "VAT_SUMMARY", "VAT_RETURN"}


def memo_text(data_dir, first):
    """The text whose first record is `first` in the contact notes file."""
    with open(os.path.join(data_dir, "CONTMEMO.DTA"), "rb") as f:
        f.seek((first - 1) * 4)
        (length,) = struct.unpack("<I", f.read(4))
        return f.read((length + 3) // 4 * 4)[:length].decode("cp1252")


def expected_notes(data_dir):
    """Notes of the customer contacts, read at byte level."""
    notes = []
    with open(os.path.join(data_dir, "CONTACT.DTA"), "rb") as f:
        while True:
            rec = f.read(127)
            if len(rec) < 127:
                break
            if rec[0] == ord("S"):
                continue
            (first,) = struct.unpack_from("<I", rec, 109)
            notes.append(memo_text(data_dir, first) if first else "")
    return notes


def main():
    data = os.environ["VANTOR_DATA"]
    conn = pyodbc.connect("DSN=%s;UID=%s;PWD=%s" % (os.environ["VANTOR_DSN"],
                                                    os.environ["VANTOR_UID"],
                                                    os.environ["VANTOR_PWD"]), autocommit=True)
    # The application's texts are Windows-1252, read as 8-bit text.
    conn.setdecoding(pyodbc.SQL_CHAR, encoding="cp1252")
    conn.setdecoding(pyodbc.SQL_WCHAR, encoding="cp1252")
    failures = []
    cur = conn.cursor()
    tables = [t.table_name for t in cur.tables()]
    if len(tables) != 61:
        failures.append("the catalog lists %d tables, not 61" % len(tables))
    for table in tables:
        try:
            cur.execute("SELECT * FROM " + table)
            rows = cur.fetchall()
        except pyodbc.Error as e:
            failures.append("%s: %s" % (table, e))
            continue
        if bool(rows) != (table not in REPORT_TABLES):
            failures.append("%s: %d rows" % (table, len(rows)))
        print("%-24s %6d rows, %3d columns" % (table, len(rows), len(cur.description)))

    cur.execute("SELECT DETAILS FROM SALES_CONTACT")
    got = sorted(r[0] for r in cur.fetchall())
    if got != sorted(expected_notes(data)):
        failures.append("contact notes differ from the memo file")
    if max(len(t) for t in got) < 1000:
        failures.append("no long note came through")
    conn.close()

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
