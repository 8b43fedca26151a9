"""Small support for the client tests: named checks, the generator's report
and the connection strings of the test's ODBC configuration (run_client.sh)."""

import os
import re
import sys
import traceback


class Checks:
    """Runs named check functions, prints one line per check and a summary.

    A check fails when it raises; `expect` and `equal` raise with a message
    that says what differed."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def run(self, name, fn, *args):
        try:
            fn(*args)
        except Exception:  # noqa: BLE001 - every failure is reported the same way
            self.failed += 1
            print(f"FAIL {name}")
            traceback.print_exc(file=sys.stdout)
        else:
            self.passed += 1
            print(f"ok   {name}")
        sys.stdout.flush()

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed")
        return 0 if self.failed == 0 and self.passed > 0 else 1


def expect(cond, what):
    if not cond:
        raise AssertionError(what)


def equal(actual, expected, what):
    if actual != expected:
        raise AssertionError(f"{what}: got {actual!r}, expected {expected!r}")


class Company:
    """What the generator reported about the company it wrote."""

    def __init__(self, work):
        with open(os.path.join(work, "mkcompany.log"), encoding="utf-8") as f:
            text = f.read()
        m = re.search(r'Company "([^"]*)" written', text)
        expect(m, "company name in the generator's report")
        self.name = m.group(1)
        m = re.search(r"Financial year (\d+) starting in (\w+); (\d+) audit headers, (\d+) splits", text)
        expect(m, "financial year and counts in the generator's report")
        self.financial_year = int(m.group(1))
        months = ["January", "February", "March", "April", "May", "June", "July", "August",
                  "September", "October", "November", "December"]
        self.start_month = months.index(m.group(2)) + 1
        self.headers = int(m.group(3))
        self.splits = int(m.group(4))


class Setup:
    """The test's data source, users and data directory."""

    def __init__(self):
        env = os.environ
        self.dsn = env["VANTOR_DSN"]
        self.driver = env["VANTOR_DRIVER_NAME"]
        self.data = env["VANTOR_DATA"]
        self.uid = env["VANTOR_UID"]
        self.pwd = env["VANTOR_PWD"]
        self.clerk_uid = env["VANTOR_CLERK_UID"]
        self.clerk_pwd = env["VANTOR_CLERK_PWD"]
        self.work = env["VANTOR_WORK"]
        self.company = Company(self.work)

    def dsn_string(self, uid=None, pwd=None):
        return f"DSN={self.dsn};UID={uid or self.uid};PWD={pwd or self.pwd}"

    def dsnless_string(self, uid=None, pwd=None):
        return f"Driver={{{self.driver}}};DIR={self.data};UID={uid or self.uid};PWD={pwd or self.pwd}"

    def record_count(self, file_name, record_length):
        """Records of a data file, from its size (an independent count)."""
        return os.path.getsize(os.path.join(self.data, file_name)) // record_length
