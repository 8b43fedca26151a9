#!/usr/bin/env python3
"""Differential and metamorphic query checker.

Reads every table of a company through plain scans (a data source with index
use off) into an in-memory SQLite database, then runs generated queries of the
shapes reports use on the driver and on SQLite and compares the rows. The
dialect's documented differences from standard SQL are translated on the way
to SQLite (NULL = NULL is true, OR binds tighter than AND, NULL counts as 0 in
arithmetic, SUM of nothing is 0, text compares without regard to case,
comparisons of numbers allow 5e-9). Metamorphic checks compare the driver
with itself where no translation is needed: index use on and off, the tables
of an inner join in every order, a trivially true condition added, a
predicate's rows split into p, its opposite and IS NULL, TOP n against the
first n rows of the sorted whole, COUNT(*) against the rows fetched.

Run by tests/clients/run_client.sh, which generates the company and writes
the data sources (VANTOR_DSN with index use, VANTOR_DSN_NOINDEX without):

    diffcheck.py --seed N --seconds S [--families a,b,...]

Every query found wrong is kept in regressions.sql (replayed first); a case
marked "-- known: ITEM" stands for a fault already filed and is skipped.
Prints each difference with a minimal reproduction in the regression file's
form, a summary line, and exits 1 when any difference was found.
"""

import argparse
import collections
import datetime
import functools
import itertools
import json
import os
import random
import re
import sqlite3
import sys
import threading
import time

try:
    import pyodbc
except ImportError:
    print("pyodbc is not installed")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

# The driver compares numbers with this tolerance: a smaller difference is
# equality.
TOLERANCE = 5e-9
# Results larger than this are not worth a query's time on a small company.
MAX_ROWS = 20000

# ODBC SQL types of SQLColumns, by the kind of value the checker generates.
KIND_OF_TYPE = {12: "text", 1: "text", -1: "long", -6: "tiny", 5: "int", 4: "int",
                8: "float", 6: "float", 7: "float", 9: "date", 10: "time",
                91: "date", 92: "time"}

# Families of generated queries. The differential ones compare with SQLite;
# the metamorphic ones compare the driver with itself.
DIFFERENTIAL = ["filter", "join", "ledger", "category", "self", "outer", "group", "top",
                "distinct", "param", "arith", "numeric", "empty", "alias", "money"]
METAMORPHIC = ["index", "permute", "truewhere", "partition", "topn", "count", "legacy"]
FAMILIES = DIFFERENTIAL + METAMORPHIC

# Joins of an item table to its document negate the amounts of credit-note
# lines; those columns are left out of queries that hold both tables.
NEGATED_ITEM_COLUMNS = {"QUANTITY", "FOREIGN_DISCOUNT_AMOUNT", "DISCOUNT_AMOUNT",
                        "FULL_NET_AMOUNT", "NET_AMOUNT", "TAX_AMOUNT", "GROSS_AMOUNT",
                        "FOREIGN_FULL_NET_AMOUNT", "FOREIGN_NET_AMOUNT", "FOREIGN_TAX_AMOUNT",
                        "FOREIGN_GROSS_AMOUNT"}
ITEM_DOCUMENT = {"INVOICE_ITEM": "INVOICE", "SOP_ITEM": "SALES_ORDER",
                 "POP_ITEM": "PURCHASE_ORDER"}
# A join of a ledger to the audit headers by account means the ledger's own
# transactions: the header types of that ledger.
LEDGER_TYPES = {"SALES_LEDGER": ("SI", "SC", "SR", "SA", "SD"),
                "PURCHASE_LEDGER": ("PI", "PC", "PP", "PA", "PD")}
# Flags of the documents, the empty text when not set: the family "empty"
# compares them with the empty text half the time.
FLAG_BLANK_COLUMNS = {(t, c) for t in ("INVOICE", "SALES_ORDER", "PURCHASE_ORDER")
                      for c in ("PRINTED", "POSTED")}
# Tables whose rows are read from the charts (shared slot), and the numbered
# report outputs, which read as empty without a report number.
CHART_TABLES = {"CHART_LIST", "CAT_TITLE", "CATEGORY"}
SKIP_TABLES = {"REMITTANCE", "UPDATE_LEDGER", "VAT_SUMMARY", "VAT_RETURN"}


# ---------------------------------------------------------------------------
# The company: dictionary, relationships and rows

class Column:
    def __init__(self, table, name, sqltype, size):
        self.table = table
        self.name = name
        self.sqltype = sqltype
        self.kind = KIND_OF_TYPE.get(sqltype, "other")
        self.size = size


class Company:
    """Tables and columns from the catalog, rows from plain scans, kept in an
    in-memory SQLite database with the dialect's text comparison."""

    def __init__(self, cursor):
        self.columns = {}  # table -> [Column]
        self.values = {}  # (table, column) -> sorted distinct non-null values
        self.counts = {}
        self.db = sqlite3.connect(":memory:")
        tables = [t.table_name for t in cursor.tables()]
        for t in tables:
            if t in SKIP_TABLES:
                continue
            cols = [Column(t, c.column_name, c.data_type, c[6]) for c in cursor.columns(table=t)]
            rows = cursor.execute(f"SELECT * FROM {t}").fetchall()
            names = [d[0] for d in cursor.description]
            if names != [c.name for c in cols]:
                raise RuntimeError(f"SELECT * of {t} names {names}, the catalog {[c.name for c in cols]}")
            self.columns[t] = cols
            self.counts[t] = len(rows)
            decl = ", ".join(f'"{c.name}" {sqlite_decl(c)}' for c in cols)
            self.db.execute(f'CREATE TABLE "{t}" ({decl})')
            marks = ", ".join("?" * len(cols))
            self.db.executemany(f'INSERT INTO "{t}" VALUES ({marks})',
                                [tuple(to_sqlite(v) for v in r) for r in rows])
            for i, c in enumerate(cols):
                vals = {r[i] for r in rows if r[i] is not None}
                self.values[(t, c.name)] = sorted(vals, key=lambda v: (str(type(v)), v))
        self.all_names = {c.name.upper() for cs in self.columns.values() for c in cs}
        # Columns that hold a NULL somewhere; an equality of two columns that
        # never do is a plain "=" for SQLite, which can then index the join.
        NEVER_NULL.update((t, c.name) for t, cs in self.columns.items() for c in cs
                          if self.db.execute(f'SELECT 1 FROM "{t}" WHERE "{c.name}" IS NULL LIMIT 1')
                          .fetchone() is None)
        self.relationships = read_relationships()

    def table(self, t):
        return self.columns[t]

    def column(self, t, name):
        for c in self.columns[t]:
            if c.name == name:
                return c
        raise KeyError(f"{t}.{name}")


def sqlite_decl(c):
    if c.kind in ("text", "long"):
        return "TEXT COLLATE NOCASE"
    if c.kind in ("int", "tiny"):
        return "INTEGER"
    if c.kind == "float":
        return "REAL"
    return "TEXT"


def to_sqlite(v):
    if isinstance(v, (datetime.date, datetime.time)):
        return v.isoformat()
    if isinstance(v, bool):
        return int(v)
    return v


def read_relationships():
    """The relationship table of the data dictionary's documentation."""
    path = os.path.join(SOURCE, "docs", "dictionary.md")
    rels = []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    section = text.split("## Relationships", 1)[1].split("\n## ", 1)[0]
    row = re.compile(r"^\| \[(\w+)\]\(#\w+\) \| `(\w+)` \| \[(\w+)\]\(#\w+\) \| `(\w+)` \|$")
    for line in section.splitlines():
        m = row.match(line)
        if m:
            rels.append((m.group(1), m.group(2), m.group(3), m.group(4)))
    if len(rels) < 10:
        raise RuntimeError(f"only {len(rels)} relationships read from {path}")
    return rels


# ---------------------------------------------------------------------------
# Query model. Expressions and conditions render twice: in the driver's
# dialect and in SQLite's, where the dialect's rules are spelled out.

class Ctx:
    """Rendering state: the target and the parameters collected in order."""

    def __init__(self, target):
        self.target = target  # "driver" or "sqlite"
        self.params = []
        # Aliases an outer join may extend with nulls: their columns are NULL
        # in those rows whatever the company holds.
        self.nullable = set()


