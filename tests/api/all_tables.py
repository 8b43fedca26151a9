#!/usr/bin/env python3
"""Every table of a generated company read whole through pyodbc.

Generates a company, writes a private ODBC configuration naming the built
driver, and runs SELECT * on each table the catalog lists, fetching every
row: no table may fail, and every table with data must return rows. The
numbered output files (REMITTANCE, UPDATE_LEDGER, VAT_SUMMARY, VAT_RETURN)
are read with the default report number 0, the first free number, so they
read as empty: pyodbc has no way to set the driver's statement options. Long
texts, which pyodbc reads in pieces, must arrive whole.

Usage: all_tables.py --driver LIB --mkcompany TOOL --tmp DIR
Exits 77 (skipped) when pyodbc is not installed.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys

SKIP = 77
REPORT_TABLES = {"REMITTANCE", "UPDATE_LEDGER", "VAT_SUMMARY", "VAT_RETURN"}


def memo_text(data_dir, first):
    """The text whose first record is `first` in the contact notes file."""
    with open(os.path.join(data_dir, "CONTMEMO.DTA"), "rb") as f:
        f.seek((first - 1) * 4)
        (length,) = struct.unpack("<I", f.read(4))
        return f.read((length + 3) // 4 * 4)[:length].decode("latin-1")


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
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--mkcompany", required=True)
    parser.add_argument("--tmp", required=True)
    args = parser.parse_args()

    base = os.path.join(args.tmp, "pyodbc-all-tables-%d" % os.getpid())
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    try:
        data = os.path.join(base, "company")
        key = os.path.join(base, "company.key")
        subprocess.run([args.mkcompany, data, "--key-file", key, "--admin-password", "Secret1"],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(base, "TARN.INI"), "w") as f:
            f.write("[QDX3]\nKeyFile=%s\n" % key)
        with open(os.path.join(base, "odbcinst.ini"), "w") as f:
            f.write("[Vantor]\nDriver = %s\nSetup = %s\n" % (args.driver, args.driver))
        with open(os.path.join(base, "odbc.ini"), "w") as f:
            f.write("[PyAll]\nDriver = Vantor\nDataPathname = %s\n" % data)
        # The driver manager reads these when it is first used.
        os.environ["ODBCSYSINI"] = base
        os.environ["ODBCINI"] = os.path.join(base, "odbc.ini")
        try:
            import pyodbc
        except ImportError:
            print("pyodbc is not installed")
            return SKIP

        failures = []
        conn = pyodbc.connect("DSN=PyAll;UID=OVERSEE;PWD=Secret1", autocommit=True)
        # Texts are 8-bit. Read as such: for an ODBC 2.x driver, unixODBC
        # 2.3.11 turns a wide-character SQLGetData into an 8-bit one and then
        # writes one wide character past the application's buffer when the
        # text fills it, which pyodbc's exactly sized buffers for long texts
        # always do.
        conn.setdecoding(pyodbc.SQL_CHAR, encoding="latin-1")
        conn.setdecoding(pyodbc.SQL_WCHAR, encoding="latin-1")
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
            want_rows = table not in REPORT_TABLES
            if bool(rows) != want_rows:
                failures.append("%s: %d rows" % (table, len(rows)))
            print("%-24s %6d rows, %3d columns" % (table, len(rows), len(cur.description)))

        cur.execute("SELECT DETAILS FROM SALES_CONTACT")
        got = sorted(r[0] for r in cur.fetchall())
        want = sorted(expected_notes(data))
        if got != want:
            failures.append("contact notes differ from the memo file")
        if max(len(t) for t in got) < 1000:
            failures.append("no long note came through")
        conn.close()

        for f in failures:
            print("FAILED:", f)
        return 1 if failures else 0
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
