"""LibreOffice (headless, driven through Python-UNO) opening the ODBC data
source as a database document, as Base does, and running queries on a
generated company: tables and columns, values of every SQL type through the
result set's typed getters, prepared statements with parameters, and errors
with their SQLSTATE and message. Run by run_client.sh, which sets up the data
source; LibreOffice runs with a throwaway user profile in the test's folder.

Exits with 77 (skipped) only when soffice is not installed."""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clientcheck import Checks, Setup, equal, expect  # noqa: E402

SOFFICE = shutil.which("soffice")
if SOFFICE is None:
    print("skipped: soffice is not installed (scripts/install-deps.sh installs libreoffice-base)")
    sys.exit(77)

import uno  # noqa: E402  (python3-uno, installed with LibreOffice)
from com.sun.star.sdbc import SQLException  # noqa: E402
from com.sun.star.util import Date as UnoDate  # noqa: E402

S = Setup()
START_TIMEOUT = 120  # seconds for soffice to accept connections


class Office:
    """A headless soffice of its own, reached over a named pipe."""

    def __init__(self):
        profile = os.path.join(S.work, "lo-profile")
        self.pipe = f"vantor_clients_{os.getpid()}"
        connect = f"pipe,name={self.pipe};urp;StarOffice.ComponentContext"
        self.log = open(os.path.join(S.work, "soffice.log"), "w")
        self.proc = subprocess.Popen(
            [SOFFICE, "--headless", "--invisible", "--nologo", "--norestore", "--nodefault",
             "--nolockcheck", f"-env:UserInstallation=file://{profile}", f"--accept={connect}"],
            stdout=self.log, stderr=subprocess.STDOUT)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            try:
                self.ctx = resolver.resolve(f"uno:{connect}")
                break
            except Exception:  # noqa: BLE001 - NoConnectException until it listens
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    self.close()
                    raise RuntimeError("soffice did not start; see soffice.log")
                time.sleep(0.5)
        self.smgr = self.ctx.ServiceManager

    def service(self, name):
        return self.smgr.createInstanceWithContext(name, self.ctx)

    def close(self):
        try:
            if getattr(self, "smgr", None) is not None:
                self.service("com.sun.star.frame.Desktop").terminate()
        except Exception:  # noqa: BLE001 - the bridge goes away with the process
            pass
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def rows(conn, sql):
    """Every row of a query, each column read with getString."""
    rs = conn.createStatement().executeQuery(sql)
    n = rs.getMetaData().getColumnCount()
    out = []
    while rs.next():
        out.append(tuple(None if (v := rs.getString(i)) == "" and rs.wasNull() else v
                         for i in range(1, n + 1)))
    return out


def scalar_int(rs):
    expect(rs.next(), "a row")
    return rs.getInt(1)


def test_database_document(office):
    """A database document naming the data source, stored and opened again."""
    dbctx = office.service("com.sun.star.sdb.DatabaseContext")
    ds = dbctx.createInstance()
    ds.URL = f"sdbc:odbc:{S.dsn}"
    ds.User = S.uid
    url = uno.systemPathToFileUrl(os.path.join(S.work, "company.odb"))
    ds.DatabaseDocument.storeAsURL(url, ())
    expect(os.path.getsize(os.path.join(S.work, "company.odb")) > 0, "document written")
    again = dbctx.getByName(url)
    equal(again.URL, f"sdbc:odbc:{S.dsn}", "data source of the document")
    conn = again.getConnection(S.uid, S.pwd)
    rs = conn.createStatement().executeQuery("SELECT NAME, FINANCIAL_YEAR FROM COMPANY")
    expect(rs.next(), "company row")
    equal((rs.getString(1), rs.getInt(2)), (S.company.name, S.company.financial_year),
          "company")
    conn.close()
    again.DatabaseDocument.close(True)


def test_counts(conn):
    st = conn.createStatement()
    equal(scalar_int(st.executeQuery("SELECT COUNT(*) FROM AUDIT_HEADER")), S.company.headers,
          "headers")
    equal(scalar_int(st.executeQuery("SELECT COUNT(*) FROM AUDIT_SPLIT")), S.company.splits,
          "splits")
    n = S.record_count("SALES.DTA", 2987)
    equal(len(rows(conn, "SELECT ACCOUNT_REF, NAME FROM SALES_LEDGER")), n, "sales accounts")


