#!/usr/bin/python3
"""Performance harness: the driver against the SQLite ODBC driver, and against
the speed at which the machine reads the company's files.

Run by hand (not by CI) from the repository root after a build:

    bench/bench.py                 # everything, scale 100, 5 repetitions
    bench/bench.py --repeat 9      # more repetitions on a busy machine
    bench/bench.py --only count_sum,order_all
    bench/bench.py --scale 10 --limit 20        # a quick run on a small company

What it does:
  1. Generates a company with the project's generator (vantor-mkcompany
     --scale N) under build/bench/, once per scale.
  2. Exports every table the generator filled into an SQLite database through
     the driver itself (SELECT * of each table; the columns, names and types as
     the driver returns them) and creates the indexes the company's index
     files give (the dictionary's key columns). Once per company.
  3. Runs each benchmark query through unixODBC and pyodbc against the driver
     on the company's files and against the SQLite ODBC driver on that
     database, fetching every row, alternating the two per repetition; prints
     medians and the ratio ours/SQLite side by side.
  4. Measures the physical limit (reading SPLITS.DTA from the page cache), the
     scan with ORDER BY against the same scan without it, the peak memory of a
     process running the ORDER BY over all splits (above its size after
     connecting; one child process per driver), and the logon time.

Both drivers return the same rows: a checking pass compares the results of
every query before the timed runs (--no-check skips it).

Every run of a query has a time limit (--limit seconds, default 60): the
driver's query timeout, and a cancel from a timer thread behind it for either
driver. A query that does not finish within it is shown as "did not finish"
(DNF) for that driver and is not run again, so the whole run always ends.
"""

import argparse
import datetime
import hashlib
import json
import os
import re
import sqlite3
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSWORD = "bench"
SQLITE_DRIVER_CANDIDATES = [
    "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
    "/usr/lib/odbc/libsqlite3odbc.so",
]


# ---- setup: configuration, company, SQLite copy ----------------------------


