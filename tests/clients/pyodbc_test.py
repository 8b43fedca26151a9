"""Python clients through the driver manager: pyodbc and pandas.read_sql on a
generated company. Run by run_client.sh, which sets up the data source."""

import datetime
import os
import sys
import time
import warnings

import pyodbc

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clientcheck import Checks, Setup, equal, expect  # noqa: E402

S = Setup()

# The Python type each SQL type of the dictionary arrives as (pyodbc is an
# ODBC 3 application: dates and times have the ODBC 3 codes).
# pyodbc is a Unicode application: the catalog tells it the wide character
# types, as the column descriptions do.
PYTHON_TYPE = {
    -9: str,  # WVARCHAR
    -10: str,  # WLONGVARCHAR
    -6: int,  # TINYINT
    5: int,  # SMALLINT
    4: int,  # INTEGER
    8: float,  # DOUBLE
    91: datetime.date,  # SQL_TYPE_DATE
    92: datetime.time,  # SQL_TYPE_TIME
}


def connect(**kw):
    return pyodbc.connect(S.dsn_string(), **kw)


def scalar(cur, sql, *params):
    row = cur.execute(sql, *params).fetchone()
    expect(row is not None, f"a row from {sql}")
    return row[0]


def sqlstate(err):
    """SQLSTATE of a pyodbc error (its first argument)."""
    return err.args[0]


def expect_error(cur, sql, params, state, text, kind=pyodbc.Error):
    try:
        cur.execute(sql, *params)
    except kind as e:
        equal(sqlstate(e), state, f"SQLSTATE of {sql!r}")
        expect(text in e.args[1], f"message of {sql!r}: {e.args[1]!r} lacks {text!r}")
        return
    raise AssertionError(f"{sql!r} did not fail")


def test_connect_dsn_and_dsnless():
    for conn_str in (S.dsn_string(), S.dsnless_string()):
        cn = pyodbc.connect(conn_str)
        equal(cn.autocommit, False, "autocommit by default")
        equal(cn.getinfo(pyodbc.SQL_DRIVER_ODBC_VER), "03.80", "SQL_DRIVER_ODBC_VER")
        equal(cn.getinfo(pyodbc.SQL_DBMS_NAME), "Marigold", "SQL_DBMS_NAME")
        equal(cn.getinfo(pyodbc.SQL_DATA_SOURCE_READ_ONLY), True, "read-only")
        equal(scalar(cn.cursor(), "SELECT NAME FROM COMPANY"), S.company.name, "company name")
        cn.close()


def test_with_block_and_transactions():
    # pyodbc commits when the block ends; a read-only driver has nothing to
    # commit but must not refuse.
    with pyodbc.connect(S.dsn_string()) as cn:
        equal(scalar(cn.cursor(), "SELECT COUNT(*) FROM AUDIT_HEADER"), S.company.headers,
              "headers in a with block")
    cn.commit()
    cn.rollback()
    cn.autocommit = True
    equal(cn.autocommit, True, "autocommit switched on")
    cn.autocommit = False
    # Cancelling a statement that runs nothing is harmless (the manager calls
    # the driver's SQLCancel and must get a plain success back).
    cur = cn.cursor()
    cur.execute("SELECT NAME FROM COMPANY")
    cur.cancel()
    equal(scalar(cur, "SELECT NAME FROM COMPANY"), S.company.name, "after cancel")
    cn.close()


def test_company_and_counts(cur):
    row = cur.execute("SELECT NAME, FINANCIAL_YEAR, START_MONTH FROM COMPANY").fetchone()
    equal(tuple(row), (S.company.name, S.company.financial_year, S.company.start_month),
          "company row")
    equal(scalar(cur, "SELECT COUNT(*) FROM AUDIT_HEADER"), S.company.headers, "audit headers")
    equal(scalar(cur, "SELECT COUNT(*) FROM AUDIT_SPLIT"), S.company.splits, "audit splits")
    # Tables with one row per record: the data file's size counts them too.
    for table, file_name, length in [("SALES_LEDGER", "SALES.DTA", 2987),
                                     ("PURCHASE_LEDGER", "PURCHASE.DTA", 2987),
                                     ("NOMINAL_LEDGER", "NOMINAL.DTA", 1043),
                                     ("INVOICE", "INVOICE.DTA", 1490)]:
        n = S.record_count(file_name, length)
        expect(n > 0, f"{file_name} has records")
        equal(scalar(cur, f"SELECT COUNT(*) FROM {table}"), n, f"rows of {table}")
        equal(len(cur.execute(f"SELECT * FROM {table}").fetchall()), n, f"rows fetched of {table}")