def test_tables_and_columns(conn):
    names = conn.getTables().getElementNames()
    equal(len(names), 61, "tables")
    for t in ("SALES_LEDGER", "AUDIT_SPLIT", "SALES_CONTACT", "TAX_CODE"):
        expect(t in names, f"{t} listed")
    md = conn.getMetaData()
    rs = md.getColumns(None, "%", "SALES_CONTACT", "%")
    cols = []
    while rs.next():
        cols.append((rs.getString(4), rs.getInt(5)))
    # LibreOffice's own type codes: DATE 91 and TIME 92 for the ODBC 2 codes 9 and 10.
    equal(cols, [("ACCOUNT_REF", 12), ("TELEPHONE", 12), ("CONTACT_NAME", 12),
                 ("DELEGATED", 12), ("CALL_DATE", 91), ("FOLLOW_UP_DATE", 91), ("START", 92),
                 ("END", 92), ("DURATION", 92), ("DETAILS", -1)], "columns of SALES_CONTACT")
    table = conn.getTables().getByName("SALES_CONTACT")
    equal(list(table.getColumns().getElementNames()), [c[0] for c in cols],
          "columns of the table object")


def test_typed_values(conn):
    st = conn.createStatement()
    rs = st.executeQuery("SELECT TAX_CODE, TAX_RATE, VAT_INCLUDE FROM TAX_CODE "
                         "WHERE TAX_RATE > 0")
    got = []
    while rs.next():
        got.append((rs.getString(1), rs.getDouble(2), rs.getInt(3)))
    equal(got, [("T1", 20.0, 1), ("T3", 17.5, 1), ("T5", 5.0, 1), ("T6", 15.0, 1),
                ("T8", 20.0, 1)], "text, double, tinyint")
    rs = st.executeQuery("SELECT HEADER_NUMBER, DATE, TYPE FROM AUDIT_HEADER "
                         "WHERE HEADER_NUMBER = 7")
    expect(rs.next(), "header 7")
    equal(rs.getLong(1), 7, "integer")
    d = rs.getDate(2)
    expect(1990 < d.Year < 2100 and 1 <= d.Month <= 12 and 1 <= d.Day <= 31, "a date")
    equal(rs.getString(2), f"{d.Year:04d}-{d.Month:02d}-{d.Day:02d}", "date as text")
    # Times of calls: the duration is the end less the start.
    rs = st.executeQuery("SELECT START, END, DURATION, CALL_DATE FROM SALES_CONTACT")
    n = 0
    while rs.next():
        s, e, dur = rs.getTime(1), rs.getTime(2), rs.getTime(3)
        secs = [t.Hours * 3600 + t.Minutes * 60 + t.Seconds for t in (s, e, dur)]
        equal(secs[1] - secs[0], secs[2], "call duration")
        expect(rs.getDate(4).Year > 1990, "call date")
        n += 1
    expect(n > 0, "calls")
    # Long text: an order line's text is its description, then further lines.
    rs = st.executeQuery("SELECT TEXT, DESCRIPTION, COMMENT_1, COMMENT_2 FROM SOP_ITEM "
                         "WHERE SERVICE_FLAG > 0")
    longest = 0
    while rs.next():
        equal(rs.getString(1).split("\r\n")[0], rs.getString(2),
              "first line of an order line's text")
        longest = max(longest, len(rs.getString(1)))
    expect(longest > 16, "long texts are whole")