def sqlite_driver_path():
    for p in SQLITE_DRIVER_CANDIDATES:
        if os.path.exists(p):
            return p
    try:
        out = subprocess.run(["dpkg", "-L", "libsqliteodbc"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.endswith("libsqlite3odbc.so"):
                return line
    except OSError:
        pass
    sys.exit("The SQLite ODBC driver is missing: apt-get install libsqliteodbc")


def write_config(args):
    """A project-local ODBC configuration naming both drivers."""
    etc = os.path.join(args.work, "etc")
    os.makedirs(etc, exist_ok=True)
    driver = os.path.join(args.build, "libvantorodbc.so")
    if not os.path.exists(driver):
        sys.exit(f"{driver} is missing: build the driver first")
    with open(os.path.join(etc, "odbcinst.ini"), "w") as f:
        f.write(f"[Vantor]\nDriver = {driver}\n\n[SQLite3Bench]\nDriver = {sqlite_driver_path()}\n")
    with open(os.path.join(etc, "odbc.ini"), "w") as f:
        f.write("")
    key = os.path.join(etc, "company.key")
    with open(os.path.join(etc, "TARN.INI"), "w") as f:
        f.write(f"[QDX3]\nKeyFile = {key}\n")
    os.environ["ODBCSYSINI"] = etc
    os.environ["ODBCINI"] = os.path.join(etc, "odbc.ini")
    return key


def company_dir(args):
    return os.path.join(args.work, f"company-s{args.scale}")


def sqlite_path(args):
    return os.path.join(args.work, f"company-s{args.scale}.sqlite")


def make_company(args, key):
    data = company_dir(args)
    stamp = os.path.join(args.work, f"company-s{args.scale}.made")
    if os.path.exists(stamp) and not args.regenerate:
        return data
    gen = os.path.join(args.build, "tools", "mkcompany", "vantor-mkcompany")
    if not os.path.exists(gen):
        sys.exit(f"{gen} is missing: build the generator first")
    if os.path.exists(data):
        subprocess.run(["rm", "-rf", data], check=True)
    for p in (stamp, sqlite_path(args), key):
        if os.path.exists(p):
            os.remove(p)
    t = time.perf_counter()
    subprocess.run([gen, data, "--key-file", key, "--admin-password", PASSWORD,
                    "--scale", str(args.scale)], check=True, stdout=subprocess.DEVNULL)
    print(f"generated the scale-{args.scale} company in {time.perf_counter() - t:.1f} s")
    open(stamp, "w").close()
    return data


def ours_connstr(args):
    return f"Driver=Vantor;DIR={company_dir(args)};UID=OVERSEE;PWD={PASSWORD}"


def sqlite_connstr(args):
    return f"Driver=SQLite3Bench;Database={sqlite_path(args)}"


def dictionary_keys():
    """(table, column) pairs the company's index files are keyed by, read from
    the driver's dictionary tables (schema/tables.cpp, schema/columns.cpp)."""
    tables = {}  # column array -> [(table name, table id)]
    text = open(os.path.join(ROOT, "schema", "tables.cpp")).read()
    for m in re.finditer(r'\{"(\w+)",\s*[\w:]+,\s*[\w:]+,\s*(\w+),\s*\d+,\s*table::(\w+)\}', text):
        tables.setdefault(m.group(2), []).append((m.group(1), m.group(3)))
    keys = set()
    text = open(os.path.join(ROOT, "schema", "columns.cpp")).read()
    for arr in re.finditer(r"const COLUMNDEF (\w+)\[\] = \{(.*?)\n\s*\{\}\};", text, re.S):
        for m in re.finditer(r'\{"(\w+)",\s*\w+,\s*\d+,\s*[\w:]+,\s*([\w:]+),\s*([\w:]+),',
                             arr.group(2)):
            col, key, only = m.groups()
            if key == "0":
                continue
            for name, tid in tables.get(arr.group(1), []):
                if only == "0" or only == f"table::{tid}":
                    keys.add((name, col))
    return keys


def sqlite_type(type_code):
    if type_code is str:
        return "TEXT"
    if type_code in (int, bool):
        return "INTEGER"
    if type_code is float:
        return "REAL"
    if type_code is datetime.date:
        return "DATE"
    if type_code is datetime.time:
        return "TIME"
    if type_code is datetime.datetime:
        return "TIMESTAMP"
    return "BLOB"


# Columns the benchmark's joins and ranges use that no index file is keyed by:
# SQLite gets an index on each, so that every join it runs has one.
JOIN_COLUMNS = [
    ("AUDIT_HEADER", "HEADER_NUMBER"), ("AUDIT_SPLIT", "HEADER_NUMBER"),
    ("AUDIT_SPLIT", "SPLIT_NUMBER"), ("AUDIT_VAT", "HEADER_NUMBER"),
    ("AUDIT_VAT", "SPLIT_NUMBER"), ("INVOICE", "INVOICE_NUMBER"),
    ("INVOICE", "ACCOUNT_REF"), ("INVOICE_ITEM", "INVOICE_NUMBER"),
    ("SALES_LEDGER", "ACCOUNT_REF"), ("STOCK", "STOCK_CODE"), ("STOCK_TRAN", "STOCK_CODE"),
    ("AUDIT_HEADER", "TRAN_NUMBER"), ("AUDIT_SPLIT", "TRAN_NUMBER"),
]


def add_join_indexes(args):
    """Creates the indexes of JOIN_COLUMNS the SQLite copy lacks (a copy made
    before they were listed gets them here)."""
    db = sqlite3.connect(sqlite_path(args))
    made = 0
    for table, col in JOIN_COLUMNS:
        cols = [r[1] for r in db.execute(f'PRAGMA table_info("{table}")')]
        if col not in cols:
            continue
        have = any(db.execute(f'PRAGMA index_info("{i[1]}")').fetchone()[2] == col
                   for i in db.execute(f'PRAGMA index_list("{table}")'))
        if not have:
            db.execute(f'CREATE INDEX "{table}_{col}" ON "{table}" ("{col}")')
            made += 1
    if made:
        db.execute("ANALYZE")
        db.commit()
    db.close()


def to_sqlite(v):
    if isinstance(v, (datetime.date, datetime.time)):
        return v.isoformat()
    return v


def export_sqlite(args):
    """Copies every table the generator filled into the SQLite database."""
    path = sqlite_path(args)
    if os.path.exists(path) and not args.regenerate:
        return
    import pyodbc

    t0 = time.perf_counter()
    tmp = path + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    db.execute("PRAGMA journal_mode=OFF")
    db.execute("PRAGMA synchronous=OFF")
    conn = pyodbc.connect(ours_connstr(args), autocommit=True)
    cur = conn.cursor()
    names = [r.table_name for r in cur.tables()]
    keys = dictionary_keys()
    filled = 0
    for name in names:
        try:
            cur.execute(f"SELECT * FROM {name}")
        except pyodbc.Error as e:
            print(f"  {name}: not exported ({e.args[-1].strip()})")
            continue
        cols = [(d[0], sqlite_type(d[1])) for d in cur.description]
        rows = 0
        batch = cur.fetchmany(5000)
        if not batch:
            continue
        coldefs = ", ".join(f'"{c}" {t}' for c, t in cols)
        db.execute(f'CREATE TABLE "{name}" ({coldefs})')
        marks = ", ".join("?" * len(cols))
        while batch:
            db.executemany(f'INSERT INTO "{name}" VALUES ({marks})',
                           [tuple(to_sqlite(v) for v in r) for r in batch])
            rows += len(batch)
            batch = cur.fetchmany(5000)
        for table, col in sorted(keys):
            if table == name and any(c == col for c, _ in cols):
                db.execute(f'CREATE INDEX "{name}_{col}" ON "{name}" ("{col}")')
        filled += 1
        print(f"  {name}: {rows} rows")
    db.commit()
    db.execute("ANALYZE")
    db.commit()
    db.close()
    conn.close()
    os.rename(tmp, path)
    print(f"exported {filled} tables to {path} in {time.perf_counter() - t0:.1f} s")


# ---- the queries -------------------------------------------------------------


def company_facts(args):
    """Figures of the SQLite copy the queries need, worked out once per copy:
    row counts, the NET_AMOUNT above which about a third of the splits lie, and
    the account references of the key lookups."""
    path = sqlite_path(args) + ".json"
    if os.path.exists(path) and os.path.getmtime(path) >= os.path.getmtime(sqlite_path(args)):
        return json.load(open(path))
    db = sqlite3.connect(sqlite_path(args))
    n = db.execute("SELECT COUNT(*) FROM AUDIT_SPLIT").fetchone()[0]
    third = db.execute("SELECT NET_AMOUNT FROM AUDIT_SPLIT ORDER BY NET_AMOUNT LIMIT 1 OFFSET ?",
                       (int(n * 2 / 3),)).fetchone()[0]
    refs = [r[0] for r in db.execute("SELECT ACCOUNT_REF FROM SALES_LEDGER ORDER BY ACCOUNT_REF")]
    facts = {
        "splits": n,
        "headers": db.execute("SELECT COUNT(*) FROM AUDIT_HEADER").fetchone()[0],
        "third": round(third, 2),
        # Spread over the whole key range, each at most as often as the others.
        "lookup_keys": [refs[(i * 7919) % len(refs)] for i in range(LOOKUPS)],
    }
    db.close()
    with open(path, "w") as f:
        json.dump(facts, f)
    return facts


def lookup_keys(args, count):
    return company_facts(args)["lookup_keys"][:count]


SPLIT_COLS = "TRAN_NUMBER, DATE, ACCOUNT_REF, NOMINAL_CODE, DETAILS, NET_AMOUNT, TAX_AMOUNT"
LOOKUP_SQL = ("SELECT ACCOUNT_REF, NAME, ADDRESS_1, TELEPHONE, BALANCE, CREDIT_LIMIT "
              "FROM SALES_LEDGER WHERE ACCOUNT_REF = ?")
LOOKUPS = 500


def queries(args):
    third = company_facts(args)["third"]
    return [
        # name, SQL, ordered (rows compare in order), what
        ("count_sum", "SELECT COUNT(*), SUM(NET_AMOUNT) FROM AUDIT_SPLIT", True,
         "COUNT/SUM over AUDIT_SPLIT"),
        ("filter_third", f"SELECT {SPLIT_COLS} FROM AUDIT_SPLIT WHERE NET_AMOUNT > {third}", False,
         "filter, about a third of the splits"),
        ("order_all", f"SELECT {SPLIT_COLS} FROM AUDIT_SPLIT ORDER BY NOMINAL_CODE, TRAN_NUMBER",
         True, "ORDER BY over all splits"),
        ("group_nominal", "SELECT NOMINAL_CODE, COUNT(*), SUM(NET_AMOUNT) FROM AUDIT_SPLIT "
         "GROUP BY NOMINAL_CODE", False, "GROUP BY NOMINAL_CODE, COUNT and SUM"),
        ("join_invoices", "SELECT H.TRAN_NUMBER, H.ACCOUNT_REF, H.DATE, S.NOMINAL_CODE, "
         "S.NET_AMOUNT, S.TAX_AMOUNT FROM AUDIT_HEADER H, AUDIT_SPLIT S "
         "WHERE H.HEADER_NUMBER = S.HEADER_NUMBER AND H.TYPE = 'SI'", False,
         "AUDIT_HEADER to AUDIT_SPLIT, sales invoices"),
        ("header_all", "SELECT * FROM AUDIT_HEADER", False, "SELECT * FROM AUDIT_HEADER"),
        ("lookups", LOOKUP_SQL, False, f"{LOOKUPS} prepared key lookups on SALES_LEDGER"),
        # The same scan without and with ORDER BY.
        ("scan_all", f"SELECT {SPLIT_COLS} FROM AUDIT_SPLIT", False,
         "the ORDER BY's scan without ORDER BY"),
        # Joins written the other way round, or along no relationship.
        ("join_reversed", "SELECT H.TRAN_NUMBER, H.ACCOUNT_REF, H.DATE, S.NOMINAL_CODE, "
         "S.NET_AMOUNT, S.TAX_AMOUNT FROM AUDIT_SPLIT S, AUDIT_HEADER H "
         "WHERE S.HEADER_NUMBER = H.HEADER_NUMBER AND H.TYPE = 'SI'", False,
         "the same join, AUDIT_SPLIT written first"),
        ("vat_header", "SELECT V.SPLIT_NUMBER, V.NOMINAL_CODE, V.VAT_BOX, V.AMOUNT, "
         "H.TRAN_NUMBER, H.ACCOUNT_REF FROM AUDIT_VAT V INNER JOIN AUDIT_HEADER H "
         "ON V.HEADER_NUMBER = H.HEADER_NUMBER", False,
         "every AUDIT_VAT split with its AUDIT_HEADER, detail first"),
        ("invoice_ledger", "SELECT V.INVOICE_NUMBER, V.INVOICE_DATE, L.ACCOUNT_REF, L.NAME, "
         "L.CREDIT_LIMIT FROM INVOICE V, SALES_LEDGER L WHERE V.ACCOUNT_REF = L.ACCOUNT_REF",
         False, "INVOICE to SALES_LEDGER on ACCOUNT_REF (no relationship)"),
        ("stock_tran", "SELECT T.TRAN_NUMBER, T.TYPE, T.QUANTITY, S.STOCK_CODE, S.DESCRIPTION "
         "FROM STOCK_TRAN T, STOCK S WHERE T.STOCK_CODE = S.STOCK_CODE", False,
         "STOCK_TRAN to STOCK, detail first"),
        ("three_tables", "SELECT I.INVOICE_NUMBER, I.ITEM_NUMBER, I.STOCK_CODE, I.NOMINAL_CODE, "
         "V.INVOICE_DATE, L.NAME FROM INVOICE_ITEM I, INVOICE V, SALES_LEDGER L "
         "WHERE I.INVOICE_NUMBER = V.INVOICE_NUMBER AND V.ACCOUNT_REF = L.ACCOUNT_REF", False,
         "INVOICE_ITEM, INVOICE, SALES_LEDGER, detail first"),
        # Record-number ranges.
        ("split_range", "SELECT SPLIT_NUMBER, HEADER_NUMBER, NOMINAL_CODE, NET_AMOUNT "
         "FROM AUDIT_SPLIT WHERE SPLIT_NUMBER BETWEEN 1 AND 200", False,
         "SPLIT_NUMBER BETWEEN 1 AND 200"),
        ("split_range_join", "SELECT S.SPLIT_NUMBER, S.NET_AMOUNT, H.TRAN_NUMBER, H.ACCOUNT_REF "
         "FROM AUDIT_SPLIT S, AUDIT_HEADER H WHERE S.HEADER_NUMBER = H.HEADER_NUMBER "
         "AND S.SPLIT_NUMBER BETWEEN 1 AND 200", False,
         "the same range joined to AUDIT_HEADER"),
        ("vat_range_join", "SELECT V.SPLIT_NUMBER, V.AMOUNT, H.TRAN_NUMBER, H.ACCOUNT_REF "
         "FROM AUDIT_VAT V INNER JOIN AUDIT_HEADER H ON V.HEADER_NUMBER = H.HEADER_NUMBER "
         "WHERE V.SPLIT_NUMBER BETWEEN 1 AND 200", False,
         "AUDIT_VAT range joined to AUDIT_HEADER"),
        # Two large tables on a column no index, relationship or record number serves.
        ("nonkey_join", "SELECT H.HEADER_NUMBER, H.TYPE, S.SPLIT_NUMBER, S.NET_AMOUNT "
         "FROM AUDIT_HEADER H, AUDIT_SPLIT S WHERE H.TRAN_NUMBER = S.TRAN_NUMBER", False,
         "AUDIT_HEADER to AUDIT_SPLIT on TRAN_NUMBER (non-key)"),
        ("nonkey_join_reversed", "SELECT H.HEADER_NUMBER, H.TYPE, S.SPLIT_NUMBER, S.NET_AMOUNT "
         "FROM AUDIT_SPLIT S, AUDIT_HEADER H WHERE S.TRAN_NUMBER = H.TRAN_NUMBER", False,
         "the same, AUDIT_SPLIT written first"),
        ("nonkey_three", "SELECT H.HEADER_NUMBER, L.NAME, S.SPLIT_NUMBER, S.NET_AMOUNT "
         "FROM SALES_LEDGER L, AUDIT_SPLIT S, AUDIT_HEADER H WHERE S.TRAN_NUMBER = H.TRAN_NUMBER "
         "AND H.ACCOUNT_REF = L.ACCOUNT_REF AND H.TYPE = 'SI'", False,
         "SALES_LEDGER, AUDIT_SPLIT, AUDIT_HEADER: one non-key edge"),
        # A join that no index of the company serves (a hash join).
        ("hash_self", "SELECT A.HEADER_NUMBER, A.DETAILS, B.HEADER_NUMBER, B.NET_AMOUNT "
         "FROM AUDIT_HEADER A, AUDIT_HEADER B WHERE A.TRAN_NUMBER = B.TRAN_NUMBER", False,
         "AUDIT_HEADER with itself on TRAN_NUMBER (no index: a hash join)"),
    ]


class DidNotFinish(Exception):
    """A query ran past its time limit."""


def run_query(conn, name, sql, keys, keep=False, limit=None):
    """Runs one query and fetches every row; the rows when keep, else the count.
    With a limit (seconds) the execution carries it as its query timeout, and a
    timer cancels it a little later whatever the driver does with the timeout;
    a query stopped either way raises DidNotFinish."""
    if not limit:
        return fetch_all(conn.cursor(), name, sql, keys, keep)
    import pyodbc

    conn.timeout = int(limit)
    cur = conn.cursor()
    stopped = threading.Event()

    def cancel():
        stopped.set()
        try:
            cur.cancel()
        except pyodbc.Error:
            pass

    timer = threading.Timer(limit + 5, cancel)
    timer.daemon = True
    start = time.perf_counter()
    timer.start()
    try:
        return fetch_all(cur, name, sql, keys, keep)
    except pyodbc.Error as e:
        state = e.args[0] if e.args else ""
        if stopped.is_set() or state in ("HYT00", "S1T00", "HY008", "S1008") or \
                time.perf_counter() - start >= limit:
            raise DidNotFinish() from e
        raise
    finally:
        timer.cancel()
        conn.timeout = 0


def fetch_all(cur, name, sql, keys, keep):
    out = [] if keep else 0
    if name == "lookups":
        for k in keys:
            cur.execute(sql, k)
            rows = cur.fetchall()
            if keep:
                out.extend(rows)
            else:
                out += len(rows)
    else:
        cur.execute(sql)
        while True:
            batch = cur.fetchmany(1000)
            if not batch:
                break
            if keep:
                out.extend(batch)
            else:
                out += len(batch)
    cur.close()
    return out


def normalise(rows, ordered):
    def cell(v):
        if isinstance(v, float):
            return round(v, 2) + 0.0  # -0.0 and 0.0 alike
        if isinstance(v, str):
            return v.rstrip()
        return v
    out = [tuple(cell(v) for v in r) for r in rows]
    return out if ordered else sorted(out, key=repr)


# ---- physical limit, memory, logon -------------------------------------------


def page_cache_read_once(path, view):
    """Seconds to read the file once from the page cache, in blocks of the
    view's size (1 MB)."""
    with open(path, "rb", buffering=0) as f:
        t = time.perf_counter()
        while f.readinto(view):
            pass
        return time.perf_counter() - t


def proc_status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


def child_memory(args, which, name):
    """In a child process: connect, reset the peak, run the query, report."""
    import pyodbc

    conn = pyodbc.connect(ours_connstr(args) if which == "ours" else sqlite_connstr(args),
                          autocommit=True)
    after_connect = proc_status("VmRSS")
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")  # resets the peak to the current size
    except OSError:
        pass
    q = {n: (sql, keys) for n, sql, keys in [(n, s, None) for n, s, _, _ in queries(args)]}
    rows = run_query(conn, name, q[name][0], lookup_keys(args, LOOKUPS))
    peak = proc_status("VmHWM")
    print(json.dumps({"after_connect": after_connect, "peak": peak, "rows": rows}))


def measure_memory(args, which, name):
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child-memory", which, name,
                          "--scale", str(args.scale), "--build", args.build, "--work", args.work],
                         capture_output=True, text=True)
    if out.returncode != 0:
        print(out.stderr, file=sys.stderr)
        return None
    r = json.loads(out.stdout.strip().splitlines()[-1])
    return (r["peak"] - r["after_connect"]) / (1 << 20)