def test_known_values(cur):
    rows = cur.execute("SELECT TAX_CODE, TAX_RATE FROM TAX_CODE WHERE TAX_RATE > 0").fetchall()
    equal([(r.TAX_CODE, r.TAX_RATE) for r in rows],
          [("T1", 20.0), ("T3", 17.5), ("T5", 5.0), ("T6", 15.0), ("T8", 20.0)],
          "tax codes with a rate")
    equal(tuple(cur.execute("SELECT NUMBER, NAME FROM DEPARTMENT WHERE NUMBER = 0").fetchone()),
          (0, "Default"), "department 0")
    rows = cur.execute("SELECT ACCOUNT_REF FROM NOMINAL_LEDGER WHERE ACCOUNT_TYPE = 2 "
                       "ORDER BY ACCOUNT_REF").fetchall()
    equal([r[0] for r in rows], ["1200", "1210", "1230", "1240"], "bank accounts")


def test_catalog(cur):
    tables = cur.tables().fetchall()
    equal(len(tables), 61, "tables")
    equal({r.table_type for r in tables}, {"TABLE"}, "table types")
    names = [r.table_name for r in tables]
    for t in ("SALES_LEDGER", "AUDIT_SPLIT", "SALES_CONTACT", "INVOICE_ITEM", "TAX_CODE"):
        expect(t in names, f"{t} listed")
    equal([r.table_name for r in cur.tables(table="SALES%")],
          ["SALES_LEDGER", "SALES_ORDER", "SALES_CONTACT", "SALES_DEL_ADDR"], "SALES% tables")
    equal([r.table_name for r in cur.tables(table="tax_code")], ["TAX_CODE"],
          "a table named in lower case")
    cols = cur.columns(table="SALES_CONTACT").fetchall()
    equal([(c.column_name, c.data_type, c.type_name) for c in cols[:5]],
          [("ACCOUNT_REF", -9, "VARCHAR"), ("TELEPHONE", -9, "VARCHAR"),
           ("CONTACT_NAME", -9, "VARCHAR"), ("DELEGATED", -9, "VARCHAR"),
           ("CALL_DATE", 91, "DATE")], "first columns of SALES_CONTACT")
    equal({(c.column_name, c.data_type) for c in cols if c.data_type in (92, -10)},
          {("START", 92), ("END", 92), ("DURATION", 92), ("DETAILS", -10)},
          "time and long text columns of SALES_CONTACT")
    # The ODBC 3 names of the catalog columns, as pyodbc's rows offer them.
    ref, call_date = cols[0], cols[4]
    # Wide characters: two bytes each.
    equal((ref.table_cat, ref.table_schem, 2 * ref.column_size, ref.buffer_length,
           ref.sql_data_type, ref.num_prec_radix, ref.ordinal_position, ref.is_nullable),
          (None, None, ref.char_octet_length, ref.char_octet_length, -9, 10, 1, "NO"),
          "ODBC 3 columns of ACCOUNT_REF")
    equal((call_date.column_size, call_date.sql_data_type, call_date.sql_datetime_sub),
          (10, 9, 1), "ODBC 3 columns of CALL_DATE")
    dates = cur.getTypeInfo(pyodbc.SQL_TYPE_DATE).fetchall()
    equal([(r.type_name, r.data_type, r.column_size) for r in dates], [("DATE", 91, 10)],
          "the type list's DATE row")
    equal([(r.type_name, r.data_type) for r in cur.getTypeInfo(pyodbc.SQL_WVARCHAR)],
          [("VARCHAR", -9)], "the type list's WVARCHAR row")