class ColRef:
    def __init__(self, alias, col):
        self.alias = alias
        self.col = col
        self.kind = col.kind

    def render(self, ctx):
        return f"{self.alias}.{self.col.name}"

    def columns(self):
        return [self]


class Lit:
    def __init__(self, value, kind, param=False):
        self.value = value
        self.kind = kind
        self.param = param

    def render(self, ctx):
        v = self.value
        if self.param:
            if ctx.target == "driver":
                ctx.params.append(v)
                return "?"
            # Numbered, since the translation may use a value twice.
            ctx.params.append(to_sqlite(v))
            return f"?{len(ctx.params)}"
        if self.kind in ("text", "long"):
            return f"'{v}'"
        if self.kind == "date":
            return f"{{d '{v.isoformat()}'}}" if ctx.target == "driver" else f"'{v.isoformat()}'"
        if self.kind == "time":
            return f"{{t '{v.isoformat()}'}}" if ctx.target == "driver" else f"'{v.isoformat()}'"
        return num_text(v)

    def columns(self):
        return []


def num_text(v):
    if isinstance(v, float):
        if v == int(v) and abs(v) < 1e15:
            return f"{int(v)}.0"
        return repr(v)
    return str(v)


class Arith:
    """Arithmetic on numbers: a NULL operand counts as 0, a divisor below the
    tolerance gives 0; the result is a double."""

    def __init__(self, op, left, right):
        self.op, self.left, self.right = op, left, right
        self.kind = "float"

    def render(self, ctx):
        a, b = self.left.render(ctx), self.right.render(ctx)
        if ctx.target == "driver":
            return f"({a} {self.op} {b})"
        a, b = f"coalesce({a}, 0)", f"coalesce({b}, 0)"
        if self.op == "/":
            return f"(CASE WHEN abs({b}) < {TOLERANCE} THEN 0.0 ELSE {a} * 1.0 / {b} END)"
        return f"({a} * 1.0 {self.op} {b})"

    def columns(self):
        return self.left.columns() + self.right.columns()


class DateArith:
    """A date plus or minus days (a date), or a date minus a date (days); a
    NULL operand gives NULL."""

    def __init__(self, op, left, right):
        self.op, self.left, self.right = op, left, right
        self.kind = "int" if right.kind == "date" else "date"

    def render(self, ctx):
        a, b = self.left.render(ctx), self.right.render(ctx)
        if ctx.target == "driver":
            return f"({a} {self.op} {b})"
        if self.kind == "int":
            return f"CAST(round(julianday({a}) - julianday({b})) AS INTEGER)"
        return f"date({a}, '{self.op}' || ({b}) || ' days')"

    def columns(self):
        return self.left.columns() + self.right.columns()


def grouped(expr, rendered, ctx):
    """A value as DISTINCT and GROUP BY see it: the dialect takes numbers
    within its tolerance as one value (a stored 443.34999999999997 and 443.35
    are one group), so SQLite groups doubles rounded well inside it."""
    if ctx.target == "sqlite" and expr.kind == "float":
        return f"round({rendered}, 8)"
    return rendered


class Agg:
    def __init__(self, fn, arg, distinct=False):
        self.fn, self.arg, self.distinct = fn, arg, distinct
        if fn == "COUNT":
            self.kind = "int"
        elif fn in ("SUM", "AVG"):
            self.kind = "float"
        else:
            self.kind = arg.kind

    def render(self, ctx):
        if self.arg is None:
            return "COUNT(*)"
        a = self.arg.render(ctx)
        if self.distinct:
            return f"{self.fn}(DISTINCT {grouped(self.arg, a, ctx)})"
        if ctx.target == "sqlite" and self.fn == "SUM":
            return f"TOTAL({a})"
        return f"{self.fn}({a})"

    def columns(self):
        return [] if self.arg is None else self.arg.columns()


def cmp_sqlite(op, a, b, kind):
    """A comparison with the dialect's two-valued NULL rules: = is true for
    two NULLs, <> true for one NULL, ordering comparisons false with a NULL."""
    if kind in ("int", "tiny") and op in ("=", "<>"):
        return f"({a} IS {b})" if op == "=" else f"({a} IS NOT {b})"
    if kind in ("int", "float", "tiny"):
        if op == "=":
            return f"coalesce(abs({a} - {b}) < {TOLERANCE}, {a} IS {b})"
        if op == "<>":
            return f"NOT coalesce(abs({a} - {b}) < {TOLERANCE}, {a} IS {b})"
        bound = {"<": f"<= -{TOLERANCE}", ">": f">= {TOLERANCE}", "<=": f"< {TOLERANCE}",
                 ">=": f"> -{TOLERANCE}"}[op]
        return f"coalesce(({a}) - ({b}) {bound}, 0)"
    if op == "=":
        return f"({a} IS {b})"
    if op == "<>":
        return f"({a} IS NOT {b})"
    return f"coalesce({a} {op} {b}, 0)"


NEVER_NULL = set()  # (table, column) without a NULL in the company


def plain_equality(a, b, ctx):
    return isinstance(a, ColRef) and isinstance(b, ColRef) and a.kind in ("text", "int", "tiny") \
        and (a.col.table, a.col.name) in NEVER_NULL and (b.col.table, b.col.name) in NEVER_NULL \
        and a.alias not in ctx.nullable and b.alias not in ctx.nullable


OPPOSITE = {"=": "<>", "<>": "=", "<": ">=", ">=": "<", ">": "<=", "<=": ">"}


class Cmp:
    def __init__(self, op, left, right):
        self.op, self.left, self.right = op, left, right

    def render(self, ctx):
        a, b = self.left.render(ctx), self.right.render(ctx)
        if ctx.target == "driver":
            return f"{a} {self.op} {b}"
        if self.op == "=" and plain_equality(self.left, self.right, ctx):
            s = f"{a} = {b}"
        else:
            s = cmp_sqlite(self.op, a, b, self.left.kind)
        ledger = getattr(self, "ledger", None)
        if ledger:
            types = ", ".join(f"'{t}'" for t in LEDGER_TYPES[ledger[1]])
            s = f"({s} AND {ledger[0]}.TYPE IN ({types}))"
        return s

    def opposite(self):
        return Cmp(OPPOSITE[self.op], self.left, self.right)

    def null_goes_nowhere(self):
        return self.op not in ("=", "<>")

    def null_operands(self):
        """The columns whose NULL makes this comparison and its opposite both
        false: a column compared directly or inside date arithmetic (a NULL
        operand gives NULL), not inside arithmetic (NULL counts as 0)."""
        cols = []
        for side in (self.left, self.right):
            if isinstance(side, ColRef):
                cols.append(side)
            elif isinstance(side, DateArith):
                cols.extend(c for c in side.columns() if isinstance(c, ColRef))
        return cols

    def columns(self):
        return self.left.columns() + self.right.columns()


class Like:
    def __init__(self, col, pattern, neg=False):
        self.col, self.pattern, self.neg = col, pattern, neg

    def render(self, ctx):
        a, p = self.col.render(ctx), self.pattern.render(ctx)
        if ctx.target == "driver":
            return f"{a} {'NOT LIKE' if self.neg else 'LIKE'} {p}"
        r = f"coalesce({a} LIKE {p}, 0)"
        return f"NOT {r}" if self.neg else r

    def opposite(self):
        return Like(self.col, self.pattern, not self.neg)

    def null_goes_nowhere(self):
        return False

    def columns(self):
        return self.col.columns()


class In:
    def __init__(self, col, values, neg=False):
        self.col, self.values, self.neg = col, values, neg

    def render(self, ctx):
        a = self.col.render(ctx)
        if ctx.target == "driver":
            vals = ", ".join(v.render(ctx) for v in self.values)
            return f"{a} {'NOT IN' if self.neg else 'IN'} ({vals})"
        if self.col.kind in ("int", "float", "tiny"):
            r = "(" + " OR ".join(cmp_sqlite("=", a, v.render(ctx), self.col.kind)
                                  for v in self.values) + ")"
        else:
            vals = ", ".join(v.render(ctx) for v in self.values)
            r = f"coalesce({a} IN ({vals}), 0)"
        return f"NOT {r}" if self.neg else r

    def opposite(self):
        return In(self.col, self.values, not self.neg)

    def null_goes_nowhere(self):
        return False

    def columns(self):
        return self.col.columns()