def test_parameters(conn):
    refs = [r[0] for r in rows(conn, "SELECT ACCOUNT_REF FROM SALES_LEDGER")]
    balances = [float(r[0]) for r in rows(conn, "SELECT BALANCE FROM SALES_LEDGER")]
    ps = conn.prepareStatement("SELECT ACCOUNT_REF FROM SALES_LEDGER WHERE ACCOUNT_REF = ?")
    for ref in refs[:3]:
        ps.setString(1, ref)
        rs = ps.executeQuery()
        expect(rs.next(), f"account {ref}")
        equal(rs.getString(1), ref, "account by parameter")
        expect(not rs.next(), "one account")
    ps = conn.prepareStatement("SELECT COUNT(*) FROM AUDIT_HEADER WHERE HEADER_NUMBER <= ?")
    ps.setInt(1, 100)
    equal(scalar_int(ps.executeQuery()), 100, "integer parameter")
    ps = conn.prepareStatement("SELECT COUNT(*) FROM SALES_LEDGER WHERE BALANCE < ?")
    ps.setLong(1, 2 ** 40)
    equal(scalar_int(ps.executeQuery()), len(refs), "64-bit parameter")
    ps = conn.prepareStatement("SELECT COUNT(*) FROM SALES_LEDGER WHERE BALANCE > ?")
    ps.setDouble(1, 1000.5)
    equal(scalar_int(ps.executeQuery()), sum(1 for b in balances if b > 1000.5),
          "double parameter")
    dates = sorted(r[0] for r in rows(conn, "SELECT DATE FROM AUDIT_HEADER") if r[0])
    middle = dates[len(dates) // 2]
    y, m, d = (int(x) for x in middle.split("-"))
    ps = conn.prepareStatement("SELECT COUNT(*) FROM AUDIT_HEADER WHERE DATE >= ?")
    ps.setDate(1, UnoDate(d, m, y))
    equal(scalar_int(ps.executeQuery()), sum(1 for x in dates if x >= middle), "date parameter")
    credits = [r[0] for r in rows(conn, "SELECT DATE_LAST_CREDIT FROM SALES_LEDGER")]
    ps = conn.prepareStatement("SELECT COUNT(*) FROM SALES_LEDGER WHERE DATE_LAST_CREDIT = ?")
    ps.setNull(1, 91)  # LibreOffice's DATE
    equal(scalar_int(ps.executeQuery()), sum(1 for c in credits if c is None),
          "null parameter (null = null)")


def test_whole_table(office, conn):
    """A whole table opened as Calc's import and Base's table view do: a row
    set on the table, whose statement LibreOffice writes and parses itself,
    quoting the name with the driver's identifier quote character."""
    equal(conn.getMetaData().getIdentifierQuoteString(), '"', "identifier quote character")
    rs = office.service("com.sun.star.sdb.RowSet")
    rs.ActiveConnection = conn
    rs.CommandType = 0  # com.sun.star.sdb.CommandType.TABLE
    rs.Command = "TAX_CODE"
    rs.execute()
    got = []
    while rs.next():
        got.append(rs.getString(1))
    equal(sorted(got), sorted(r[0] for r in rows(conn, "SELECT TAX_CODE FROM TAX_CODE")),
          "rows of the table")
    expect(len(got) > 0, "a table with rows")


def sql_error(conn, sql):
    try:
        conn.createStatement().executeQuery(sql)
    except SQLException as e:
        return e.SQLState, e.Message
    raise AssertionError(f"{sql!r} did not fail")


def test_errors(conn):
    state, message = sql_error(conn, "SELECT NAME FROM NO_SUCH_TABLE")
    expect(state in ("S0002", "42S02"), f"SQLSTATE {state}")
    expect("Table not found: NO_SUCH_TABLE" in message, f"message {message!r}")
    state, message = sql_error(conn, "SELECT NO_SUCH_COLUMN FROM COMPANY")
    expect(state in ("S0022", "42S22"), f"SQLSTATE {state}")
    expect("Column not found: NO_SUCH_COLUMN" in message, f"message {message!r}")
    equal(scalar_int(conn.createStatement().executeQuery("SELECT COUNT(*) FROM AUDIT_HEADER")),
          S.company.headers, "usable after errors")


def test_wrong_password(office):
    dm = office.service("com.sun.star.sdbc.DriverManager")
    user = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
    user.Name, user.Value = "user", S.uid
    pwd = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
    pwd.Name, pwd.Value = "password", "wrong"
    try:
        dm.getConnectionWithInfo(f"sdbc:odbc:{S.dsn}", (user, pwd))
    except SQLException as e:
        equal(e.SQLState, "28000", "SQLSTATE of a wrong password")
        return
    raise AssertionError("a wrong password connected")


def test_text_outside_ascii(office):
    """The application's texts are Windows-1252: the data source's character
    set setting tells LibreOffice so."""
    text = "Café £5 €"
    # The company's fifth address line (61 bytes at offset 308 of SETUP.DTA).
    with open(os.path.join(S.data, "SETUP.DTA"), "r+b") as f:
        f.seek(308)
        f.write(text.encode("cp1252").ljust(61, b"\0"))
    ds = office.service("com.sun.star.sdb.DatabaseContext").createInstance()
    ds.URL = f"sdbc:odbc:{S.dsn}"
    charset = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
    charset.Name, charset.Value = "CharSet", "windows-1252"
    ds.Info = (charset,)
    conn = ds.getConnection(S.uid, S.pwd)
    rs = conn.createStatement().executeQuery("SELECT ADDRESS_5 FROM COMPANY")
    expect(rs.next(), "company row")
    equal(rs.getString(1), text, "text read as Windows-1252")
    ps = conn.prepareStatement("SELECT COUNT(*) FROM COMPANY WHERE ADDRESS_5 = ?")
    ps.setString(1, text)
    equal(scalar_int(ps.executeQuery()), 1, "text parameter")
    conn.close()


def main():
    checks = Checks()
    office = Office()
    try:
        checks.run("database document on the ODBC data source", test_database_document, office)
        dbctx = office.service("com.sun.star.sdb.DatabaseContext")
        ds = dbctx.createInstance()
        ds.URL = f"sdbc:odbc:{S.dsn}"
        conn = ds.getConnection(S.uid, S.pwd)
        checks.run("counts", test_counts, conn)
        checks.run("tables and columns", test_tables_and_columns, conn)
        checks.run("a whole table as Calc imports it", test_whole_table, office, conn)
        checks.run("values of every type", test_typed_values, conn)
        checks.run("prepared statements with parameters", test_parameters, conn)
        checks.run("errors with SQLSTATE and message", test_errors, conn)
        checks.run("wrong password", test_wrong_password, office)
        conn.close()
        # Last: it rewrites a field of the company.
        checks.run("text outside ASCII", test_text_outside_ascii, office)
    finally:
        office.close()
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