def test_every_table_and_type(cur):
    """Every table: its catalog columns are the columns of SELECT *, and every
    value arrives as the Python type of its column's SQL type."""
    seen = {}
    tables = [r.table_name for r in cur.tables().fetchall()]
    for table in tables:
        cols = [(c.column_name, c.data_type) for c in cur.columns(table=table).fetchall()]
        expect(cols, f"columns of {table}")
        cur.execute(f"SELECT * FROM {table}")
        equal([d[0] for d in cur.description], [c[0] for c in cols], f"columns of {table}")
        for row in cur.fetchall():
            for (name, sql_type), value in zip(cols, row):
                if value is None:
                    continue
                want = PYTHON_TYPE[sql_type]
                equal(type(value), want, f"{table}.{name}")
                seen[sql_type] = seen.get(sql_type, 0) + 1
    equal(sorted(seen), sorted(PYTHON_TYPE), "SQL types read with values")


def test_long_text(cur):
    """Long text is whole: the text of an order line is its description, then
    further lines."""
    rows = cur.execute("SELECT TEXT, DESCRIPTION, COMMENT_1, COMMENT_2, SERVICE_FLAG "
                       "FROM SOP_ITEM WHERE SERVICE_FLAG > 0").fetchall()
    expect(rows, "order lines with text")
    longest = 0
    for r in rows:
        equal(r.TEXT.split("\r\n")[0], r.DESCRIPTION, "first line of an order line's text")
        longest = max(longest, len(r.TEXT))
    expect(longest > 16, "some text longer than 16 characters")
    # Without a text, the column is null.
    rows = cur.execute("SELECT TEXT FROM SOP_ITEM WHERE SERVICE_FLAG = 0").fetchall()
    expect(rows and all(r.TEXT is None for r in rows), "product lines have no text")
    # Read through a join, sorted, and piecewise in a small buffer.
    rows = cur.execute("SELECT I.INVOICE_NUMBER, T.TEXT FROM INVOICE I, INVOICE_ITEM T "
                       "WHERE I.INVOICE_NUMBER = T.INVOICE_NUMBER AND T.SERVICE_FLAG = 1 "
                       "ORDER BY I.INVOICE_NUMBER DESC").fetchall()
    expect(rows, "service lines of invoices")
    expect(all(r.TEXT for r in rows), "service lines have text")
    equal([r.INVOICE_NUMBER for r in rows], sorted((r.INVOICE_NUMBER for r in rows),
                                                   reverse=True), "descending order")
    expect_error(cur, "SELECT MAX(TEXT) FROM INVOICE_ITEM", [], "42000",
                 "mixture of aggregate and memo values")