class Between:
    def __init__(self, col, lo, hi, neg=False):
        self.col, self.lo, self.hi, self.neg = col, lo, hi, neg

    def render(self, ctx):
        a = self.col.render(ctx)
        lo, hi = self.lo.render(ctx), self.hi.render(ctx)
        if ctx.target == "driver":
            return f"{a} {'NOT BETWEEN' if self.neg else 'BETWEEN'} {lo} AND {hi}"
        k = self.col.kind
        if self.neg:
            return f"({cmp_sqlite('<', a, lo, k)} OR {cmp_sqlite('>', a, hi, k)})"
        return f"({cmp_sqlite('>=', a, lo, k)} AND {cmp_sqlite('<=', a, hi, k)})"

    def opposite(self):
        return Between(self.col, self.lo, self.hi, not self.neg)

    def null_goes_nowhere(self):
        return True

    def columns(self):
        return self.col.columns()


class IsNull:
    def __init__(self, col, neg=False):
        self.col, self.neg = col, neg

    def render(self, ctx):
        return f"{self.col.render(ctx)} IS {'NOT ' if self.neg else ''}NULL"

    def opposite(self):
        return IsNull(self.col, not self.neg)

    def null_goes_nowhere(self):
        return False

    def columns(self):
        return self.col.columns()


class Chain:
    """Conditions joined by AND and OR. Written without parentheses (flat) it
    follows the dialect: OR binds more tightly than AND, so SQLite gets the
    groups spelled out."""

    def __init__(self, items, ops, paren):
        self.items, self.ops, self.paren = items, ops, paren

    def render(self, ctx):
        if ctx.target == "driver":
            parts = [self.items[0].render(ctx)]
            for op, it in zip(self.ops, self.items[1:]):
                parts.append(op)
                parts.append(it.render(ctx))
            s = " ".join(parts)
            return f"({s})" if self.paren else s
        # SQLite: AND groups of OR runs.
        groups, run = [], [self.items[0]]
        for op, it in zip(self.ops, self.items[1:]):
            if op == "AND":
                groups.append(run)
                run = [it]
            else:
                run.append(it)
        groups.append(run)
        return "(" + " AND ".join("(" + " OR ".join(f"({i.render(ctx)})" for i in g) + ")"
                                  for g in groups) + ")"

    def columns(self):
        return [c for i in self.items for c in i.columns()]


def conj(conds):
    """AND of conditions, each kept whole."""
    conds = [c for c in conds if c is not None]
    if not conds:
        return None
    if len(conds) == 1:
        return conds[0]
    return Chain([Group(c) for c in conds], ["AND"] * (len(conds) - 1), False)


class Group:
    """A condition in parentheses."""

    def __init__(self, cond):
        self.cond = cond

    def render(self, ctx):
        return f"({self.cond.render(ctx)})"

    def columns(self):
        return self.cond.columns()


class Source:
    def __init__(self, table, alias):
        self.table, self.alias = table, alias


class Query:
    """One SELECT. joins: "comma" (join conditions in WHERE), "inner" (JOIN
    ... ON), "left", "right", "oj" (the escape around a LEFT JOIN); on[i]
    is the condition joining sources[i] to the ones before it."""

    def __init__(self):
        self.family = ""
        self.sources = []
        self.join = "comma"
        self.on = []  # per source (None for the first)
        self.items = []
        self.where = None
        self.group = []
        self.having = None
        self.order = []  # (item index, desc)
        self.top = None
        self.distinct = False
        self.aliases = []  # AS names of the items
        self.order_by_alias = False  # ORDER BY names the items by their aliases
        self.known = ""  # filed fault this shape is known to meet

    def copy(self):
        q = Query()
        q.__dict__.update({k: (list(v) if isinstance(v, list) else v) for k, v in self.__dict__.items()})
        return q

    def render(self, target, count_only=False):
        ctx = Ctx(target)
        if len(self.sources) > 1 and self.join in ("left", "oj"):
            ctx.nullable = {x.alias for x in self.sources[1:]}
        elif len(self.sources) > 1 and self.join == "right":
            ctx.nullable = {x.alias for x in self.sources[:-1]}
        if count_only:
            sel = "COUNT(*)"
        elif self.aliases:
            sel = ", ".join(f"{i.render(ctx)} AS {a}" for i, a in zip(self.items, self.aliases))
        elif self.distinct:
            sel = ", ".join(grouped(i, i.render(ctx), ctx) for i in self.items)
        else:
            sel = ", ".join(i.render(ctx) for i in self.items)
        head = "SELECT "
        if self.distinct and not count_only:
            head += "DISTINCT "
        if self.top is not None and target == "driver" and not count_only:
            head += f"TOP {self.top} "
        frm = self.render_from(ctx)
        conds = []
        if self.join == "comma":
            conds += [c for c in self.on if c is not None]
        if self.where is not None:
            conds.append(self.where)
        where = conj(conds)
        sql = head + sel + " FROM " + frm
        if where is not None:
            sql += " WHERE " + where.render(ctx)
        if not count_only:
            if self.group:
                sql += " GROUP BY " + ", ".join(grouped(g, g.render(ctx), ctx) for g in self.group)
            if self.having is not None:
                sql += " HAVING " + self.having.render(ctx)
            if self.order:
                sql += " ORDER BY " + ", ".join(
                    (self.aliases[i] if self.order_by_alias else self.items[i].render(ctx))
                    + (" DESC" if d else "") for i, d in self.order)
        return sql, ctx.params

    def render_from(self, ctx):
        s = self.sources
        names = [f"{x.table} {x.alias}" for x in s]
        if self.join == "comma" or len(s) == 1:
            return ", ".join(names)
        word = {"inner": "INNER JOIN", "left": "LEFT OUTER JOIN", "oj": "LEFT OUTER JOIN",
                "right": "RIGHT OUTER JOIN"}[self.join]
        out = names[0]
        for i in range(1, len(s)):
            if i > 1 and ctx.target == "driver":
                out = f"({out})"
            out = f"{out} {word} {names[i]} ON {self.on[i].render(ctx)}"
        if self.join == "oj" and ctx.target == "driver":
            out = "{oj " + out + "}"
        return out


# ---------------------------------------------------------------------------
# Generator