def logon_time(connstr, repeat):
    import pyodbc

    pyodbc.connect(connstr, autocommit=True).close()  # loads the driver
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        c = pyodbc.connect(connstr, autocommit=True)
        times.append(time.perf_counter() - t)
        c.close()
    return statistics.median(times)


def loop(args):
    """Runs one query (or logs on) again and again for a profiler to watch."""
    import pyodbc

    keys = sql = None
    if args.loop != "logon":
        keys = lookup_keys(args, LOOKUPS)
        sql = {n: s for n, s, _, _ in queries(args)}.get(args.loop)
    conn = pyodbc.connect(ours_connstr(args), autocommit=True)
    end = time.perf_counter() + args.seconds
    n = 0
    while time.perf_counter() < end:
        if args.loop == "logon":
            pyodbc.connect(ours_connstr(args), autocommit=True).close()
        else:
            run_query(conn, args.loop, sql, keys)
        n += 1
    print(f"{args.loop}: {n} runs in {args.seconds} s")


# ---- the run -----------------------------------------------------------------


def load():
    return open("/proc/loadavg").read().split()[0]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--work", default=None, help="default: BUILD/bench")
    ap.add_argument("--scale", type=int, default=100)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--only", default="", help="comma-separated query names")
    ap.add_argument("--regenerate", action="store_true", help="make the company and copy anew")
    ap.add_argument("--no-check", action="store_true", help="skip comparing the results")
    ap.add_argument("--limit", type=float, default=60,
                    help="seconds a query may run before it counts as not finishing")
    ap.add_argument("--ours-only", action="store_true", help="time the driver alone")
    ap.add_argument("--json", help="also write the figures to this file")
    ap.add_argument("--loop", metavar="QUERY",
                    help="run one query (or 'logon') on the driver for --seconds, for a profiler")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--child-memory", nargs=2, metavar=("DRIVER", "QUERY"), help=argparse.SUPPRESS)
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.work = os.path.abspath(args.work or os.path.join(args.build, "bench"))
    os.makedirs(args.work, exist_ok=True)
    key = write_config(args)
    if args.child_memory:
        child_memory(args, *args.child_memory)
        return
    make_company(args, key)
    export_sqlite(args)
    add_join_indexes(args)
    import pyodbc

    if args.loop:
        loop(args)
        return

    qs = queries(args)
    wanted = set(args.only.split(",")) if args.only else None
    if wanted:
        unknown = wanted - {q[0] for q in qs} - {"logon"}
        if unknown:
            sys.exit(f"unknown query names: {', '.join(sorted(unknown))}; known: "
                     + ", ".join(q[0] for q in qs) + ", logon")
        qs = [q for q in qs if q[0] in wanted]
    keys = lookup_keys(args, LOOKUPS)
    ours = pyodbc.connect(ours_connstr(args), autocommit=True)
    theirs = None if args.ours_only else pyodbc.connect(sqlite_connstr(args), autocommit=True)
    n_splits, n_headers = company_facts(args)["splits"], company_facts(args)["headers"]
    print(f"scale-{args.scale} company: {n_splits} splits, {n_headers} headers; "
          f"{args.repeat} repetitions; load {load()}")

    # (query, side) pairs that ran past the limit: shown as DNF, not run again.
    dnf = set()
    if theirs is not None and not args.no_check:
        for name, sql, ordered, _ in qs:
            rows = []
            for side, conn in ((0, ours), (1, theirs)):
                try:
                    rows.append(normalise(run_query(conn, name, sql, keys, keep=True,
                                                    limit=args.limit), ordered))
                except DidNotFinish:
                    dnf.add((name, side))
                    rows.append(None)
            if None in rows:
                print(f"{name}: not compared ({'ours' if rows[0] is None else 'sqlite'} did not "
                      f"finish within {args.limit:g} s)")
                continue
            a, b = rows
            if a != b:
                diff = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
                print(f"RESULTS DIFFER for {name}: {len(a)} rows against {len(b)}; first "
                      f"difference at row {diff}:\n  ours   {a[diff] if diff < len(a) else None}\n"
                      f"  sqlite {b[diff] if diff < len(b) else None}")
        print("results compared")

    figures = {"queries": {}, "load_start": load()}
    times = {name: ([], []) for name, _, _, _ in qs}
    counts = {}
    # The page-cache read is timed beside the queries, once per repetition,
    # so that both meet the machine in the same state.
    splits = os.path.join(company_dir(args), "SPLITS.DTA")
    view = memoryview(bytearray(1 << 20))
    page_cache_read_once(splits, view)
    reads = []
    for rep in range(args.repeat):
        reads.append(page_cache_read_once(splits, view))
        for name, sql, _, _ in qs:
            order = [(0, ours), (1, theirs)] if rep % 2 == 0 else [(1, theirs), (0, ours)]
            for side, conn in order:
                if conn is None or (name, side) in dnf:
                    continue
                t = time.perf_counter()
                try:
                    counts[name] = run_query(conn, name, sql, keys, limit=args.limit)
                except DidNotFinish:
                    dnf.add((name, side))
                    continue
                times[name][side].append(time.perf_counter() - t)

    print()
    def ms(name, side):
        if (name, side) in dnf:
            return None
        return statistics.median(times[name][side]) * 1000 if times[name][side] else float("nan")

    def cell(v, width):
        return f"{'DNF':>{width}}" if v is None else f"{v:>{width}.1f}"

    print(f"{'query':<17}{'rows':>8}{'ours ms':>10}{'sqlite ms':>11}{'ratio':>8}{'target':>8}  what")
    for name, _, _, what in qs:
        a, b = ms(name, 0), ms(name, 1)
        target = 0.5 if name == "lookups" else 1.0
        if name == "scan_all":
            target = float("nan")
        if a is None or b is None:
            ratio = float("nan")
            mark = "  MISSED" if a is None else ""
        else:
            ratio = a / b if b == b else float("nan")
            mark = "" if ratio != ratio or target != target else ("  ok" if ratio <= target else "  MISSED")
        rows = counts.get(name, "-")
        print(f"{name:<17}{rows:>8}{cell(a, 10)}{cell(b, 11)}{ratio:>8.2f}{target:>8.1f}  {what}{mark}")
        figures["queries"][name] = {"rows": counts.get(name), "ours_ms": a, "sqlite_ms": b,
                                    "ratio": None if ratio != ratio else ratio,
                                    "did_not_finish": [side for side, s in (("ours", 0), ("sqlite", 1))
                                                       if (name, s) in dnf]}
    print()

    read = statistics.median(reads) * 1000
    size = os.path.getsize(splits) / (1 << 20)
    figures["page_cache_ms"] = read
    print(f"read SPLITS.DTA ({size:.0f} MB) from the page cache: {read:.1f} ms "
          f"({size / read * 1000:.0f} MB/s)")
    if figures["queries"].get("count_sum", {}).get("ours_ms"):
        r = figures["queries"]["count_sum"]["ours_ms"] / read
        print(f"COUNT/SUM scan / page-cache read:            {r:6.2f}  (target <= 2)"
              + ("  ok" if r <= 2 else "  MISSED"))
    if all(figures["queries"].get(n, {}).get(side) for n in ("order_all", "scan_all")
           for side in ("ours_ms", "sqlite_ms")):
        q = figures["queries"]
        print(f"ORDER BY over all splits / same scan without: {q['order_all']['ours_ms'] / q['scan_all']['ours_ms']:6.2f}"
              f"  (sqlite {q['order_all']['sqlite_ms'] / q['scan_all']['sqlite_ms']:.2f})")
    if "order_all" in figures["queries"]:
        m0 = measure_memory(args, "ours", "order_all")
        m1 = None if args.ours_only else measure_memory(args, "sqlite", "order_all")
        figures["memory_mb"] = {"ours": m0, "sqlite": m1}
        print(f"peak memory above after-connect, ORDER BY over all splits: ours {m0:.1f} MB"
              + (f", sqlite {m1:.1f} MB" if m1 is not None else "") + "  (target <= 64)"
              + ("  ok" if m0 is not None and m0 <= 64 else "  MISSED"))
    if wanted is None or "logon" in wanted:
        lo = logon_time(ours_connstr(args), 20) * 1000
        ls = None if args.ours_only else logon_time(sqlite_connstr(args), 20) * 1000
        figures["logon_ms"] = {"ours": lo, "sqlite": ls}
        print(f"logon (SQLDriverConnect through the driver manager): ours {lo:.1f} ms"
              + (f", sqlite {ls:.1f} ms" if ls is not None else "") + "  (target < 20)"
              + ("  ok" if lo < 20 else "  MISSED"))
    figures["load_end"] = load()
    print(f"load {figures['load_start']} at the start, {figures['load_end']} at the end")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()