def test_parameters(cur):
    refs = [r.ACCOUNT_REF for r in cur.execute("SELECT ACCOUNT_REF FROM SALES_LEDGER")]
    expect(len(refs) > 3, "sales accounts")
    all_rows = cur.execute("SELECT ACCOUNT_REF, NAME, BALANCE, DATE_ACCOUNT_OPENED "
                           "FROM SALES_LEDGER").fetchall()
    # str
    for ref in refs[:3]:
        rows = cur.execute("SELECT ACCOUNT_REF FROM SALES_LEDGER WHERE ACCOUNT_REF = ?",
                           ref).fetchall()
        equal([r[0] for r in rows], [ref], f"account {ref}")
    rows = cur.execute("SELECT ACCOUNT_REF FROM SALES_LEDGER WHERE ACCOUNT_REF = ?",
                       refs[0].lower()).fetchall()
    equal([r[0] for r in rows], [refs[0]], "account in lower case")
    rows = cur.execute("SELECT NAME FROM SALES_LEDGER WHERE NAME LIKE ?", "C%").fetchall()
    equal(sorted(r[0] for r in rows),
          sorted(r.NAME for r in all_rows if r.NAME.upper().startswith("C")), "LIKE C%")
    # int, also beyond 32 bits against a double column
    equal(scalar(cur, "SELECT HEADER_NUMBER FROM AUDIT_HEADER WHERE HEADER_NUMBER = ?", 7), 7,
          "header 7")
    equal(scalar(cur, "SELECT COUNT(*) FROM AUDIT_HEADER WHERE HEADER_NUMBER <= ?", 100), 100,
          "headers up to 100")
    equal(scalar(cur, "SELECT COUNT(*) FROM SALES_LEDGER WHERE BALANCE < ?", 2 ** 40),
          len(all_rows), "balances below 2^40")
    equal(scalar(cur, "SELECT COUNT(*) FROM SALES_LEDGER WHERE BALANCE > ?", -(2 ** 33)),
          len(all_rows), "balances above -2^33")
    # A whole number beyond an INTEGER column's range compares as the number it is.
    equal(scalar(cur, "SELECT COUNT(*) FROM AUDIT_HEADER WHERE HEADER_NUMBER < ?", 2 ** 33),
          scalar(cur, "SELECT COUNT(*) FROM AUDIT_HEADER"), "headers below 2^33")
    equal(scalar(cur, "SELECT COUNT(*) FROM AUDIT_HEADER WHERE HEADER_NUMBER > ?", 2 ** 33), 0,
          "headers above 2^33")
    equal(scalar(cur, "SELECT COUNT(*) FROM AUDIT_HEADER WHERE HEADER_NUMBER < ?", 3.7), 3,
          "headers below 3.7")
    # float
    limit = 1000.5
    equal(scalar(cur, "SELECT COUNT(*) FROM SALES_LEDGER WHERE BALANCE > ?", limit),
          sum(1 for r in all_rows if r.BALANCE > limit), "balances above 1000.5")
    # datetime.date, against the same date as an escape and as fetched values
    dates = sorted(r[0] for r in cur.execute("SELECT DATE FROM AUDIT_HEADER").fetchall()
                   if r[0] is not None)
    expect(dates, "header dates")
    middle = dates[len(dates) // 2]
    by_param = scalar(cur, "SELECT COUNT(*) FROM AUDIT_HEADER WHERE DATE >= ?", middle)
    by_escape = scalar(cur, "SELECT COUNT(*) FROM AUDIT_HEADER WHERE DATE >= "
                            f"{{d '{middle.isoformat()}'}}")
    equal(by_param, sum(1 for d in dates if d >= middle), "dates from the middle on")
    equal(by_escape, by_param, "date escape and date parameter")
    rows = cur.execute("SELECT HEADER_NUMBER FROM AUDIT_HEADER WHERE DATE >= ? AND DATE < ?",
                       dates[0], dates[0] + datetime.timedelta(days=1)).fetchall()
    equal(len(rows), dates.count(dates[0]), "headers of the first day")
    # None is a null value; in this dialect null = null holds and x <> null
    # holds for every x that is not null.
    equal(cur.execute("SELECT ACCOUNT_REF FROM SALES_LEDGER WHERE ACCOUNT_REF = ?",
                      None).fetchall(), [], "no account reference is null")
    credits = [r[0] for r in cur.execute("SELECT DATE_LAST_CREDIT FROM SALES_LEDGER")]
    nulls = sum(1 for d in credits if d is None)
    expect(0 < nulls < len(credits), "some accounts without a credit date")
    equal(scalar(cur, "SELECT COUNT(*) FROM SALES_LEDGER WHERE DATE_LAST_CREDIT = ?", None),
          nulls, "dates equal to a null parameter")
    equal(scalar(cur, "SELECT COUNT(*) FROM SALES_LEDGER WHERE DATE_LAST_CREDIT <> ?", None),
          len(credits) - nulls, "dates other than a null parameter")
    # The same prepared statement executed again with other values.
    for n in (3, 5, 3):
        equal(scalar(cur, "SELECT COUNT(*) FROM AUDIT_HEADER WHERE HEADER_NUMBER <= ?", n), n,
              f"headers up to {n}")


def test_fetchmany(cur):
    cur.execute("SELECT SPLIT_NUMBER FROM AUDIT_SPLIT")
    got = []
    while True:
        batch = cur.fetchmany(100)
        if not batch:
            break
        expect(len(batch) <= 100, "batch size")
        got.extend(r[0] for r in batch)
    equal(len(got), S.company.splits, "splits fetched in batches")
    equal(len(set(got)), len(got), "split numbers are distinct")
    cur.execute("SELECT SPLIT_NUMBER FROM AUDIT_SPLIT")
    equal([r[0] for r in cur.fetchall()], got, "fetchall gives the same rows")
    equal(cur.fetchone(), None, "nothing after the last row")


def test_aggregates_and_joins(cur):
    rows = cur.execute("SELECT ACCOUNT_REF, BALANCE FROM SALES_LEDGER").fetchall()
    total = scalar(cur, "SELECT SUM(BALANCE) FROM SALES_LEDGER")
    expect(abs(total - sum(r.BALANCE for r in rows)) < 0.005, "sum of balances")
    grouped = cur.execute("SELECT TYPE, COUNT(*) FROM AUDIT_HEADER GROUP BY TYPE").fetchall()
    equal(sum(r[1] for r in grouped), S.company.headers, "headers by type")
    types = [r[0] for r in cur.execute("SELECT TYPE FROM AUDIT_HEADER").fetchall()]
    equal({r[0]: r[1] for r in grouped}, {t: types.count(t) for t in set(types)},
          "count per type")
    joined = cur.execute("SELECT S.ACCOUNT_REF, H.HEADER_NUMBER FROM SALES_LEDGER S, "
                         "AUDIT_HEADER H WHERE S.ACCOUNT_REF = H.ACCOUNT_REF").fetchall()
    # The join follows each sales account's own transactions: those of the
    # sales types (a supplier may have the same reference).
    refs = {r.ACCOUNT_REF for r in rows}
    headers = cur.execute("SELECT ACCOUNT_REF, HEADER_NUMBER, TYPE FROM AUDIT_HEADER").fetchall()
    sales_types = {"SI", "SC", "SR", "SA", "SD"}
    equal(sorted(tuple(r) for r in joined),
          sorted((h.ACCOUNT_REF, h.HEADER_NUMBER) for h in headers
                 if h.ACCOUNT_REF in refs and h.TYPE in sales_types),
          "sales accounts joined to their headers")


def test_errors(cur):
    expect_error(cur, "SELECT NAME FROM NO_SUCH_TABLE", [], "42S02", "Table not found: NO_SUCH_TABLE",
                 pyodbc.ProgrammingError)
    expect_error(cur, "SELECT NO_SUCH_COLUMN FROM SALES_LEDGER", [], "42S22",
                 "Column not found: NO_SUCH_COLUMN")
    expect_error(cur, "SELEKT NAME FROM SALES_LEDGER", [], "42000", "Syntax error")
    expect_error(cur, "DELETE FROM SALES_LEDGER", [], "HYC00",
                 "The driver is read-only: DELETE is not supported")
    # The cursor is usable after an error.
    equal(scalar(cur, "SELECT COUNT(*) FROM AUDIT_HEADER"), S.company.headers, "after errors")
    try:
        pyodbc.connect(S.dsn_string(pwd="wrong"))
    except pyodbc.Error as e:
        equal(sqlstate(e), "28000", "SQLSTATE of a wrong password")
    else:
        raise AssertionError("a wrong password connected")
    # A user with sales rights only reads the sales ledger but not the nominal one.
    clerk = pyodbc.connect(S.dsn_string(S.clerk_uid, S.clerk_pwd))
    ccur = clerk.cursor()
    expect(scalar(ccur, "SELECT COUNT(*) FROM SALES_LEDGER") > 0, "clerk reads sales")
    expect_error(ccur, "SELECT COUNT(*) FROM NOMINAL_LEDGER", [], "42000",
                 "User does not have access rights: NOMINAL_LEDGER")
    clerk.close()


def test_timeout():
    """cnxn.timeout ends a statement that runs longer with HYT00."""
    cn = connect()
    cn.timeout = 1
    cur = cn.cursor()
    start = time.monotonic()
    # A three-way cross join of the audit trail: far longer than a second.
    expect_error(cur, "SELECT COUNT(*) FROM AUDIT_SPLIT A, AUDIT_SPLIT B, AUDIT_SPLIT C "
                      "WHERE A.NET_AMOUNT > B.NET_AMOUNT", [], "HYT00", "Timeout expired",
                 pyodbc.OperationalError)
    elapsed = time.monotonic() - start
    expect(0.9 <= elapsed < 10, f"the timeout ended the statement after {elapsed:.1f} s")
    cn.timeout = 0
    equal(scalar(cn.cursor(), "SELECT COUNT(*) FROM COMPANY"), 1, "without the timeout")
    cn.close()


def test_pandas(cn):
    import pandas

    with warnings.catch_warnings():
        # pandas names only SQLAlchemy and sqlite3 connections as tested.
        warnings.simplefilter("ignore", UserWarning)
        df = pandas.read_sql("SELECT ACCOUNT_REF, NAME, BALANCE, DATE_ACCOUNT_OPENED "
                             "FROM SALES_LEDGER", cn)
        cur = cn.cursor()
        equal(len(df), scalar(cur, "SELECT COUNT(*) FROM SALES_LEDGER"), "rows in the frame")
        equal(list(df.columns), ["ACCOUNT_REF", "NAME", "BALANCE", "DATE_ACCOUNT_OPENED"],
              "frame columns")
        equal(str(df["BALANCE"].dtype), "float64", "balance type")
        expect(abs(df["BALANCE"].sum() - scalar(cur, "SELECT SUM(BALANCE) FROM SALES_LEDGER"))
               < 0.005, "sum of balances")
        ref = df["ACCOUNT_REF"].iloc[0]
        one = pandas.read_sql("SELECT ACCOUNT_REF, NAME FROM SALES_LEDGER WHERE ACCOUNT_REF = ?",
                              cn, params=[ref])
        equal(list(one["ACCOUNT_REF"]), [ref], "frame of one account")
        contacts = pandas.read_sql("SELECT * FROM SALES_CONTACT", cn)
        equal(len(contacts), scalar(cur, "SELECT COUNT(*) FROM SALES_CONTACT"), "contacts")
        expect(all(isinstance(v, datetime.time) for v in contacts["START"]), "times")


def test_text_outside_ascii():
    """The application's texts are Windows-1252. The driver's wide interface
    describes text columns as wide and widens the bytes itself, so pyodbc with
    its defaults (no setdecoding or setencoding) reads "£", "é" and "€" as
    they are, and its str parameters (wide characters) come back to the code
    page; a character the code page cannot hold is refused by name."""
    text = "Café £5 €9"  # the generator's fourth delivery address line
    cn = connect()
    cur = cn.cursor()
    equal(scalar(cur, "SELECT DEL_ADDRESS_4 FROM COMPANY"), text,
          "text read with pyodbc's defaults")
    equal(cur.description[0][1], str, "a text column arrives as str")
    equal(scalar(cur, "SELECT COUNT(*) FROM COMPANY WHERE DEL_ADDRESS_4 = ?", text), 1,
          "str parameter holding £é€")
    equal(scalar(cur, "SELECT COUNT(*) FROM COMPANY WHERE DEL_ADDRESS_4 LIKE ?", "%£5 €%"), 1,
          "pattern with a pound and a euro sign")
    equal(scalar(cur, f"SELECT COUNT(*) FROM COMPANY WHERE DEL_ADDRESS_4 = '{text}'"), 1,
          "literal in the statement text")
    equal(scalar(cur, "SELECT DEL_ADDRESS_4 FROM COMPANY WHERE DEL_ADDRESS_4 = ?", text), text,
          "the row found by the parameter")
    # ODBC 2's 22005 is ODBC 3's 22018, the state an ODBC 3 client sees.
    expect_error(cur, "SELECT COUNT(*) FROM COMPANY WHERE DEL_ADDRESS_4 = ?", ["Café 中"],
                 "22018", "Character not representable in the company's character set: U+4E2D")
    # Column names and catalog results are wide text too.
    names = [c.column_name for c in cur.columns(table="COMPANY")]
    expect("DEL_ADDRESS_4" in names, "catalog names through the wide interface")
    cn.close()


def main():
    checks = Checks()
    checks.run("connect by DSN and by connection string", test_connect_dsn_and_dsnless)
    checks.run("with block, commit and rollback", test_with_block_and_transactions)
    cn = connect()
    cur = cn.cursor()
    checks.run("company and row counts", test_company_and_counts, cur)
    checks.run("known values", test_known_values, cur)
    checks.run("tables() and columns()", test_catalog, cur)
    checks.run("every table and every type", test_every_table_and_type, cur)
    checks.run("long text", test_long_text, cur)
    checks.run("parameters str/int/float/date/None", test_parameters, cur)
    checks.run("fetchmany and fetchall", test_fetchmany, cur)
    checks.run("aggregates and joins", test_aggregates_and_joins, cur)
    checks.run("errors with SQLSTATE and message", test_errors, cur)
    checks.run("pandas.read_sql", test_pandas, cn)
    checks.run("cnxn.timeout", test_timeout)
    cn.close()
    checks.run("text outside ASCII", test_text_outside_ascii)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