class Gen:
    def __init__(self, company, rng):
        self.c = company
        self.r = rng
        rels = company.relationships
        self.rels = [x for x in rels if x[0] in company.columns and x[2] in company.columns]
        # Joins outside the relationships: columns of the same name and kind
        # in two tables (account references, stock codes, ...).
        rel_pairs = {(a, b, c_, d) for a, b, c_, d in self.rels} | {(c_, d, a, b) for a, b, c_, d in self.rels}
        by_name = {}
        for t, cols in company.columns.items():
            if company.counts[t] == 0:
                continue
            for col in cols:
                if col.kind in ("text", "int"):
                    by_name.setdefault((col.name, col.kind), []).append(t)
        self.pairs = []
        for (name, _), ts in by_name.items():
            for a, b in itertools.combinations(ts, 2):
                if (a, name, b, name) in rel_pairs or a in CHART_TABLES or b in CHART_TABLES:
                    continue
                if len(company.values[(a, name)]) < 2 or len(company.values[(b, name)]) < 2:
                    continue
                self.pairs.append((a, name, b, name))
        self.tables = [t for t in company.columns if company.counts[t] > 0]
        # Whether literals and parameters may be the empty text (the family
        # "empty" checks those).
        self.empty_text = False
        # Whether decimal literals are written as a user types amounts, to
        # two places (the family "money"), rather than as the stored double.
        self.typed_money = False

    # -- values --

    def usable(self, col, alias_tables):
        """Columns a condition or item may use in a statement over these tables."""
        if col.kind in ("other", "long"):
            return False
        if col.table in ITEM_DOCUMENT and ITEM_DOCUMENT[col.table] in alias_tables \
                and col.name in NEGATED_ITEM_COLUMNS:
            return False
        return True

    def literal(self, col, param=False):
        vals = self.c.values[(col.table, col.name)]
        r = self.r
        for _ in range(8):
            if vals and r.random() < 0.85:
                v = r.choice(vals)
            else:
                v = self.invented(col)
            if v is None:
                continue
            if col.kind == "text":
                if v == "" and not self.empty_text:
                    continue
                if not isinstance(v, str) or "'" in v or '"' in v or not v.isascii() \
                        or v.upper() in self.c.all_names or v != v.strip():
                    continue
            if col.kind == "float" and "e" in repr(float(v)):
                continue
            if col.kind == "tiny" and not 0 <= v <= 127:
                continue
            if col.kind == "float":
                v = round(float(v), 2) if self.typed_money else float(v)
            if col.kind == "text" and r.random() < 0.15:
                v = v.lower() if r.random() < 0.5 else v.upper()
                if v.upper() in self.c.all_names:
                    continue
            return Lit(v, col.kind, param)
        return None

    def invented(self, col):
        r = self.r
        if col.kind == "text":
            return r.choice(["", "A", "m", "ZZZ", "abc", "0"])
        if col.kind in ("int", "tiny"):
            return r.choice([0, 1, 2, 5, 10, 100])
        if col.kind == "float":
            return r.choice([0.0, 1.0, 10.5, 100.0, 1000.25])
        if col.kind == "date":
            return datetime.date(2024, r.randint(1, 12), r.randint(1, 28))
        if col.kind == "time":
            return datetime.time(r.randint(0, 23), r.randint(0, 59), 0)
        return None

    def pattern(self, col, param=False):
        lit = self.literal(col)
        if lit is None:
            return None
        v = lit.value
        r = self.r
        choice = r.randint(0, 4)
        if choice == 0 or not v:
            p = v[:r.randint(0, len(v))] + "%"
        elif choice == 1:
            i = r.randint(0, len(v) - 1)
            p = "%" + v[i:i + r.randint(1, 3)] + "%"
        elif choice == 2:
            i = r.randint(0, len(v) - 1)
            p = v[:i] + "_" + v[i + 1:]
        elif choice == 3:
            p = v.lower() if r.random() < 0.5 else v.upper()
        else:
            p = "%" + v[-2:]
        if p.upper() in self.c.all_names:
            return None
        return Lit(p, "text", param)

    # -- conditions --

    def atom(self, refs, param=False):
        """One condition on one of these column references."""
        r = self.r
        for _ in range(10):
            ref = r.choice(refs)
            k = ref.kind
            shape = r.random()
            if shape < 0.07:
                return IsNull(ref, r.random() < 0.5)
            if k == "text" and shape < 0.3:
                p = self.pattern(ref.col, param)
                if p is not None:
                    return Like(ref, p, r.random() < 0.25)
                continue
            if shape < 0.45:
                vals = [self.literal(ref.col, param) for _ in range(r.randint(1, 4))]
                vals = [v for v in vals if v is not None]
                if vals:
                    return In(ref, vals, r.random() < 0.25)
                continue
            if shape < 0.6 and k != "time":
                a, b = self.literal(ref.col, param), self.literal(ref.col, param)
                if a is None or b is None:
                    continue
                if r.random() < 0.8 and sort_key_value(a.value) > sort_key_value(b.value):
                    a, b = b, a
                return Between(ref, a, b, r.random() < 0.2)
            if shape < 0.7:
                # Two columns of the same kind.
                others = [x for x in refs if x.kind == k and x is not ref
                          and not ledger_pair(ref.col, x.col)]
                if others:
                    return Cmp(r.choice(["=", "<>", "<", ">", "<=", ">="]), ref, r.choice(others))
            lit = self.literal(ref.col, param)
            if lit is None:
                continue
            return Cmp(r.choice(["=", "=", "<>", "<", ">", "<=", ">="]), ref, lit)
        return None

    def condition(self, refs, param=False, depth=0):
        r = self.r
        n = r.choice([1, 1, 1, 2, 2, 3])
        items = []
        for _ in range(n):
            if depth < 1 and r.random() < 0.15:
                sub = self.condition(refs, param, depth + 1)
                if sub is not None:
                    items.append(Group(sub) if not isinstance(sub, Chain) else sub)
                continue
            a = self.atom(refs, param)
            if a is not None:
                items.append(a)
        if not items:
            return None
        if len(items) == 1:
            return items[0]
        ops = [r.choice(["AND", "OR"]) for _ in items[1:]]
        return Chain(items, ops, paren=depth > 0 or r.random() < 0.3)

    # -- shapes --

    def is_unknown(self, pred):
        """The rows where neither a predicate nor its opposite holds: one of
        the operands whose NULL makes both false is NULL (None: no such rows)."""
        if isinstance(pred, Cmp):
            cols, seen = [], set()
            for c in pred.null_operands():
                key = c.render(Ctx("driver"))
                if key not in seen:
                    seen.add(key)
                    cols.append(c)
        else:
            cols = pred.columns()[:1]
        if not cols:
            return None
        if len(cols) == 1:
            return IsNull(cols[0])
        return Chain([IsNull(c) for c in cols], ["OR"] * (len(cols) - 1), True)

    def refs_of(self, q):
        tables = {s.table for s in q.sources}
        out = []
        for s in q.sources:
            for col in self.c.table(s.table):
                if self.usable(col, tables):
                    out.append(ColRef(s.alias, col))
        return out

    def pick_items(self, q, refs, n=None):
        r = self.r
        n = n or r.randint(1, 5)
        items = []
        # Some columns of every table, so every join side is seen.
        for s in q.sources:
            mine = [x for x in refs if x.alias == s.alias]
            if mine:
                items.append(r.choice(mine))
        while len(items) < n:
            items.append(r.choice(refs))
        # Now and then a long text, read whole.
        longs = [ColRef(s.alias, c) for s in q.sources for c in self.c.table(s.table) if c.kind == "long"]
        if longs and r.random() < 0.1:
            items.append(r.choice(longs))
        return items

    def base(self, shape):
        """A query of one of the differential shapes, before the extras."""
        r = self.r
        q = Query()
        q.family = shape
        if shape == "group" and r.random() < 0.35:
            if not self.make_join(q, "join"):
                return None
        elif shape in ("filter", "param", "arith", "numeric", "group", "top", "distinct", "empty",
                       "alias", "money"):
            t = r.choice(self.tables)
            if shape != "filter" and t in CHART_TABLES:
                t = r.choice([x for x in self.tables if x not in CHART_TABLES])
            q.sources = [Source(t, "T1")]
            q.on = [None]
        elif shape in ("join", "ledger", "category", "self", "outer"):
            if not self.make_join(q, shape):
                return None
        return q

    def make_join(self, q, shape):
        r = self.r
        rels = self.rels
        if shape == "ledger":
            rels = [x for x in rels if x[0] in LEDGER_TYPES]
        elif shape == "category":
            rels = [x for x in rels if x[0] in CHART_TABLES or x[2] in CHART_TABLES]
        else:
            rels = [x for x in rels if x[0] not in LEDGER_TYPES and x[0] not in CHART_TABLES
                    and x[2] not in CHART_TABLES]
        if shape == "self":
            t = r.choice([x for x in self.tables if x not in CHART_TABLES])
            cands = [c for c in self.c.table(t) if c.kind in ("text", "int")
                     and len(self.c.values[(t, c.name)]) > 1]
            if not cands:
                return False
            col = r.choice(cands)
            q.sources = [Source(t, "T1"), Source(t, "T2")]
            q.on = [None, Cmp("=", ColRef("T1", col), ColRef("T2", col))]
            q.join = "comma" if r.random() < 0.7 else "inner"
            return True
        if shape == "category" and r.random() < 0.25:
            q.sources = [Source("CATEGORY", "T1"), Source("CATEGORY", "T2")]
            col = self.c.column("CATEGORY", "CHART")
            q.on = [None, Cmp("=", ColRef("T1", col), ColRef("T2", col))]
            q.join = "comma"
            return True
        # Along a relationship or outside them.
        if shape in ("ledger", "category") or r.random() < 0.7 or not self.pairs:
            a, ac, b, bc = r.choice(rels)
        else:
            a, ac, b, bc = r.choice(self.pairs)
        if r.random() < 0.5:
            a, ac, b, bc = b, bc, a, ac
        q.sources = [Source(a, "T1"), Source(b, "T2")]
        q.on = [None, self.join_cond("T1", a, ac, "T2", b, bc)]
        # A third table, along another relationship or pair that touches b or a.
        if r.random() < 0.4:
            links = [x for x in (rels + self.pairs) if x[0] in (a, b) or x[2] in (a, b)]
            links = [x for x in links if not (x[0] in (a, b) and x[2] in (a, b))]
            if links:
                x = r.choice(links)
                if x[0] in (a, b):
                    near, nc, far, fc = x
                else:
                    far, fc, near, nc = x
                alias = "T1" if near == a else "T2"
                q.sources.append(Source(far, "T3"))
                q.on.append(self.join_cond(alias, near, nc, "T3", far, fc))
        if shape == "outer":
            q.join = r.choice(["left", "left", "right", "oj"]) if len(q.sources) == 2 else "left"
        else:
            q.join = "comma" if r.random() < 0.7 else "inner"
        return True

    def join_cond(self, a_alias, a, ac, b_alias, b, bc):
        cond = Cmp("=", ColRef(a_alias, self.c.column(a, ac)), ColRef(b_alias, self.c.column(b, bc)))
        if a in LEDGER_TYPES and b == "AUDIT_HEADER" and ac == "ACCOUNT_REF" and bc == "ACCOUNT_REF":
            cond.ledger = (b_alias, a)
        if b in LEDGER_TYPES and a == "AUDIT_HEADER" and ac == "ACCOUNT_REF" and bc == "ACCOUNT_REF":
            cond.ledger = (a_alias, b)
        return cond

    def generate(self, family):
        """A case of one family, or None when the draw gave nothing usable."""
        r = self.r
        if family in METAMORPHIC:
            return self.metamorphic(family)
        q = self.base(family)
        if q is None:
            return None
        refs = self.refs_of(q)
        if not refs:
            return None
        param = family == "param"
        if family == "group":
            return self.grouped(q, refs)
        if family == "arith":
            nums = [x for x in refs if x.kind in ("int", "float")]
            if len(nums) < 1:
                return None
            items = []
            for _ in range(r.randint(1, 3)):
                a = r.choice(nums)
                b = r.choice(nums) if r.random() < 0.6 else Lit(r.choice([2, 3, 0.5, 100]), "float")
                items.append(Arith(r.choice(["+", "-", "*", "/"]), a, b))
            dates = [x for x in refs if x.kind == "date"]
            if dates and r.random() < 0.4:
                a = r.choice(dates)
                if r.random() < 0.5:
                    items.append(DateArith(r.choice(["+", "-"]), a, Lit(r.choice([1, 7, 30, 365]), "int")))
                else:
                    items.append(DateArith("-", a, r.choice(dates)))
            q.items = items + self.pick_items(q, refs, 1)
            if r.random() < 0.3:
                q.order = self.order_on(q)
            if r.random() < 0.5:
                x, y = r.choice(nums), r.choice(nums)
                lit = self.literal(y.col)
                if lit is not None:
                    q.where = Cmp(r.choice(["<", ">", "=", ">="]), Arith("+", x, y), Lit(float(lit.value), "float"))
            return q
        if family == "empty":
            texts = [x for x in refs if x.kind == "text"]
            flags = [x for x in texts if (x.col.table, x.col.name) in FLAG_BLANK_COLUMNS]
            texts = flags if flags and r.random() < 0.5 else texts
            if not texts:
                return None
            ref = r.choice(texts)
            p = r.random() < 0.3
            e = Lit("", "text", p)
            q.items = self.pick_items(q, refs)
            q.where = r.choice([Cmp(r.choice(["=", "<>", "<", ">=", "<=", ">"]), ref, e), Like(ref, e),
                                Like(ref, e, True), In(ref, [e]), In(ref, [e], True)])
            return q
        if family == "numeric":
            ints = [x for x in refs if x.kind in ("int", "tiny")]
            if not ints:
                return None
            ref = r.choice(ints)
            lit = self.literal(ref.col)
            if lit is None:
                return None
            v = lit.value + r.choice([0.0, 0.5, -0.3, 0.7])
            q.items = self.pick_items(q, refs)
            shape = r.random()
            if shape < 0.5:
                q.where = Cmp(r.choice(["=", "<", ">", "<=", ">=", "<>"]), ref, Lit(v, "float", r.random() < 0.3))
            else:
                q.where = Between(ref, Lit(v - r.choice([1, 2.5]), "float"), Lit(v, "float"))
            return q
        q.items = self.pick_items(q, refs)
        if r.random() < 0.8 or family in ("param",):
            q.where = self.condition(refs, param)
        if family == "distinct":
            # DISTINCT over a long text is refused by the dialect (a
            # documented limit), so those columns are left out.
            q.items = [i for i in q.items if i.kind != "long"][:r.randint(1, 2)]
            if not q.items:
                return None
            if r.random() < 0.3:
                q.items = [Agg("COUNT", q.items[0], distinct=True)]
            else:
                q.distinct = True
        if family == "alias":
            q.aliases = [f"C{i}" for i in range(len(q.items))]
            q.order = self.order_on(q)
            q.order_by_alias = True
        if family == "top":
            q.top = r.choice([1, 2, 3, 5, 10, 0])
            if r.random() < 0.8:
                q.order = self.order_on(q)
        elif r.random() < 0.3:
            q.order = self.order_on(q)
        return q

    def order_on(self, q):
        r = self.r
        idx = [i for i, it in enumerate(q.items) if it.kind not in ("long", "other")]
        if not idx:
            return []
        r.shuffle(idx)
        return [(i, r.random() < 0.4) for i in idx[:r.randint(1, 2)]]

    def grouped(self, q, refs):
        r = self.r
        keys = [x for x in refs if x.kind in ("text", "int", "date", "tiny")]
        nums = [x for x in refs if x.kind in ("int", "float")]
        group = r.sample(keys, min(len(keys), r.choice([0, 1, 1, 2])))
        aggs = [Agg("COUNT", None)]
        for _ in range(r.randint(0, 3)):
            fn = r.choice(["SUM", "AVG", "MIN", "MAX", "COUNT"])
            pool = nums if fn in ("SUM", "AVG") else [x for x in refs if x.kind != "tiny"]
            if pool:
                aggs.append(Agg(fn, r.choice(pool)))
        q.group = group
        q.items = list(group) + aggs
        if r.random() < 0.6:
            q.where = self.condition(refs)
        if group and r.random() < 0.4:
            agg = r.choice(aggs)
            if agg.kind in ("int", "float"):
                q.having = Cmp(r.choice([">", ">=", "<", "="]), agg, Lit(r.choice([1, 2, 3, 5]), "int"))
        if group and r.random() < 0.4:
            q.order = [(i, r.random() < 0.4) for i in range(len(group))][:r.randint(1, len(group))]
        elif group and r.random() < 0.5:
            # The largest groups first, as a "top customers" report asks.
            q.order = [(r.randrange(len(group), len(q.items)), r.random() < 0.7)]
            if r.random() < 0.6:
                q.top = r.choice([1, 3, 5])
        return q

    # -- metamorphic --

    def base_for_meta(self, bases):
        for _ in range(10):
            q = self.generate(self.r.choice(bases))
            if q is not None and not q.group and not q.distinct and q.top is None:
                return q
        return None

    def metamorphic(self, family):
        r = self.r
        q = self.base_for_meta(["join"] if family in ("legacy", "permute") else self.meta_bases)
        if q is None:
            return None
        if family == "index":
            return Case(family, q, check="index")
        if family == "permute":
            if len(q.sources) < 2 or q.join not in ("comma", "inner"):
                return None
            others = []
            for perm in itertools.permutations(range(len(q.sources))):
                if list(perm) == list(range(len(q.sources))):
                    continue
                p = q.copy()
                p.sources = [q.sources[i] for i in perm]
                p.on = [None] + [c for c in q.on if c is not None]
                p.join = "comma"
                others.append(p)
            return Case(family, q, check="union", parts=[[o] for o in others], each=True)
        if family == "truewhere":
            refs = self.refs_of(q)
            ref = r.choice(refs)
            t = Cmp("=", ref, ref) if r.random() < 0.5 else \
                Chain([IsNull(ref), IsNull(ref, True)], ["OR"], True)
            p = q.copy()
            p.where = conj([q.where, t]) if q.where is not None else t
            return Case(family, q, check="union", parts=[[p]])
        if family == "partition":
            refs = self.refs_of(q)
            pred = self.atom(refs)
            if pred is None or isinstance(pred, Chain):
                return None
            parts = []
            unknown = self.is_unknown(pred) if pred.null_goes_nowhere() else None
            for pr in [pred, pred.opposite()] + ([unknown] if unknown is not None else []):
                p = q.copy()
                p.where = conj([q.where, pr])
                parts.append(p)
            return Case(family, q, check="union", parts=[parts])
        if family == "topn":
            q.order = self.order_on(q)
            if not q.order:
                return None
            return Case(family, q, check="topn", top=r.choice([1, 2, 3, 7]))
        if family == "legacy":
            # The legacy outer join of two tables without other conditions
            # means what LEFT OUTER JOIN ... ON means.
            if len(q.sources) != 2 or q.join not in ("comma", "inner"):
                return None
            left, right = q.on[1].left, q.on[1].right
            if left.alias != "T1":
                left, right = right, left
            legacy = f"{left.render(Ctx('driver'))} *= {right.render(Ctx('driver'))}"
            mark = f"{left.render(Ctx('driver'))} = {right.render(Ctx('driver'))}(+)"
            std = q.copy()
            std.join, std.where, std.order = "left", None, []
            sel = ", ".join(i.render(Ctx("driver")) for i in q.items)
            frm = f"FROM {q.sources[0].table} T1, {q.sources[1].table} T2"
            case = Case(family, std, check="union")
            case.part_sql = [[(f"SELECT {sel} {frm} WHERE {legacy}", [])],
                             [(f"SELECT {sel} {frm} WHERE {mark}", [])]]
            case.each = True
            case.order = []
            return case
        if family == "count":
            return Case(family, q, check="count")
        return None


def ledger_pair(a, b):
    """Whether two columns are a ledger's account and the headers' account,
    whose equality means the ledger's own transactions."""
    names = {(a.table, a.name), (b.table, b.name)}
    return ("AUDIT_HEADER", "ACCOUNT_REF") in names and any((t, "ACCOUNT_REF") in names for t in LEDGER_TYPES)


def sort_key_value(v):
    if v is None:
        return (0, 0)
    if isinstance(v, str):
        return (1, v.lower())
    if isinstance(v, (datetime.date, datetime.time)):
        return (1, v.isoformat())
    return (2, float(v))


# ---------------------------------------------------------------------------
# Cases, running and comparing

class Case:
    """A check: the query and what its rows are compared with."""

    def __init__(self, family, query=None, check="sqlite", parts=None, each=False, top=None,
                 sql=None, params=None, sqlite=None, sqlite_params=None, order=None, known=""):
        self.family = family
        self.query = query
        self.check = check
        self.parts = parts or []
        self.each = each
        self.top = top
        self.known = known or (query.known if query is not None else "")
        if query is not None:
            self.sql, self.params = query.render("driver")
            self.sqlite, self.sqlite_params = query.render("sqlite")
            self.order = list(query.order)
            if check == "sqlite":
                self.top = query.top
        else:
            self.sql, self.params = sql, params or []
            self.sqlite, self.sqlite_params = sqlite, sqlite_params or []
            self.order = order or []
        self.part_sql = [[p.render("driver") for p in group] for group in self.parts]


def norm(v):
    if v is None:
        return None
    if isinstance(v, bool):
        return float(v)
    if isinstance(v, (int, float)):
        return float(v)
    if hasattr(v, "is_finite"):  # Decimal
        return float(v)
    if isinstance(v, (datetime.date, datetime.time)):
        return v.isoformat()
    return v


def norm_rows(rows):
    return [tuple(norm(v) for v in r) for r in rows]


def row_key(row):
    return tuple((0, 0) if v is None else (1, round(v, 3)) if isinstance(v, float) else (2, v)
                 for v in row)


def close(a, b):
    if a is None or b is None:
        return a is b
    if isinstance(a, float) and isinstance(b, float):
        return abs(a - b) <= 1e-6 * max(1.0, abs(a), abs(b))
    return a == b


def rows_close(x, y):
    return len(x) == len(y) and all(close(a, b) for a, b in zip(x, y))


def multiset_diff(a, b):
    """Rows of a without a partner in b and rows of b without one in a."""
    ca = collections.Counter(row_key(r) for r in a)
    cb = collections.Counter(row_key(r) for r in b)
    if ca == cb:
        return [], []
    # Rows whose rounded keys differ may still be equal within the tolerance.
    left_a, left_b = ca - cb, cb - ca
    a = [r for r in a if left_a[row_key(r)] > 0 and not left_a.subtract([row_key(r)])]
    b = [r for r in b if left_b[row_key(r)] > 0 and not left_b.subtract([row_key(r)])]
    rest = list(b)
    only_a = []
    for x in a:
        for i, y in enumerate(rest):
            if rows_close(x, y):
                del rest[i]
                break
        else:
            only_a.append(x)
    return only_a, rest


def dialect_less(a, b):
    """-1, 0, 1 as the driver orders two values (NULL first, text without case,
    numbers within the tolerance)."""
    if a is None or b is None:
        return 0 if a is b else (-1 if a is None else 1)
    if isinstance(a, str) and isinstance(b, str):
        x, y = a.lower(), b.lower()
        return (x > y) - (x < y)
    if isinstance(a, float) and isinstance(b, float):
        if abs(a - b) < TOLERANCE:
            return 0
        return -1 if a < b else 1
    return (a > b) - (a < b)


def order_cmp(order, r1, r2):
    for i, desc in order:
        c = dialect_less(r1[i], r2[i])
        if c:
            return -c if desc else c
    return 0


def unsorted_at(rows, order):
    for k in range(1, len(rows)):
        if order_cmp(order, rows[k - 1], rows[k]) > 0:
            return k
    return None


class Runner:
    def __init__(self, args):
        env = os.environ
        self.uid, self.pwd = env["VANTOR_UID"], env["VANTOR_PWD"]
        self.args = args
        self.slow = []
        self.compared = 0  # statements compared with SQLite
        self.with_rows = 0  # of which SQLite's answer had rows
        self.noindex = self.connect(env["VANTOR_DSN_NOINDEX"])
        self.index = self.connect(env["VANTOR_DSN"])
        self.args = args

    def connect(self, dsn):
        cn = pyodbc.connect(f"DSN={dsn};UID={self.uid};PWD={self.pwd}", autocommit=True)
        cn.setdecoding(pyodbc.SQL_CHAR, encoding="cp1252")
        cn.setdecoding(pyodbc.SQL_WCHAR, encoding="cp1252")
        return cn

    def driver(self, sql, params, cn=None):
        if self.args.verbose:
            print(f"  run: {sql} {params!r}", file=sys.stderr, flush=True)
        cur = (cn or self.noindex).cursor()
        # A statement that takes too long is cancelled from another thread,
        # and left as slow. The lock keeps the cancel away from the closing
        # of the statement.
        lock = threading.Lock()
        state = {"done": False, "cancelled": False}

        def cancel():
            with lock:
                if not state["done"]:
                    state["cancelled"] = True
                    cur.cancel()

        timer = threading.Timer(self.args.query_timeout, cancel)
        timer.start()
        try:
            cur.execute(sql, *params)
            rows = []
            while True:
                batch = cur.fetchmany(1000)
                if not batch:
                    break
                rows += norm_rows(batch)
                if len(rows) > MAX_ROWS:
                    raise Skip()
        except pyodbc.Error as e:
            if state["cancelled"]:
                self.slow.append(sql)
                raise Skip() from e
            raise
        finally:
            timer.cancel()
            with lock:
                state["done"] = True
            cur.close()
        if state["cancelled"]:
            self.slow.append(sql)
            raise Skip()
        return rows


class Outcome:
    def __init__(self, what, driver_rows=None, other_rows=None, only_driver=(), only_other=(),
                 other_name="SQLite"):
        self.what = what
        self.driver_rows = driver_rows
        self.other_rows = other_rows
        self.only_driver = list(only_driver)
        self.only_other = list(only_other)
        self.other_name = other_name


class Skip(Exception):
    pass


def run_case(runner, db, case):
    """None when the case holds, else an Outcome that says what differed."""
    if case.check == "sqlite":
        # A statement SQLite cannot answer quickly is left as slow too.
        stop = time.time() + 10
        db.set_progress_handler(lambda: time.time() > stop, 100000)
        try:
            want = norm_rows(db.execute(case.sqlite, case.sqlite_params).fetchall())
        except sqlite3.OperationalError as e:
            if time.time() > stop:
                runner.slow.append(case.sqlite)
                raise Skip() from e
            return Outcome(f"the checker's SQLite statement failed: {e}: {case.sqlite}")
        except sqlite3.Error as e:
            return Outcome(f"the checker's SQLite statement failed: {e}: {case.sqlite}")
        finally:
            db.set_progress_handler(None, 0)
        if len(want) > MAX_ROWS:
            raise Skip()
        runner.compared += 1
        runner.with_rows += bool(want)
        try:
            got = runner.driver(case.sql, case.params)
        except pyodbc.Error as e:
            return Outcome(f"driver error {e.args[0]}: {e.args[1] if len(e.args) > 1 else e}",
                           None, want)
        if case.top:
            return compare_top(case, got, want, "SQLite")
        return compare(case, got, want, "SQLite")
    if case.check == "index":
        a = guarded(runner, case.sql, case.params, runner.noindex)
        if isinstance(a, Outcome):
            return a
        b = guarded(runner, case.sql, case.params, runner.index)
        if isinstance(b, Outcome):
            return b
        return compare(case, b, a, "index use off")
    if case.check == "union":
        whole = guarded(runner, case.sql, case.params)
        if isinstance(whole, Outcome):
            return whole
        for group in case.part_sql:
            if case.each:
                for sql, params in group:
                    got = guarded(runner, sql, params)
                    if isinstance(got, Outcome):
                        return got
                    o = compare(case, got, whole, "the original order")
                    if o:
                        o.what = f"{sql!r} differs from the first order: " + o.what
                        return o
            else:
                rows = []
                for sql, params in group:
                    got = guarded(runner, sql, params)
                    if isinstance(got, Outcome):
                        return got
                    o = check_order(case, got, whole, "the whole")
                    if o:
                        o.what = f"{sql!r}: " + o.what
                        return o
                    rows += got
                o = compare(case, rows, whole, "the query without the added condition", ordered=False)
                if o:
                    return o
        return None
    if case.check == "topn":
        whole = guarded(runner, case.sql, case.params)
        if isinstance(whole, Outcome):
            return whole
        top_sql = case.sql.replace("SELECT ", f"SELECT TOP {case.top} ", 1)
        got = guarded(runner, top_sql, case.params)
        if isinstance(got, Outcome):
            return got
        want = whole[:case.top]
        keys = lambda rows: sorted(tuple(sort_key_value(r[i]) for i, _ in case.order) for r in rows)
        if len(got) != len(want) or keys(got) != keys(want):
            return Outcome(f"TOP {case.top} ({top_sql!r}) is not the first rows of the sorted whole",
                           got, want, other_name="the whole, sorted")
        return None
    if case.check == "count":
        rows = guarded(runner, case.sql, case.params)
        if isinstance(rows, Outcome):
            return rows
        count_sql, params = case.query.render("driver", count_only=True) if case.query else (
            case.sqlite, case.sqlite_params)
        n = guarded(runner, count_sql, params)
        if isinstance(n, Outcome):
            return n
        if not n or n[0][0] != len(rows):
            return Outcome(f"{count_sql!r} gives {n[0][0] if n else None}, fetching gives {len(rows)}",
                           n, [(float(len(rows)),)], other_name="rows fetched")
        return None
    raise RuntimeError(f"unknown check {case.check}")


def guarded(runner, sql, params, cn=None):
    try:
        return runner.driver(sql, params, cn)
    except pyodbc.Error as e:
        return Outcome(f"driver error on {sql!r}: {e.args[0]}: {e.args[1] if len(e.args) > 1 else e}")


def compare(case, got, want, other, ordered=True):
    only_got, only_want = multiset_diff(got, want)
    if only_got or only_want:
        return Outcome(f"rows differ from {other}", got, want, only_got, only_want, other)
    return check_order(case, got, want, other) if ordered else None


def check_order(case, got, want, other):
    if case.order:
        k = unsorted_at(got, case.order)
        if k is not None:
            return Outcome(f"rows {k} and {k + 1} are out of ORDER BY order", got, want,
                           [got[k - 1], got[k]], [], other)
    return None


def compare_top(case, got, whole, other):
    """TOP n: n rows of the whole (all with 0), the first n by the ORDER BY
    keys; rows tied on the keys may be any of them."""
    n = case.top if case.top > 0 else len(whole)
    only_got, _ = multiset_diff(got, whole)
    if only_got:
        return Outcome(f"TOP {case.top} returned rows that are not in the whole result", got, whole,
                       only_got, [], other)
    if len(got) != min(n, len(whole)):
        return Outcome(f"TOP {case.top} returned {len(got)} rows of {len(whole)}", got, whole,
                       other_name=other)
    if case.order:
        k = unsorted_at(got, case.order)
        if k is not None:
            return Outcome(f"rows {k} and {k + 1} are out of ORDER BY order", got, whole,
                           [got[k - 1], got[k]], [], other)
        first = sorted(whole, key=functools.cmp_to_key(lambda a, b: order_cmp(case.order, a, b)))[:n]
        keys = lambda rows: sorted(tuple(sort_key_value(r[i]) for i, _ in case.order) for r in rows)
        if keys(got) != keys(first):
            return Outcome(f"TOP {case.top} is not the first rows by the ORDER BY keys", got, first,
                           [r for r in got if r not in first][:4], [r for r in first if r not in got][:4],
                           "the first rows of SQLite's whole")
    return None


# ---------------------------------------------------------------------------
# Regression file: blocks separated by blank lines; "-- key: value" lines,
# then the statement. Keys: family, known, check (sqlite, index, count),
# params and sqlite_params (JSON; dates as {"date": "yyyy-mm-dd"}), sqlite,
# order ("i asc, j desc"), part (a statement whose rows, with the other
# parts', must equal the statement's).

def encode_params(params):
    return json.dumps([{"date": p.isoformat()} if isinstance(p, datetime.date) else p for p in params])


def decode_params(text):
    return [datetime.date.fromisoformat(p["date"]) if isinstance(p, dict) else p
            for p in json.loads(text)]


def case_text(case, note=""):
    lines = []
    if note:
        lines += [f"-- {line}" for line in note.splitlines()]
    lines.append(f"-- family: {case.family}")
    if case.known:
        lines.append(f"-- known: {case.known}")
    lines.append(f"-- check: {case.check}" + (f" {case.top}" if case.top is not None else ""))
    if case.params:
        lines.append(f"-- params: {encode_params(case.params)}")
    if case.check == "sqlite":
        lines.append(f"-- sqlite: {case.sqlite}")
        if case.sqlite_params:
            lines.append(f"-- sqlite_params: {encode_params(case.sqlite_params)}")
    if case.order:
        lines.append("-- order: " + ", ".join(f"{i} {'desc' if d else 'asc'}" for i, d in case.order))
    for group in case.part_sql:
        for sql, params in group:
            lines.append(f"-- part: {sql}" + (f" -- params {encode_params(params)}" if params else ""))
    if case.check == "count" and case.query is not None:
        sql, params = case.query.render("driver", count_only=True)
        lines.append(f"-- count: {sql}")
    lines.append(case.sql + ";")
    return "\n".join(lines)


def read_regressions(path):
    cases = []
    if not os.path.exists(path):
        return cases
    with open(path, encoding="utf-8") as f:
        blocks = re.split(r"\n\s*\n", f.read())
    for block in blocks:
        keys, sql = {}, []
        parts = []
        for line in block.strip().splitlines():
            m = re.match(r"^-- (\w+): (.*)$", line)
            if m:
                if m.group(1) == "part":
                    t = m.group(2)
                    pm = re.search(r" -- params (\[.*\])$", t)
                    parts.append((t[:pm.start()] if pm else t, decode_params(pm.group(1)) if pm else []))
                else:
                    keys[m.group(1)] = m.group(2)
            elif line.startswith("--"):
                continue
            else:
                sql.append(line)
        if not sql:
            continue
        text = " ".join(sql).rstrip(";").strip()
        check = keys.get("check", "sqlite").split()
        order = []
        for o in filter(None, (x.strip() for x in keys.get("order", "").split(","))):
            i, d = o.split()
            order.append((int(i), d == "desc"))
        c = Case(keys.get("family", "regression"), None, check=check[0], sql=text,
                 params=decode_params(keys.get("params", "[]")), sqlite=keys.get("sqlite"),
                 sqlite_params=decode_params(keys.get("sqlite_params", "[]")), order=order,
                 known=keys.get("known", ""), top=int(check[1]) if len(check) > 1 else None)
        if check[0] == "count":
            c.sqlite, c.sqlite_params = keys["count"], []
        if parts:
            c.part_sql = [parts]
        cases.append(c)
    return cases


# ---------------------------------------------------------------------------
# Shrinking: drop pieces of a failing query while it keeps failing.

def shrink(runner, db, case, deadline, budget=40):
    q = case.query
    if q is None or case.check == "union":
        return case  # the parts of a union check are tied to its query

    def fails(cand):
        try:
            c2 = rebuild(case, cand)
            return c2 if run_case(runner, db, c2) is not None else None
        except (Skip, RuntimeError, IndexError):
            return None

    best = case
    tries = 0
    changed = True
    while changed and tries < budget:
        changed = False
        for cand in variants(q):
            tries += 1
            if tries > budget or time.time() > deadline:
                break
            c2 = fails(cand)
            if c2 is not None:
                q, best, changed = cand, c2, True
                break
    return best


def rebuild(case, q):
    return Case(case.family, q, check=case.check, top=case.top)


def variants(q):
    """Smaller forms of a query, one piece dropped each."""
    if q.top is not None:
        p = q.copy(); p.top = None; yield p
    if q.order:
        p = q.copy(); p.order = []; yield p
    if q.having is not None:
        p = q.copy(); p.having = None; yield p
    if q.where is not None:
        p = q.copy(); p.where = None; yield p
        if isinstance(q.where, Chain):
            for i in range(len(q.where.items)):
                p = q.copy()
                items = q.where.items[:i] + q.where.items[i + 1:]
                ops = q.where.ops[:max(i - 1, 0)] + q.where.ops[i:] if i else q.where.ops[1:]
                p.where = items[0] if len(items) == 1 else Chain(items, ops, q.where.paren)
                yield p
        if isinstance(q.where, (Group,)):
            p = q.copy(); p.where = q.where.cond; yield p
    if not q.group:
        keep = {i for i, _ in q.order}
        for i in range(len(q.items)):
            if len(q.items) > 1 and i not in keep:
                p = q.copy()
                p.items = q.items[:i] + q.items[i + 1:]
                p.order = [(j - (j > i), d) for j, d in q.order]
                yield p
    if len(q.sources) == 3:
        used = {c.alias for x in ([q.where] if q.where else []) + q.items for c in x.columns()}
        if "T3" not in used:
            p = q.copy(); p.sources = q.sources[:2]; p.on = q.on[:2]; yield p


# ---------------------------------------------------------------------------

def report(case, outcome, shrunk, out):
    lines = [f"DIFFERENCE [{case.family}]" + (f" (known: {case.known})" if case.known else "")
             + f": {outcome.what}",
             f"  query:  {case.sql}"]
    if case.params:
        lines.append(f"  params: {case.params!r}")
    if case.check == "sqlite":
        lines.append(f"  sqlite: {case.sqlite}")
    if outcome.driver_rows is not None or outcome.other_rows is not None:
        n = lambda rows: "error" if rows is None else len(rows)
        lines.append(f"  rows: driver {n(outcome.driver_rows)}, {outcome.other_name} {n(outcome.other_rows)}")
    for r in outcome.only_driver[:4]:
        lines.append(f"  only driver:  {r!r}")
    for r in outcome.only_other[:4]:
        lines.append(f"  only {outcome.other_name}: {r!r}")
    lines.append("  reproduction:")
    lines += ["    " + x for x in case_text(shrunk).splitlines()]
    print("\n".join(lines))
    sys.stdout.flush()
    out.write(case_text(shrunk, outcome.what) + "\n\n")
    out.flush()


def run_one(runner, company, gen, fam, seen, ran, diffs, skipped, out, deadline):
    """Generates and checks one case of a family; 1 when it differed."""
    # Each family draws from its own generator, so that the seed gives the
    # same statements of a family however the time is shared.
    gen.r = gen.rngs.setdefault(fam, random.Random(f"{gen.seed}:{fam}"))
    gen.empty_text, gen.typed_money = fam == "empty", fam == "money"
    case = gen.generate(fam)
    if case is None:
        return 0
    if isinstance(case, Query):
        case = Case(fam, case)
    if case.sql in seen:
        return 0
    seen.add(case.sql)
    try:
        o = run_case(runner, company.db, case)
    except Skip:
        skipped[fam] = skipped.get(fam, 0) + 1
        return 0
    ran[fam] = ran.get(fam, 0) + 1
    if o is None:
        return 0
    diffs[fam] = diffs.get(fam, 0) + 1
    report(case, o, shrink(runner, company.db, case, deadline + 30), out)
    return 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--families", default=",".join(FAMILIES),
                    help="comma-separated, of: " + ",".join(FAMILIES))
    ap.add_argument("--regressions", default=os.path.join(HERE, "regressions.sql"))
    ap.add_argument("--run-known", action="store_true",
                    help="also replay regression cases marked as a known fault")
    ap.add_argument("--repro", default=None,
                    help="file for the reproductions (default: differences.sql in VANTOR_WORK)")
    ap.add_argument("--query-timeout", type=int, default=3,
                    help="seconds a statement may take before it is left as slow")
    ap.add_argument("--verbose", action="store_true", help="print every statement as it runs")
    ap.add_argument("--max-queries", type=int, default=0, help="stop after this many (0: by time)")
    args = ap.parse_args()
    families = [f for f in args.families.split(",") if f]
    for f in families:
        if f not in FAMILIES:
            ap.error(f"unknown family {f}; families: {', '.join(FAMILIES)}")

    runner = Runner(args)
    t0 = time.time()
    company = Company(runner.noindex.cursor())
    print(f"exported {len(company.columns)} tables, {sum(company.counts.values())} rows, "
          f"{len(company.relationships)} relationships in {time.time() - t0:.1f} s")
    repro_path = args.repro or os.path.join(os.environ.get("VANTOR_WORK", "."), "differences.sql")
    out = open(repro_path, "w", encoding="utf-8")

    ran, diffs, skipped = {}, {}, {}
    found = 0

    # Regressions first.
    for case in read_regressions(args.regressions):
        if case.known and not args.run_known:
            skipped["regression"] = skipped.get("regression", 0) + 1
            continue
        try:
            o = run_case(runner, company.db, case)
        except Skip:
            continue
        ran["regression"] = ran.get("regression", 0) + 1
        if o is not None:
            diffs["regression"] = diffs.get("regression", 0) + 1
            found += 1
            report(case, o, case, out)
        elif case.known:
            print(f"known fault {case.known} no longer shows: {case.sql}")

    gen = Gen(company, random.Random(args.seed))
    gen.seed, gen.rngs = args.seed, {}
    gen.meta_bases = [f for f in families if f in ("filter", "join", "ledger", "category", "self",
                                                    "outer", "param")] or ["filter", "join"]
    deadline = time.time() + args.seconds
    n = 0
    seen = set()
    # Each family gets an equal share of the time: the next query is of the
    # family that has used least so far (fast families run many more).
    spent = {f: 0.0 for f in families}
    while families and time.time() < deadline and (not args.max_queries or n < args.max_queries):
        fam = min(families, key=lambda f: spent[f])
        n += 1
        started = time.time()
        try:
            found += run_one(runner, company, gen, fam, seen, ran, diffs, skipped, out, deadline)
        finally:
            spent[fam] += time.time() - started + 1e-6
    out.close()
    summary = ", ".join(f"{f} {ran.get(f, 0)}/{diffs.get(f, 0)}" for f in ["regression"] + families)
    print(f"summary (queries/differences): {summary}; skipped {sum(skipped.values())}; "
          f"{found} difference(s); seed {args.seed}, {time.time() - t0:.0f} s")
    # Statements that select nothing on both sides prove little: a run whose
    # comparisons are mostly empty has gone wrong.
    vacuous = runner.compared >= 50 and runner.with_rows < runner.compared // 4
    print(f"{runner.with_rows} of {runner.compared} statements compared with SQLite returned rows")
    if vacuous:
        print("too few of the generated statements return rows: the checker proves too little")
    if runner.slow:
        print(f"{len(runner.slow)} statement(s) left after {args.query_timeout} s, for example:")
        for sql in runner.slow[:3]:
            print(f"  slow: {sql}")
    if found:
        print(f"reproductions written to {repro_path}")
    return 1 if found or vacuous else 0


if __name__ == "__main__":
    sys.exit(main())
