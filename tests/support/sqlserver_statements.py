#!/usr/bin/env python3
"""Parses the program's statements in SQL Server's form as T-SQL.

  sqlserver_statements.py --sqlfluff PATH FOLDER
      FOLDER holds what the test programs wrote down (support/SqlServerRecorder.h):
      each distinct statement is held to SQL Server's rules that a grammar does
      not hold (truth values, SQLite's and PostgreSQL's words and functions,
      ORDER BY in a subquery without TOP, a select list's name used in WHERE,
      columns neither grouped nor aggregated, derived columns without a name,
      double-quoted texts, Chinese texts not written N'...', OUTPUT without
      INTO in any spelling) and parsed with sqlfluff's T-SQL grammar, each
      distinct part once, in parallel. Fails on every breach, naming each
      statement, the program code that sent it and a test that ran it.
  sqlserver_statements.py --sqlfluff PATH --self-test
      Checks a table of planted statements, each refused or passed as SQL
      Server would, and fails on every wrong verdict.
"""

import argparse
import json
import multiprocessing
import os
import re
import subprocess
import sys
import tempfile

# Fewer distinct statements than this means the logic tests did not run, or ran
# in a build without the desk's shared libraries.
MIN_STATEMENTS = 100


def reexec_with_sqlfluff(sqlfluff):
    """Runs this script again under the interpreter that has sqlfluff."""
    try:
        import sqlfluff  # noqa: F401
        return
    except ImportError:
        pass
    path = sqlfluff if os.path.sep in sqlfluff else None
    if path is None:
        for d in os.environ.get("PATH", "").split(os.pathsep):
            if os.path.isfile(os.path.join(d, sqlfluff)):
                path = os.path.join(d, sqlfluff)
                break
    if path is None or not os.path.isfile(path):
        sys.exit("sqlfluff is not installed (Debian package sqlfluff; scripts/setup installs it)")
    with open(path, "rb") as f:
        first = f.readline().decode("utf-8", "replace").strip()
    interpreter = first[2:].strip().split()[0] if first.startswith("#!") else ""
    if not interpreter or os.path.realpath(interpreter) == os.path.realpath(sys.executable):
        sys.exit("sqlfluff's Python modules cannot be imported by " + sys.executable)
    os.execv(interpreter, [interpreter, os.path.abspath(__file__)] + sys.argv[1:])


# Runs of the same placeholder tuple or list (IN lists and multi-row VALUES of
# any length) parse alike: two stand for them all.
PLACEHOLDERS = re.compile(r"\?(?:\s*,\s*\?){2,}")
TUPLES = re.compile(r"(\([?,\s]+\))(?:\s*,\s*\1){2,}")


def shape(sql):
    sql = PLACEHOLDERS.sub("?, ?", sql)
    return TUPLES.sub(r"\1, \1", sql)


TOKEN = re.compile(
    r"""(?P<ws>\s+)
      | (?P<comment>--[^\n]*|/\*.*?\*/)
      | (?P<str>[Nn]?'(?:[^']|'')*'?)
      | (?P<qname>"(?:[^"]|"")*"?)
      | (?P<bname>\[(?:[^\]]|\]\])*\]?)
      | (?P<var>@@?\w+)
      | (?P<word>[^\W\d]\w*)
      | (?P<num>\d+(?:\.\d*)?(?:[eE][+-]?\d+)?)
      | (?P<op>\|\||::|<>|<=|>=|!=|[-+*/%=<>(),.;?!&|^~$:{}])
      | (?P<other>.)""",
    re.X | re.S)


class Tok:
    __slots__ = ("kind", "text", "up")

    def __init__(self, kind, text):
        self.kind, self.text = kind, text
        self.up = text.upper() if kind == "word" else text

    def is_word(self, *words):
        return self.kind == "word" and (not words or self.up in words)


class Group:
    """A parenthesised part: its tokens and groups, at its own level."""
    __slots__ = ("items",)
    kind = "group"
    text = up = "(...)"

    def __init__(self):
        self.items = []

    def is_word(self, *words):
        return False

    def starts_select(self):
        return bool(self.items) and self.items[0].is_word("SELECT", "WITH")


def parse_levels(sql):
    """The statement as a tree of levels (None when its parentheses do not pair)."""
    root = Group()
    stack = [root]
    for m in TOKEN.finditer(sql):
        kind = m.lastgroup
        if kind in ("ws", "comment"):
            continue
        text = m.group(0)
        if text == "(":
            g = Group()
            stack[-1].items.append(g)
            stack.append(g)
        elif text == ")":
            if len(stack) == 1:
                return None
            stack.pop()
        else:
            stack[-1].items.append(Tok(kind, text))
    return root if len(stack) == 1 else None


def walk(group):
    yield group
    for item in group.items:
        if isinstance(item, Group):
            yield from walk(item)


# Words SQL Server does not have outside quotes (SQLite's and PostgreSQL's).
FOREIGN_WORDS = {
    "TRUE": "TRUE: SQL Server has no truth values (4145, 207); compare with 1",
    "FALSE": "FALSE: SQL Server has no truth values (4145, 207); compare with 0",
    "LIMIT": "LIMIT: SQL Server has TOP",
    "RETURNING": "RETURNING: SQL Server has OUTPUT ... INTO",
    "CONFLICT": "ON CONFLICT: SQL Server has no upsert clause",
    "RECURSIVE": "WITH RECURSIVE: SQL Server's WITH takes no RECURSIVE",
    "ILIKE": "ILIKE: SQL Server has LIKE",
    "GLOB": "GLOB: SQL Server has LIKE",
    "REGEXP": "REGEXP: SQL Server has no such operator",
    "NULLS": "NULLS FIRST/LAST: SQL Server sorts NULL first ascending and has no such words",
    "PRAGMA": "PRAGMA: SQLite's alone",
    "AUTOINCREMENT": "AUTOINCREMENT: SQL Server has IDENTITY",
    "CURRENT_DATE": "CURRENT_DATE: SQL Server has no such word; the desk's day is its Clock's",
    "CURRENT_TIME": "CURRENT_TIME: SQL Server has no such word; the desk's time is its Clock's",
    "ROWID": "rowid: SQLite's own; SQL Server has no such column (207); use the table's key",
    "_ROWID_": "_rowid_: SQLite's own; SQL Server has no such column (207); use the table's key",
    "NATURAL": "NATURAL JOIN: SQL Server joins ON a condition (156)",
}
FOREIGN_OPERATORS = {
    "||": "||: SQL Server joins texts with +",
    "::": ":: casts: SQL Server has CAST",
}

# SQL Server's own functions (what may stand before "(" as a call).
FUNCTIONS = set("""
ABS ACOS ASCII ASIN ATAN ATN2 AVG CAST CEILING CHAR CHARINDEX CHECKSUM CHECKSUM_AGG CHOOSE
COALESCE COL_LENGTH COLUMNPROPERTY CONCAT CONCAT_WS CONVERT COS COT COUNT COUNT_BIG CUME_DIST
DATALENGTH DATEADD DATEDIFF DATEDIFF_BIG DATEFROMPARTS DATENAME DATEPART DATETIME2FROMPARTS
DATETIMEFROMPARTS DAY DB_ID DB_NAME DEGREES DENSE_RANK EOMONTH ERROR_MESSAGE ERROR_NUMBER EXP
FIRST_VALUE FLOOR FORMAT GETDATE GETUTCDATE GROUPING GROUPING_ID HASHBYTES IDENT_CURRENT IIF
INDEXPROPERTY ISDATE ISJSON ISNULL ISNUMERIC JSON_QUERY JSON_VALUE LAG LAST_VALUE LEAD LEFT LEN
LOG LOG10 LOWER LTRIM MAX MIN MONTH NCHAR NEWID NTILE NULLIF OBJECT_ID OBJECTPROPERTY OPENJSON
PATINDEX PERCENT_RANK PI POWER QUOTENAME RADIANS RAND RANK REPLACE REPLICATE REVERSE RIGHT ROUND
ROW_NUMBER RTRIM SCHEMA_NAME SCOPE_IDENTITY SERVERPROPERTY SESSIONPROPERTY SIGN SIN SOUNDEX SPACE
SQRT SQUARE STDEV STDEVP STR STRING_AGG STRING_ESCAPE STRING_SPLIT STUFF SUBSTRING SUM
SYSDATETIME SYSDATETIMEOFFSET SYSUTCDATETIME TAN TIMEFROMPARTS TRANSLATE TRIM TRY_CAST
TRY_CONVERT TRY_PARSE TYPE_ID UNICODE UPPER VAR VARP YEAR
""".split())
# Types that take a length or precision.
SIZED_TYPES = set("""
BINARY CHAR DATETIME2 DATETIMEOFFSET DECIMAL FLOAT NCHAR NUMERIC NVARCHAR TIME VARBINARY VARCHAR
""".split())
# Words after which "(" opens a list, a subquery or a hint, not a call.
KEYWORDS = set("""
ADD ALL AND ANY APPLY AS ASC BETWEEN BY CASE CHECK COLLATE CROSS CURRENT_TIMESTAMP DEFAULT
DELETE DESC DISTINCT ELSE END ESCAPE EXCEPT EXEC EXECUTE EXISTS FETCH FOR FOREIGN FROM FULL
GROUP HAVING HOLDLOCK IDENTITY IF IN INCLUDE INDEX INNER INSERT INTERSECT INTO IS JOIN KEY LEFT
LIKE MERGE NEXT NOLOCK NOT NULL OF OFFSET ON ONLY OR ORDER OUTER OUTPUT OVER PARTITION PERCENT
PRIMARY REFERENCES RETURN RIGHT ROWLOCK ROWS SELECT SET SOME TABLE THEN TIES TOP UNION UNIQUE
UPDATE UPDLOCK USING VALUES WHEN WHERE WHILE WITH
""".split())
# Words whose next name is a table's (its column list may follow).
TABLE_BEFORE = {"AS", "INTO", "TABLE", "UPDATE", "JOIN", "FROM", "REFERENCES", "ON", "APPLY", "MERGE"}
AGGREGATES = {"SUM", "COUNT", "COUNT_BIG", "MAX", "MIN", "AVG", "STRING_AGG", "STDEV", "STDEVP",
              "VAR", "VARP", "GROUPING", "GROUPING_ID", "CHECKSUM_AGG"}
# Functions whose first argument is a date part or a type, not a column.
FIRST_ARG_NOT_COLUMN = {"DATEADD", "DATEDIFF", "DATEDIFF_BIG", "DATEPART", "DATENAME", "CONVERT",
                        "TRY_CONVERT"}
TYPE_WORDS = set("""
BIGINT BINARY BIT CHAR DATE DATETIME DATETIME2 DATETIMEOFFSET DECIMAL FLOAT IMAGE INT MAX MONEY
NCHAR NTEXT NUMERIC NVARCHAR REAL SMALLDATETIME SMALLINT SMALLMONEY TEXT TIME TINYINT
UNIQUEIDENTIFIER VARBINARY VARCHAR
""".split())
NOT_COLUMNS = KEYWORDS | TYPE_WORDS | FUNCTIONS | {"NULL"}
# What CAST and TRY_CAST take after AS: SQL Server's types and their synonyms
# (SQLite takes any name; TIMESTAMP is SQL Server's row version, not a time).
CAST_TYPES = (TYPE_WORDS - {"MAX"}) | {"INTEGER", "DEC", "DOUBLE", "CHARACTER", "NATIONAL",
                                       "SYSNAME", "XML", "SQL_VARIANT"}
# SQL Server's old large-object types: a value cast to one can be neither
# compared nor sorted, and a number cannot be cast to one at all.
LARGE_OBJECT_TYPES = {"TEXT", "NTEXT", "IMAGE"}
LARGE_OBJECT = ("%s: SQL Server's TEXT, NTEXT and IMAGE are large objects that cannot be "
                "compared or sorted (306) and take no number (529); cast to NVARCHAR(n)")
CLAUSE_ENDS = {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "EXCEPT", "INTERSECT",
               "OPTION", "FOR", "INTO"}


def split_commas(items):
    parts, part = [], []
    for item in items:
        if item.text == "," and item.kind == "op":
            parts.append(part)
            part = []
        else:
            part.append(item)
    parts.append(part)
    return [p for p in parts if p]


def selects_of(level):
    """Each SELECT of a level: (select list, FROM up to the next SELECT, clauses by name)."""
    items = level.items
    out = []
    starts = [i for i, t in enumerate(items) if t.is_word("SELECT")]
    for n, start in enumerate(starts):
        end = starts[n + 1] if n + 1 < len(starts) else len(items)
        body = items[start + 1:end]
        cut = next((k for k, t in enumerate(body) if t.text == ";"), len(body))
        body = body[:cut]
        clauses = {"LIST": []}
        name = "LIST"
        i = 0
        while i < len(body):
            t = body[i]
            if t.is_word(*CLAUSE_ENDS):
                name = t.up
                clauses.setdefault(name, [])
                if t.up in ("GROUP", "ORDER") and i + 1 < len(body) and body[i + 1].is_word("BY"):
                    i += 1
            else:
                clauses[name].append(t)
            i += 1
        out.append(clauses)
    return out


def list_items(select_list):
    """The select list's items without DISTINCT and TOP n."""
    items = list(select_list)
    if items and items[0].is_word("DISTINCT", "ALL"):
        items = items[1:]
    if items and items[0].is_word("TOP"):
        items = items[2:]
        if items and items[0].is_word("PERCENT"):
            items = items[1:]
        if items and items[0].is_word("WITH") and len(items) > 1 and items[1].is_word("TIES"):
            items = items[2:]
    return split_commas(items)


def is_name(t):
    return t.kind in ("word", "bname") and t.up not in NOT_COLUMNS


def alias_of(item):
    """The name an item of a select list gives its column, or None."""
    if len(item) >= 2 and is_name(item[0]) and item[1].text == "=":
        return item[0]
    if len(item) >= 2 and is_name(item[-1]) and item[-2].is_word("AS"):
        return item[-1]
    if (len(item) >= 2 and is_name(item[-1]) and item[-2].text != "."
            and (item[-2].kind in ("word", "bname", "str", "num", "group", "var")
                 or item[-2].text == "?")):
        return item[-1]
    return None


def column_name_of(item):
    """True when the item is a plain column (t.x, x, t.*, *)."""
    if len(item) == 1 and (is_name(item[0]) or item[0].text == "*"):
        return True
    if len(item) >= 3 and len(item) % 2 == 1:
        return all((is_name(t) or (t.text == "*" and i == len(item) - 1)) if i % 2 == 0
                   else t.text == "." for i, t in enumerate(item))
    return False


def name_text(t):
    return t.text[1:-1].upper() if t.kind == "bname" else t.up


def column_refs(items, skip_aggregates):
    """Column references (dotted, upper-cased) in items and their groups, leaving
    out subqueries, and aggregate calls when skip_aggregates."""
    refs = []
    i = 0
    while i < len(items):
        t = items[i]
        nxt = items[i + 1] if i + 1 < len(items) else None
        if isinstance(t, Group):
            if not t.starts_select():
                refs += column_refs(t.items, skip_aggregates)
            i += 1
            continue
        if t.kind == "word" and isinstance(nxt, Group):
            after = items[i + 2] if i + 2 < len(items) else None
            windowed = after is not None and after.is_word("OVER")
            if skip_aggregates and t.up in AGGREGATES and not windowed:
                i += 2
                continue
            inner = nxt.items
            if t.up in FIRST_ARG_NOT_COLUMN:
                parts = split_commas(inner)
                inner = [x for p in parts[1:] for x in p + [Tok("op", ",")]]
            if t.up not in ("CAST", "TRY_CAST"):
                refs += column_refs(inner, skip_aggregates)
            else:
                cut = next((k for k, x in enumerate(inner) if x.is_word("AS")), len(inner))
                refs += column_refs(inner[:cut], skip_aggregates)
            i += 2
            continue
        if t.is_word("COLLATE"):
            i += 2
            continue
        if is_name(t) and not (i > 0 and items[i - 1].text == "."):
            chain = [name_text(t)]
            j = i + 1
            while j + 1 < len(items) and items[j].text == "." and is_name(items[j + 1]):
                chain.append(name_text(items[j + 1]))
                j += 2
            refs.append(".".join(chain))
            i = j
            continue
        i += 1
    return refs


def has_aggregate(items):
    for i, t in enumerate(items):
        if isinstance(t, Group):
            if not t.starts_select() and has_aggregate(t.items):
                return True
        elif (t.kind == "word" and t.up in AGGREGATES and i + 1 < len(items)
              and isinstance(items[i + 1], Group)
              and not (i + 2 < len(items) and items[i + 2].is_word("OVER"))):
            return True
    return False


def has_window(items):
    """True when items call a window function (a call followed by OVER), outside
    subqueries."""
    for i, t in enumerate(items):
        if isinstance(t, Group):
            if not t.starts_select() and has_window(t.items):
                return True
        elif (t.kind == "word" and i + 2 < len(items) and isinstance(items[i + 1], Group)
              and items[i + 2].is_word("OVER")):
            return True
    return False


def deep_text(items):
    """items as one text, groups spelled out: two parts compare by it."""
    out = []
    for t in items:
        out.append("( %s )" % deep_text(t.items) if isinstance(t, Group) else t.up)
    return " ".join(out)


def same_column(ref, grouped):
    if ref == grouped:
        return True
    a, b = ref.split("."), grouped.split(".")
    return a[-1] == b[-1] and (len(a) == 1 or len(b) == 1)


def grouping_breaches(clauses):
    items = list_items(clauses["LIST"])
    grouped = clauses.get("GROUP")
    if grouped is None and not any(has_aggregate(item) for item in items):
        return []
    keys = split_commas(grouped or [])
    key_texts = {" ".join(t.up for t in k) for k in keys}
    key_refs = [r for k in keys for r in column_refs(k, False)]
    out = []
    for item in items:
        alias = alias_of(item)
        body = item
        if alias is not None:
            body = item[2:] if len(item) >= 2 and item[1].text == "=" else item[:-1]
            if body and body[-1].is_word("AS"):
                body = body[:-1]
        if " ".join(t.up for t in body) in key_texts:
            continue
        for ref in column_refs(body, True):
            if not any(same_column(ref, g) for g in key_refs):
                out.append("column %s is neither grouped nor inside an aggregate: SQL Server "
                           "refuses it (8120)" % ref)
    return out


def alias_breaches(clauses, schema_words):
    aliases = {}
    for item in list_items(clauses["LIST"]):
        a = alias_of(item)
        if a is not None and not (len(item) >= 2 and item[1].text == "="):
            aliases[name_text(a)] = a.text
    out = []
    for clause in ("WHERE", "GROUP", "HAVING"):
        for ref in column_refs(clauses.get(clause, []), False):
            if ref in aliases and ref not in schema_words:
                out.append("%s uses the select list's name %s: SQL Server reads the select list "
                           "after it (207)" % ("GROUP BY" if clause == "GROUP" else clause,
                                               aliases[ref]))
    return out


def derived_tables(level):
    """Groups of level that stand as tables: after FROM, JOIN, APPLY, a comma of a
    FROM, or a WITH's name AS (without a column list)."""
    items = level.items
    in_from = False
    for i, t in enumerate(items):
        if t.is_word("FROM"):
            in_from = True
        elif t.is_word("WHERE", "GROUP", "ORDER", "HAVING", "UNION", "SELECT", "SET"):
            in_from = False
        if not isinstance(t, Group) or not t.starts_select() or i == 0:
            continue
        before = items[i - 1]
        if before.is_word("FROM", "JOIN", "APPLY") or (before.text == "," and in_from):
            yield t
        elif (before.is_word("AS") and i >= 3 and is_name(items[i - 2])
              and (items[i - 3].is_word("WITH") or items[i - 3].text == ",")):
            yield t


def unnamed_derived_tables(level):
    """A derived table after FROM, JOIN, APPLY or a FROM's comma needs a name."""
    items = level.items
    out = []
    in_from = False
    for i, t in enumerate(items):
        if t.is_word("FROM"):
            in_from = True
        elif t.is_word("WHERE", "GROUP", "ORDER", "HAVING", "UNION", "SELECT", "SET"):
            in_from = False
        if not isinstance(t, Group) or not t.starts_select() or i == 0:
            continue
        before, after = items[i - 1], nxt_of(items, i)
        if not (before.is_word("FROM", "JOIN", "APPLY") or (before.text == "," and in_from)):
            continue
        if after is None or not (after.is_word("AS") or is_name(after)):
            out.append("a derived table (SELECT ...) without a name: SQL Server refuses it "
                       "(102); write (SELECT ...) AS d")
    return out


# What makes a condition of a value: SQL Server has no truth values, so a
# condition is a comparison or a predicate, never a lone column, number or
# placeholder (SQLite's WHERE 已核销, WHERE 1, CASE WHEN x THEN; error 4145).
COMPARISONS = {"=", "<>", "!=", "<", ">", "<=", ">="}
PREDICATES = {"LIKE", "IN", "IS", "BETWEEN", "EXISTS", "CONTAINS", "FREETEXT"}
# Words that end a condition at its own level.
CONDITION_ENDS = {"GROUP", "ORDER", "HAVING", "UNION", "EXCEPT", "INTERSECT", "OPTION", "FOR",
                  "THEN", "ELSE", "WHEN", "WHERE", "JOIN", "INNER", "LEFT", "RIGHT", "FULL",
                  "CROSS", "OUTER", "SELECT", "INSERT", "UPDATE", "DELETE", "DECLARE", "OUTPUT",
                  "END"}


def lone_values(items):
    """True when a part of the condition in items, split at AND and OR, is a
    value rather than a comparison or a predicate."""
    parts, part, depth, between = [], [], 0, False
    for t in items:
        if t.is_word("CASE"):
            depth += 1
        elif t.is_word("END") and depth:
            depth -= 1
        elif depth == 0 and t.is_word("BETWEEN"):
            between = True
        elif depth == 0 and t.is_word("AND", "OR"):
            if t.up == "AND" and between:
                between = False
            else:
                parts.append(part)
                part = []
                continue
        part.append(t)
    parts.append(part)
    for part in parts:
        while part and part[0].is_word("NOT"):
            part = part[1:]
        if not part:
            continue  # the grammar's to refuse
        if len(part) == 1 and isinstance(part[0], Group) and not part[0].starts_select():
            if lone_values(part[0].items):
                return True
            continue
        depth, judged = 0, False
        for t in part:
            if t.is_word("CASE"):
                depth += 1
            elif t.is_word("END") and depth:
                depth -= 1
            elif depth == 0 and ((t.kind == "op" and t.text in COMPARISONS)
                                 or t.is_word(*PREDICATES)):
                judged = True
                break
        if not judged:
            return True
    return False


def nxt_of(items, i):
    return items[i + 1] if i + 1 < len(items) else None


def condition_breaches(level):
    """WHERE, HAVING, a join's ON, a searched CASE's WHEN and IIF's first
    argument, each a comparison or a predicate."""
    items = level.items
    out = []
    cases = []  # per open CASE: True when it is a searched one (CASE WHEN)
    joined = False
    for i, t in enumerate(items):
        nxt = items[i + 1] if i + 1 < len(items) else None
        if t.is_word("FROM"):
            joined = False
        elif t.is_word("JOIN"):
            joined = True
        if t.is_word("CASE"):
            cases.append(nxt is not None and nxt.is_word("WHEN"))
            continue
        if t.is_word("END") and cases:
            cases.pop()
            continue
        if t.is_word("IIF") and isinstance(nxt, Group):
            first = split_commas(nxt.items)[:1]
            if first and lone_values(first[0]):
                out.append("IIF's first argument is a value, not a comparison: SQL Server "
                           "has no truth values (4145)")
            continue
        if not (t.is_word("WHERE", "HAVING") or (t.is_word("ON") and joined)
                or (t.is_word("WHEN") and cases and cases[-1])):
            continue
        depth, end = 0, len(items)
        for j in range(i + 1, len(items)):
            u = items[j]
            if u.is_word("CASE"):
                depth += 1
            elif u.is_word("END") and depth:
                depth -= 1
            elif depth == 0 and (u.text in (";", ",") or (
                    u.is_word(*CONDITION_ENDS)
                    and not (u.is_word("LEFT", "RIGHT") and isinstance(nxt_of(items, j), Group)))):
                end = j
                break
        if lone_values(items[i + 1:end]):
            out.append("%s holds a value where a comparison belongs: SQL Server has no truth "
                       "values (4145); compare it, e.g. = 1" % t.up)
        if not t.is_word("WHEN") and has_window(items[i + 1:end]):
            out.append("a window function (... OVER) in %s: SQL Server takes one only in the "
                       "select list and ORDER BY (4108)" % t.up)
    return out


# How many arguments SQL Server's functions take (at least, at most; None: any
# number more): SQLite takes SUBSTR(x, 1), ROUND(x), a lone COALESCE(x) ...
ARGUMENTS = {
    "ABS": (1, 1), "ASCII": (1, 1), "AVG": (1, 1), "CEILING": (1, 1), "CHAR": (1, 1),
    "CHARINDEX": (2, 3), "CHOOSE": (2, None), "COALESCE": (2, None), "CONCAT": (2, None),
    "CONCAT_WS": (3, None), "CONVERT": (2, 3), "COUNT": (1, 1), "COUNT_BIG": (1, 1),
    "DATALENGTH": (1, 1), "DATEADD": (3, 3), "DATEDIFF": (3, 3), "DATEDIFF_BIG": (3, 3),
    "DATEFROMPARTS": (3, 3), "DATENAME": (2, 2), "DATEPART": (2, 2), "DAY": (1, 1),
    "DENSE_RANK": (0, 0), "EOMONTH": (1, 2), "FLOOR": (1, 1), "FORMAT": (2, 3),
    "GETDATE": (0, 0), "GETUTCDATE": (0, 0), "IIF": (3, 3), "ISNULL": (2, 2),
    "ISNUMERIC": (1, 1), "LAG": (1, 3), "LEAD": (1, 3), "LEFT": (2, 2), "LEN": (1, 1),
    "LOWER": (1, 1), "LTRIM": (1, 1), "MAX": (1, 1), "MIN": (1, 1), "MONTH": (1, 1),
    "NCHAR": (1, 1), "NEWID": (0, 0), "NTILE": (1, 1), "NULLIF": (2, 2), "OBJECT_ID": (1, 2),
    "PATINDEX": (2, 2), "POWER": (2, 2), "RANK": (0, 0), "REPLACE": (3, 3),
    "REPLICATE": (2, 2), "REVERSE": (1, 1), "RIGHT": (2, 2), "ROUND": (2, 3),
    "ROW_NUMBER": (0, 0), "RTRIM": (1, 1), "SCOPE_IDENTITY": (0, 0), "SIGN": (1, 1),
    "SPACE": (1, 1), "SQRT": (1, 1), "STR": (1, 3), "STRING_AGG": (2, 2), "STUFF": (4, 4),
    "SUBSTRING": (3, 3), "SUM": (1, 1), "SYSDATETIME": (0, 0), "TRY_CONVERT": (2, 3),
    "UNICODE": (1, 1), "UPPER": (1, 1), "YEAR": (1, 1),
}
# What DATEADD, DATEDIFF, DATEPART and DATENAME take first: a date part's
# name as a word (SQLite's and PostgreSQL's 'day' in quotes is refused, 1023).
DATE_PARTS = set("""
YEAR YY YYYY QUARTER QQ Q MONTH MM M DAYOFYEAR DY Y DAY DD D WEEK WK WW WEEKDAY DW W HOUR HH
MINUTE MI N SECOND SS S MILLISECOND MS MICROSECOND MCS NANOSECOND NS ISO_WEEK ISOWK ISOWW
TZOFFSET TZ
""".split())
DATE_PART_FIRST = {"DATEADD", "DATEDIFF", "DATEDIFF_BIG", "DATEPART", "DATENAME"}
# SQL Server's collations: a Windows or SQL collation's name (Chinese_PRC_CI_AS,
# SQL_Latin1_General_CP1_CI_AS, Latin1_General_BIN2 ...) or the database's own.
COLLATION = re.compile(
    r"(?:DATABASE_DEFAULT|CATALOG_DEFAULT|\w+_(?:BIN2?|C[IS]_A[IS](?:_\w+)?))", re.I)
ARITHMETIC = {"+", "-", "*", "/", "%"}


# Words after which parentheses hold a condition's part, not a call's
# arguments or a list.
CONDITION_WORDS = {"WHERE", "AND", "OR", "NOT", "ON", "WHEN", "HAVING", "THEN", "ELSE"}


def call_breaches(level, nested):
    """Calls with the arguments SQL Server's functions take; TOP, COLLATE,
    row values, EXISTS and aggregates as SQL Server has them. nested: level
    stands in parentheses."""
    items = level.items
    out = []
    if nested and items and items[0].is_word("WITH"):
        out.append("a WITH inside parentheses: SQL Server takes WITH only at the head of a "
                   "statement (156)")
    for i, t in enumerate(items):
        nxt, prev = nxt_of(items, i), items[i - 1] if i > 0 else None
        if isinstance(t, Group):
            # A row value: (a, b) = (?, ?), (a, b) IN (...).
            called = prev is not None and prev.kind in ("word", "bname") and not prev.is_word(
                *CONDITION_WORDS)
            if (not t.starts_select() and not called and len(split_commas(t.items)) > 1
                    and ((nxt is not None and (nxt.text in COMPARISONS or nxt.is_word("IN", "NOT")))
                         or (prev is not None and prev.kind == "op"
                             and prev.text in COMPARISONS))):
                out.append("a row value (a, b): SQL Server compares one value at a time (4145)")
            continue
        if t.is_word("TOP") and not (isinstance(nxt, Group) or (nxt is not None
                                                               and nxt.kind == "num")):
            out.append("TOP %s: SQL Server takes a value other than a number only in "
                       "parentheses, TOP (?) (102)" % (nxt.text if nxt is not None else ""))
        elif t.is_word("COLLATE"):
            name = name_text(nxt) if nxt is not None and nxt.kind in ("word", "bname") else ""
            if not COLLATION.fullmatch(name):
                out.append("COLLATE %s: SQL Server has no such collation (448)"
                           % (nxt.text if nxt is not None else ""))
        elif t.is_word("EXISTS") and prev is not None and (
                prev.is_word("SELECT", "DISTINCT", "THEN", "ELSE", "AS")
                or (prev.kind == "op" and prev.text in COMPARISONS | ARITHMETIC | {","})):
            out.append("EXISTS as a value: SQL Server takes EXISTS only as a condition; "
                       "write CASE WHEN EXISTS (...) THEN 1 ELSE 0 END (156)")
        if t.kind != "word" or not isinstance(nxt, Group):
            continue
        if prev is not None and (prev.text == "." or prev.is_word(*TABLE_BEFORE)):
            continue
        windowed = nxt_of(items, i + 1) is not None and items[i + 2].is_word("OVER")
        args = split_commas(nxt.items)
        if t.up in ARGUMENTS:
            least, most = ARGUMENTS[t.up]
            if len(args) < least or (most is not None and len(args) > most):
                wanted = ("%d" % least if least == most else
                          "%d or more" % least if most is None else "%d to %d" % (least, most))
                out.append("%s(...) with %d argument(s): SQL Server's takes %s (174)"
                           % (t.up, len(args), wanted))
        if t.up in DATE_PART_FIRST and args:
            first = args[0]
            if not (len(first) == 1 and first[0].kind == "word" and first[0].up in DATE_PARTS):
                out.append("%s's first argument must be a date part's name (day, month ...), "
                           "not a text or a value (1023)" % t.up)
        if t.up in ("CONVERT", "TRY_CONVERT") and args:
            first = args[0]
            if not (first[0].kind in ("word", "bname") and name_text(first[0]) in CAST_TYPES):
                out.append("%s's first argument must be a type: CONVERT(type, value) (243)"
                           % t.up)
            elif name_text(first[0]) in LARGE_OBJECT_TYPES:
                out.append(LARGE_OBJECT % ("%s(%s, ...)" % (t.up, first[0].text)))
        if t.up == "DATEADD" and len(args) >= 2 and any(x.kind == "str" for x in args[1]):
            out.append("DATEADD's number is a text: SQL Server adds a number of date parts, "
                       "DATEADD(day, 1, x), and cannot read '+1 day' as one (245)")
        if t.up in AGGREGATES and not windowed and (has_aggregate(nxt.items)
                                                    or has_window(nxt.items)):
            out.append("%s(...) of an aggregate or window function: SQL Server refuses it "
                       "(130)" % t.up)
    return out


def clause_breaches(clauses):
    """GROUP BY keys that name a column; DISTINCT's ORDER BY within its select
    list; TOP ... WITH TIES with an ORDER BY; select items that are values."""
    out = []
    head = clauses["LIST"][1:] if clauses["LIST"][:1] and clauses["LIST"][0].is_word(
        "DISTINCT", "ALL") else clauses["LIST"]
    if (head and head[0].is_word("TOP") and any(
            t.is_word("WITH") and nxt_of(head, k) is not None and head[k + 1].is_word("TIES")
            for k, t in enumerate(head[:5])) and "ORDER" not in clauses):
        out.append("TOP ... WITH TIES without ORDER BY: SQL Server refuses it (1062)")
    for item in list_items(clauses["LIST"]):
        if len(item) >= 2 and item[1].text == "=" and (is_name(item[0]) or item[0].kind == "var"):
            item = item[2:]  # name = value, @variable = value
        depth = 0
        for t in item:
            if t.is_word("CASE"):
                depth += 1
            elif t.is_word("END") and depth:
                depth -= 1
            elif depth == 0 and ((t.kind == "op" and t.text in COMPARISONS)
                                 or t.is_word("LIKE", "BETWEEN", "IS", "IN")):
                out.append("a comparison as a select item (%s): SQL Server has no truth values "
                           "(102); write CASE WHEN ... THEN 1 ELSE 0 END" % deep_text(item))
                break
    for key in split_commas(clauses.get("GROUP", [])):
        if not column_refs(key, False):
            out.append("GROUP BY %s: SQL Server groups by expressions that hold a column, not by "
                       "a constant, a value or a position (164)" % deep_text(key))
    select_list = clauses["LIST"]
    if select_list and select_list[0].is_word("DISTINCT") and clauses.get("ORDER"):
        items = list_items(select_list)
        texts, names, plain = set(), set(), []
        for item in items:
            alias = alias_of(item)
            body = item
            if alias is not None:
                names.add(name_text(alias))
                body = item[2:] if len(item) >= 2 and item[1].text == "=" else item[:-1]
                if body and body[-1].is_word("AS"):
                    body = body[:-1]
            texts.add(deep_text(body))
            if column_name_of(body):
                plain += column_refs(body, False)
        order = clauses["ORDER"]
        cut = next((k for k, x in enumerate(order) if x.is_word("OFFSET")), len(order))
        for key in split_commas(order[:cut]):
            while key and key[-1].is_word("ASC", "DESC"):
                key = key[:-1]
            if not key or deep_text(key) in texts or (len(key) == 1 and key[0].kind == "num"):
                continue
            if len(key) == 1 and is_name(key[0]) and name_text(key[0]) in names:
                continue
            refs = column_refs(key, False)
            if column_name_of(key) and refs and any(same_column(refs[0], p) for p in plain):
                continue
            out.append("SELECT DISTINCT ... ORDER BY %s: SQL Server orders DISTINCT rows only "
                       "by what the select list holds (145)" % deep_text(key))
    return out


def structure_breaches(root, schema_words):
    out = []
    for level in walk(root):
        words = [t for t in level.items if not isinstance(t, Group)]
        if isinstance(level, Group) and level is not root and level.starts_select():
            ups = {t.up for t in words}
            if "ORDER" in ups and not ups & {"TOP", "OFFSET", "FOR"}:
                out.append("ORDER BY in a subquery, a derived table or a WITH without TOP: "
                           "SQL Server refuses it (1033)")
        out += unnamed_derived_tables(level)
        for derived in derived_tables(level):
            selects = selects_of(derived)
            for n, item in enumerate(list_items(selects[0]["LIST"]) if selects else []):
                if not column_name_of(item) and alias_of(item) is None:
                    out.append("column %d of a derived table has no name: SQL Server refuses "
                               "it (8155)" % (n + 1))
        out += condition_breaches(level)
        out += call_breaches(level, level is not root)
        for clauses in selects_of(level):
            out += grouping_breaches(clauses)
            out += alias_breaches(clauses, schema_words)
            out += clause_breaches(clauses)
        items = level.items
        for i, t in enumerate(items):
            if t.is_word("CAST", "TRY_CAST") and isinstance(nxt_of(items, i), Group):
                inner = items[i + 1].items
                k = next((k for k, x in enumerate(inner) if x.is_word("AS")), None)
                target = inner[k + 1] if k is not None and k + 1 < len(inner) else None
                if target is not None and name_text(target) not in CAST_TYPES:
                    out.append("CAST(... AS %s): SQL Server has no such type" % target.text)
                elif target is not None and name_text(target) in LARGE_OBJECT_TYPES:
                    out.append(LARGE_OBJECT % target.text)
            if t.kind == "word" and i + 1 < len(items) and isinstance(items[i + 1], Group):
                before = items[i - 1] if i > 0 else None
                if before is not None and (before.text == "." or before.is_word(*TABLE_BEFORE)):
                    continue
                if t.up in FUNCTIONS or t.up in SIZED_TYPES or t.up in KEYWORDS:
                    continue
                after = items[i + 2] if i + 2 < len(items) else None
                if after is not None and after.is_word("AS"):
                    continue  # a WITH's name and its column list
                out.append("%s(...): SQL Server has no such function" % t.text)
    return out


def output_breaches(root):
    """OUTPUT in any spelling, with INTO before the statement goes on."""
    out = []
    for level in walk(root):
        items = level.items
        for i, t in enumerate(items):
            if not t.is_word("OUTPUT"):
                continue
            into = False
            for u in items[i + 1:]:
                if u.is_word("INTO"):
                    into = True
                    break
                if u.text == ";" or u.is_word("VALUES", "SELECT", "FROM", "WHERE", "DEFAULT",
                                              "EXEC", "EXECUTE"):
                    break
            if not into:
                out.append("OUTPUT without INTO: SQL Server refuses it on a table with a "
                           "trigger")
    return out


def text_breaches(sql):
    out = []
    for m in TOKEN.finditer(sql):
        kind, text = m.lastgroup, m.group(0)
        if kind == "str" and text[0] == "'" and any(ord(ch) > 127 for ch in text):
            out.append("text %s written into the statement: on a database whose collation is "
                       "not Chinese it reads as '??'; bind it, or write it N'...'" % text)
        elif kind == "qname":
            out.append("%s: SQL Server reads a double-quoted text as a name (QUOTED_IDENTIFIER "
                       "ON); write texts in single quotes" % text)
        elif kind == "word" and text.upper() in FOREIGN_WORDS:
            out.append(FOREIGN_WORDS[text.upper()])
        elif kind == "op" and text in FOREIGN_OPERATORS:
            out.append(FOREIGN_OPERATORS[text])
    return out


def like_pattern_breaches(sql):
    """A [ in a LIKE pattern written into the statement: SQL Server reads
    [...] as a set of characters (N'[0]%' matches '0...', never '[0]...'),
    where SQLite and PostgreSQL read the [ as itself. A [ stands for itself
    written [[] or after the ESCAPE character; a set meant as one says so by
    a range or ^ ([0-9], [^0-9]) and is left alone."""
    tokens = [(m.lastgroup, m.group(0)) for m in TOKEN.finditer(sql)
              if m.lastgroup not in ("ws", "comment")]
    out = []
    for k, (kind, text) in enumerate(tokens):
        if not (kind == "word" and text.upper() == "LIKE") or k + 1 >= len(tokens):
            continue
        pkind, pattern = tokens[k + 1]
        if pkind != "str":
            continue
        body = pattern[pattern.index("'") + 1:]
        body = body[:-1] if body.endswith("'") else body
        body = body.replace("''", "'")
        escape = None
        if (k + 3 < len(tokens) and tokens[k + 2][0] == "word"
                and tokens[k + 2][1].upper() == "ESCAPE" and tokens[k + 3][0] == "str"):
            e = tokens[k + 3][1]
            e = e[e.index("'") + 1:].rstrip("'")
            escape = e[:1] or None
        i = 0
        while i < len(body):
            ch = body[i]
            if escape and ch == escape:
                i += 2
                continue
            if ch == "[":
                close = body.find("]", i + 1)
                inside = body[i + 1:close] if close > i else None
                if inside == "[":
                    i = close + 1
                    continue
                if inside and (inside.startswith("^") or re.search(r".-.", inside)):
                    i = close + 1
                    continue
                out.append("LIKE %s: SQL Server reads [...] in a pattern as a set of "
                           "characters; write [[] for a [ (or bind the pattern)" % pattern)
                break
            i += 1
    return out


def statement_breaches(sql):
    """Words that SQL Server refuses in some statements only."""
    words = [m.group(0).upper() for m in TOKEN.finditer(sql) if m.lastgroup == "word"]
    out = []
    if "USING" in words and "MERGE" not in words:
        out.append("JOIN ... USING: SQL Server joins ON a condition (156)")
    if "MERGE" in words:
        tokens = [m for m in TOKEN.finditer(sql) if m.lastgroup in ("word", "op")]
        start = max(k for k, m in enumerate(tokens) if m.group(0).upper() == "MERGE")
        if not any(m.group(0) == ";" for m in tokens[start:]):
            out.append("MERGE without a closing ;: SQL Server refuses it (10713)")
    if words[:1] == ["CREATE"] and any(words[k:k + 3] == ["IF", "NOT", "EXISTS"]
                                       for k in range(len(words))):
        out.append("CREATE ... IF NOT EXISTS: SQL Server has no such clause (156); test "
                   "OBJECT_ID or sys.indexes first")
    return out


# The oldest SQL Server the desk works with (docs/administration.md), and what
# came later: functions by the version that brought them.
LOWEST_VERSION = 2008
NEWER_FUNCTIONS = {
    2012: """CHOOSE CONCAT CUME_DIST DATEFROMPARTS DATETIME2FROMPARTS DATETIMEFROMPARTS
             DATETIMEOFFSETFROMPARTS EOMONTH FIRST_VALUE FORMAT IIF LAG LAST_VALUE LEAD PARSE
             PERCENT_RANK PERCENTILE_CONT PERCENTILE_DISC SMALLDATETIMEFROMPARTS TIMEFROMPARTS
             TRY_CAST TRY_CONVERT TRY_PARSE""",
    2016: """COMPRESS DATEDIFF_BIG DECOMPRESS ISJSON JSON_MODIFY JSON_QUERY JSON_VALUE OPENJSON
             SESSION_CONTEXT STRING_ESCAPE STRING_SPLIT""",
    2017: "CONCAT_WS STRING_AGG TRANSLATE TRIM",
    2022: """APPROX_PERCENTILE_CONT APPROX_PERCENTILE_DISC DATE_BUCKET DATETRUNC GENERATE_SERIES
             GREATEST JSON_ARRAY JSON_OBJECT LEAST""",
}
SINCE = {name: year for year, names in NEWER_FUNCTIONS.items() for name in names.split()}


def version_breaches(root):
    """What SQL Server before LOWEST_VERSION + 1 does not have: newer functions,
    OFFSET ... FETCH, window frames and ordered aggregates over a window, IS
    DISTINCT FROM."""
    def newer(what, year):
        return ("%s: SQL Server has it from %d on; the desk works with SQL Server %d and later"
                % (what, year, LOWEST_VERSION))
    out = []
    for level in walk(root):
        items = level.items
        for i, t in enumerate(items):
            nxt, prev = nxt_of(items, i), items[i - 1] if i > 0 else None
            if (t.is_word() and t.up in SINCE and isinstance(nxt, Group)
                    and not (prev is not None and (prev.text == "." or prev.is_word(*TABLE_BEFORE)))):
                out.append(newer("%s(...)" % t.up, SINCE[t.up]))
            elif t.is_word("OFFSET") and any(u.is_word("FETCH") for u in items[i + 1:i + 5]):
                out.append(newer("ORDER BY ... OFFSET ... FETCH", 2012))
            elif t.is_word("ROWS", "RANGE") and nxt is not None and (
                    nxt.is_word("BETWEEN", "UNBOUNDED", "CURRENT") or nxt.kind == "num"):
                out.append(newer("a window frame (ROWS/RANGE)", 2012))
            elif (t.is_word("IS") and nxt is not None
                  and any(u.is_word("DISTINCT") for u in items[i + 1:i + 3])):
                out.append(newer("IS [NOT] DISTINCT FROM", 2022))
            elif (t.is_word(*AGGREGATES) and isinstance(nxt, Group)
                  and nxt_of(items, i + 1) is not None and items[i + 2].is_word("OVER")
                  and isinstance(nxt_of(items, i + 2), Group)
                  and any(u.is_word("ORDER") for u in items[i + 3].items)):
                out.append(newer("%s(...) OVER (ORDER BY ...)" % t.up, 2012))
    return out


def rule_breaches(sql, schema_words=frozenset()):
    """SQL Server's rules a grammar does not hold."""
    out = text_breaches(sql) + statement_breaches(sql) + like_pattern_breaches(sql)
    root = parse_levels(sql)
    if root is None:
        return out + ["the parentheses do not pair"]
    out += output_breaches(root) + structure_breaches(root, schema_words) + version_breaches(root)
    return list(dict.fromkeys(out))


# The suite's tables as the desk creates them: a name of these is a column's,
# even where a select list gives the same name to its own column.
SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "db",
                      "schema")


def schema_words(folder=SCHEMA):
    words = set()
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".sql"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                words.update(m.group(0).upper() for m in TOKEN.finditer(f.read())
                             if m.lastgroup == "word")
    return frozenset(words)


def for_grammar(sql):
    """The statement as the grammar is shown it, in parts: each subquery on
    its own, standing as (SELECT 1) where it was. Each Chinese name becomes
    n_, each placeholder @p1 and each short qualifier (t., L2.) a. (words the
    grammar's lexer takes); an item of a comma list that repeats an earlier
    item of the same parentheses is left out as long as two items stay, and
    so is a condition joined by AND that repeats an earlier one of the same
    item (a list parses as two of its items do, and the grammar's parse of a
    long one is slow). Statements that differ only in their names, the length
    of their lists and the filters they repeat come out the same, and a
    subquery that several statements hold is parsed once."""
    # Per open parenthesis: the text that opened it and its comma-separated
    # items, each a list of the conditions joined by AND, each a list of texts.
    levels = [("", [[[]]])]
    parts = []
    tokens = [m for m in TOKEN.finditer(sql) if m.lastgroup not in ("ws", "comment")]

    def close():
        opening, items = levels.pop()
        inner = close_level(items)
        if opening and re.match(r"\s*SELECT\b", inner, re.IGNORECASE):
            parts.append(inner.strip())
            inner = "SELECT 1"
        return opening + inner

    for n, m in enumerate(tokens):
        kind, text = m.lastgroup, m.group(0)
        spaced = m.start() > 0 and sql[m.start() - 1].isspace()
        following = tokens[n + 1].group(0) if n + 1 < len(tokens) else ""
        if kind == "word" and any(ord(ch) > 127 for ch in text):
            text = "n_"
        elif kind == "word" and following == "." and re.fullmatch(r"[A-Za-z]\d?", text):
            text = "a"
        elif text == "?":
            text = "@p1"
        piece = (" " if spaced else "") + text
        if text == "(":
            levels.append((piece, [[[]]]))
        elif text == ")" and len(levels) > 1:
            inner = close()
            levels[-1][1][-1][-1].append(inner + piece)
        elif text == ",":
            levels[-1][1].append([[piece]])
        elif kind == "word" and text.upper() == "AND":
            levels[-1][1][-1].append([piece])
        else:
            levels[-1][1][-1][-1].append(piece)
    while len(levels) > 1:
        inner = close()
        levels[-1][1][-1][-1].append(inner)
    return [close_level(levels[0][1]).strip()] + parts


def close_level(items):
    texts = []
    for conditions in items:
        kept, seen = [], set()
        for n, parts in enumerate(conditions):
            text = "".join(parts)
            key = re.sub(r"^\s*AND\b", "", text, flags=re.IGNORECASE).strip()
            between = "BETWEEN" in text.upper() or (n > 0 and "BETWEEN" in kept[-1].upper())
            if n > 0 and key in seen and not between:
                continue
            seen.add(key)
            kept.append(text)
        texts.append("".join(kept))
    kept, seen = [], set()
    for n, text in enumerate(texts):
        key = text.lstrip(" ,")
        if n > 0 and key in seen and len(texts) - (n - len(kept)) > 2:
            continue
        seen.add(key)
        kept.append(text)
    return "".join(kept)


_linter = None


def _start_worker():
    global _linter
    from sqlfluff.core import FluffConfig, Linter
    _linter = Linter(config=FluffConfig(overrides={"dialect": "tsql", "templater": "raw"}))


def grammar_errors(form):
    return form, [v.desc() for v in _linter.parse_string(form).violations]


def verdicts(statements, pool):
    """Each statement's breaches of SQL Server's rules and of the grammar; each
    distinct form is parsed once, the longest first."""
    forms = {sql: for_grammar(sql) for sql in statements}
    unique = sorted({f for parts in forms.values() for f in parts}, key=len, reverse=True)
    parsed = dict(pool.imap_unordered(grammar_errors, unique))
    words = schema_words()
    return {sql: rule_breaches(sql, words) + [e for f in forms[sql] for e in parsed[f]]
            for sql in statements}


def read_records(folder):
    statements = {}
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not name.endswith(".jsonl"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line:
                    record = json.loads(line)
                    statements.setdefault(shape(record["sql"]), []).append(record)
    return statements


def where_sent(record):
    """The program code that sent a statement, as addr2line reads it."""
    place = record.get("symbol") or ""
    try:
        out = subprocess.run(["addr2line", "-f", "-C", "-e", record["library"], record["offset"]],
                             capture_output=True, text=True, timeout=30).stdout.split("\n")
        if len(out) >= 2 and not out[1].startswith("??"):
            place = "%s (%s)" % (out[1], out[0])
    except (OSError, subprocess.SubprocessError):
        pass
    return "%s in %s" % (place or record["offset"], os.path.basename(record["library"]))


def new_pool(statement_count):
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:
        cores = os.cpu_count() or 2
    workers = max(1, min(cores, (statement_count + 15) // 16))
    return multiprocessing.Pool(workers, initializer=_start_worker)


def check_folder(folder, minimum=MIN_STATEMENTS, pool=None):
    statements = read_records(folder)
    if len(statements) < minimum:
        print("only %d distinct statements were written down in %s (at least %d expected): "
              "the logic tests must run first, in a build with the desk's shared libraries"
              % (len(statements), folder, minimum))
        return 1
    if pool is None:
        with new_pool(len(statements)) as own:
            found = verdicts(statements, own)
    else:
        found = verdicts(statements, pool)
    failed = [(sql, found[sql]) for sql in sorted(statements) if found[sql]]
    for sql, errors in failed:
        records = statements[sql]
        print("NOT T-SQL: %s" % sql)
        for e in errors:
            print("    %s" % e)
        print("    sent from %s; run by %s" % (where_sent(records[0]), records[0].get("test", "")))
    print("%d distinct statements in SQL Server's form, %d refused" % (len(statements), len(failed)))
    return 1 if failed else 0


# (statement, refused?[, what the refusal says]) planted one at a time: each
# refusal the check must make, and sound statements close to them that it must
# pass.
CASES = [
    # Truth values.
    ("SELECT ID FROM 票据 WHERE 状态 = ? AND TRUE", True),
    ("SELECT ID FROM 票据 WHERE 状态 = ? AND 1 = TRUE", True),
    ("SELECT ID FROM 票据 WHERE 已核销 = TRUE", True),
    ("UPDATE 票据 SET 已核销 = FALSE WHERE ID = ?", True),
    ("SELECT ID FROM 票据 WHERE 已核销 IS TRUE", True),
    ("SELECT ID FROM 票据 WHERE 已核销 = 1 AND [TRUE] = ?", False),
    # A value where a condition belongs (SQLite takes it as true when not 0).
    ("SELECT ID FROM 票据 WHERE 已核销", True),
    ("SELECT ID FROM 票据 WHERE NOT 已核销 AND 状态 = ?", True),
    ("SELECT ID FROM 票据 WHERE 状态 = ? AND 1", True),
    ("SELECT ID FROM 票据 WHERE 状态 = ? AND (张数 > 1 OR ?)", True),
    ("SELECT t.ID FROM 票据 t JOIN 票据入库单 s ON s.ID", True),
    ("SELECT 状态, COUNT(*) FROM 票据 GROUP BY 状态 HAVING COUNT(*)", True),
    ("SELECT CASE WHEN 已核销 THEN 1 ELSE 0 END AS n FROM 票据", True),
    ("SELECT IIF(已核销, 1, 0) AS n FROM 票据", True),
    ("SELECT ID FROM 票据 WHERE 入库时间 > CURRENT_DATE", True),
    ("SELECT CAST(ID AS BOOLEAN), CAST(张数 AS SIGNED) FROM 票据", True),
    ("SELECT TRY_CAST(入库时间 AS TIMESTAMP) FROM 票据入库单", True),
    ("SELECT CAST(ID AS INTEGER), CAST(张数 AS NVARCHAR(20)), CAST(ID AS [bigint]) FROM 票据",
     False),
    ("SELECT t.ID, CASE t.ID WHEN ? THEN ? ELSE 0 END AS n, "
     "CASE WHEN t.张数 > ? THEN 1 ELSE 0 END AS m "
     "FROM 票据 t LEFT JOIN 票据入库单 s ON s.ID = t.ID AND s.状态 IS NOT NULL "
     "WHERE NOT (t.张数 BETWEEN ? AND ? OR t.状态 LIKE ?) AND LEFT(t.票据编号, 2) = ? "
     "AND EXISTS (SELECT 1 FROM 票据入库单 x WHERE x.ID = t.ID) AND t.ID IN (?, ?) "
     "AND CASE WHEN t.张数 > 1 THEN 1 ELSE 0 END = 1", False),
    # SQLite's and PostgreSQL's functions and words.
    ("SELECT IFNULL(t.税控机编号, '') FROM 税控机 t", True),
    ("SELECT SUBSTR(票据编号, 1, 4) FROM 票据", True),
    ("SELECT LENGTH(票据编号) FROM 票据", True),
    ("SELECT INSTR(票据编号, '-') FROM 票据", True),
    ("SELECT GROUP_CONCAT(票据编号) FROM 票据", True),
    ("SELECT strftime('%Y', 入库时间) FROM 票据入库单", True),
    ("SELECT ID FROM 票据入库单 WHERE 入库时间 < datetime('now')", True),
    ("SELECT ID FROM 票据 WHERE 状态 = ? LIMIT 5", True),
    ("SELECT 票据编号 || '-' || 入库单编号 FROM 票据", True),
    ("SELECT CAST(ID AS TEXT) FROM 票据 ORDER BY 票据编号 NULLS FIRST", True),
    ("INSERT INTO 票据 (ID) VALUES (?) ON CONFLICT DO NOTHING", True),
    ("UPDATE 票据 SET 状态 = ? WHERE ID = ? RETURNING ID", True),
    ("SELECT ID::text FROM 票据", True),
    ("WITH RECURSIVE d (编号) AS (SELECT 职能部门编号 FROM 职能部门new) SELECT 编号 FROM d", True),
    ("SELECT ISNULL(t.税控机编号, ''), SUBSTRING(票据编号, 1, 4), LEN(票据编号), "
     "CHARINDEX('-', 票据编号), CONVERT(varchar(8), 入库时间, 112) FROM 票据 t", False),
    ("WITH d (编号) AS (SELECT 职能部门编号 FROM 职能部门new) SELECT 编号 FROM d", False),
    ("SELECT CAST(票据编号 AS NUMERIC(20,0)), DATEADD(day, 1, 入库时间) FROM 票据", False),
    # ORDER BY inside a derived table, a subquery or a WITH.
    ("SELECT d.ID FROM (SELECT ID FROM 票据 ORDER BY ID) AS d", True),
    ("SELECT ID FROM 票据 WHERE ID IN (SELECT ID FROM 票据 ORDER BY ID)", True),
    ("WITH d AS (SELECT ID FROM 票据 ORDER BY ID) SELECT ID FROM d", True),
    ("SELECT d.ID FROM (SELECT TOP 5 ID FROM 票据 ORDER BY ID) AS d ORDER BY d.ID", False),
    ("SELECT d.ID, ROW_NUMBER() OVER (ORDER BY d.ID) AS n FROM (SELECT ID FROM 票据) AS d", False),
    # A select list's name used in WHERE, GROUP BY or HAVING.
    ("SELECT LEN(票据编号) AS n FROM 票据 WHERE n > 3", True),
    ("SELECT YEAR(入库时间) AS 年 FROM 票据入库单 GROUP BY 年", True),
    ("SELECT t.状态 AS 状态 FROM 票据 t WHERE 状态 = ?", False),
    ("SELECT LEN(票据编号) AS n FROM 票据 WHERE LEN(票据编号) > 3 ORDER BY n", False),
    # Columns neither grouped nor in an aggregate.
    ("SELECT 状态, 票据编号, COUNT(*) FROM 票据 GROUP BY 状态", True),
    ("SELECT 状态, COUNT(*) FROM 票据", True),
    ("SELECT t.状态, SUM(t.张数) FROM 票据 t GROUP BY t.领用部门", True),
    ("SELECT t.状态, COUNT(*) AS n, MAX(t.ID) FROM 票据 t GROUP BY t.状态", False),
    ("SELECT YEAR(入库时间), COUNT(*) FROM 票据入库单 GROUP BY YEAR(入库时间)", False),
    ("SELECT ISNULL(SUM(张数), 0), (SELECT COUNT(*) FROM 票据) FROM 票据入库单", False),
    ("SELECT 状态, COUNT(*) OVER () FROM 票据", False),
    # A derived table's column without a name.
    ("SELECT d.n FROM (SELECT COUNT(*) FROM 票据) AS d", True),
    ("SELECT * FROM (SELECT ID, 张数 * 2 FROM 票据) d", True),
    ("WITH d AS (SELECT MAX(ID) FROM 票据) SELECT * FROM d", True),
    ("SELECT d.n, d.ID FROM (SELECT COUNT(*) AS n, t.ID, m = MAX(张数) FROM 票据 t GROUP BY t.ID) d",
     False),
    ("SELECT ID FROM 票据 WHERE EXISTS (SELECT 1 FROM 票据入库单 WHERE 状态 = ?)", False),
    # Texts.
    ("SELECT ID FROM 票据入库单 WHERE 状态 = \"在库\"", True),
    ("SELECT ID FROM 票据入库单 WHERE 状态 = '在库'", True),
    ("SELECT ID FROM 票据入库单 WHERE 状态 = N'在库'", False),
    ("SELECT ID FROM 票据入库单 WHERE 状态 = 'x''在库'", True),
    # OUTPUT in every spelling: with INTO only.
    ("INSERT INTO 票据入库单 (状态) OUTPUT INSERTED.ID VALUES (?)", True),
    ("INSERT INTO 票据入库单 (状态) OUTPUT INSERTED.[ID] VALUES (?)", True),
    ("INSERT INTO 票据入库单 (状态) OUTPUT [INSERTED].[ID] VALUES (?)", True),
    ("INSERT INTO 票据入库单 (状态) OUTPUT INSERTED.* VALUES (?)", True),
    ("INSERT INTO 票据入库单 (状态) OUTPUT INSERTED . ID VALUES (?)", True),
    ("UPDATE 票据 SET 状态 = ? OUTPUT DELETED.ID WHERE ID = ?", True),
    ("DELETE FROM 票据 OUTPUT DELETED.ID WHERE ID = ?", True),
    ("DECLARE @keys TABLE (k BIGINT); INSERT INTO 票据入库单 (状态) OUTPUT INSERTED.[ID] "
     "INTO @keys VALUES (?); SELECT k FROM @keys", False),
    ("DECLARE @keys TABLE (k BIGINT); UPDATE 票据 SET 状态 = ? OUTPUT DELETED.ID INTO @keys (k) "
     "WHERE ID = ?; SELECT k FROM @keys", False),
    # Calls with the arguments SQL Server's functions take.
    ("SELECT SUBSTRING(票据编号, 1) FROM 票据", True),
    ("SELECT ROUND(张数) FROM 票据", True),
    ("SELECT LEFT(票据编号) FROM 票据", True),
    ("SELECT RIGHT(票据编号, 2, 1) FROM 票据", True),
    ("SELECT COALESCE(票据编号) FROM 票据", True),
    ("SELECT CONCAT(票据编号) FROM 票据", True),
    ("SELECT DATEDIFF(day, 入库时间) FROM 票据入库单", True),
    ("SELECT IIF(张数 > 1, 1) FROM 票据", True),
    ("SELECT CHAR(65, 66) FROM 票据", True),
    ("SELECT LEN(票据编号, 1) FROM 票据", True),
    ("SELECT ID FROM 票据 WHERE 状态 = REPLACE(?, ?)", True),
    ("SELECT SUBSTRING(票据编号, 1, 4), ROUND(张数, 2), ROUND(张数, 2, 1), LEFT(票据编号, 2), "
     "RIGHT(票据编号, 2), COALESCE(票据编号, ?, ''), 票据编号 + '-' + 状态, CHAR(65), "
     "DATEDIFF(day, ?, 入库时间), REPLACE(票据编号, ?, ?) FROM 票据", False),
    ("SELECT COUNT(*), COUNT(DISTINCT 状态), ROW_NUMBER() OVER (ORDER BY MAX(ID)) AS n FROM 票据",
     False),
    # CONVERT(type, value), and a date part's name where one belongs.
    ("SELECT LEN(CONVERT(票据编号, NVARCHAR(50))) FROM 票据", True),
    ("SELECT CONVERT(?, 入库时间, 112) FROM 票据入库单", True),
    ("SELECT DATEADD('day', 1, 入库时间) FROM 票据入库单", True),
    ("SELECT ID FROM 票据入库单 WHERE DATEDIFF(?, 入库时间, ?) > 1", True),
    ("SELECT DATEPART('month', 入库时间) FROM 票据入库单", True),
    ("SELECT LEN(CONVERT(NVARCHAR(50), 票据编号)), CONVERT(varchar(8), 入库时间, 112), "
     "CONVERT(INT, 票据编号), DATEADD(dd, 1, 入库时间), DATEPART(month, 入库时间) "
     "FROM 票据入库单", False),
    # Grouping by a constant, a value or a position.
    ("SELECT COUNT(*) FROM 票据 GROUP BY 1", True),
    ("SELECT COUNT(*) FROM 票据 GROUP BY ?", True),
    ("SELECT COUNT(*) FROM 票据 GROUP BY 状态, 'x'", True),
    ("SELECT 状态, COUNT(*) FROM 票据 GROUP BY 状态, YEAR(入库时间) + ?", False),
    # Collations SQL Server lacks.
    ("SELECT ID FROM 票据 WHERE 票据编号 = ? COLLATE NOCASE", True),
    ("SELECT ID FROM 票据 ORDER BY 票据编号 COLLATE BINARY", True),
    ("SELECT ID FROM 票据 ORDER BY 票据编号 COLLATE [C]", True),
    ("SELECT ID FROM 票据 WHERE 票据编号 = ? COLLATE Chinese_PRC_CI_AS "
     "ORDER BY 票据编号 COLLATE Latin1_General_BIN2, 状态 COLLATE DATABASE_DEFAULT", False),
    # SQLite's row id and row values.
    ("SELECT t.rowid FROM 票据 t", True),
    ("DELETE FROM 票据 WHERE _rowid_ = ?", True),
    ("SELECT ID FROM 票据 WHERE [rowid] = ?", False),
    ("SELECT ID FROM 票据 WHERE (状态, 张数) = (?, ?)", True),
    ("SELECT ID FROM 票据 WHERE (状态, 张数) IN (SELECT 状态, 张数 FROM 票据入库单)", True),
    ("SELECT ID FROM 票据 WHERE ID > 1 AND (状态, 张数) NOT IN (VALUES (?, ?))", True),
    ("SELECT ID FROM 票据 WHERE (状态 = ? OR 状态 IS NULL) AND LEFT(票据编号, 2) = ? "
     "AND ID IN (?, ?) AND (张数) = ?", False),
    # WITH inside parentheses; EXISTS as a value.
    ("SELECT ID FROM 票据 WHERE ID IN (WITH d AS (SELECT ID FROM 票据) SELECT ID FROM d)", True),
    ("SELECT d.ID FROM (WITH e AS (SELECT ID FROM 票据) SELECT ID FROM e) AS d", True),
    ("SELECT EXISTS (SELECT 1 FROM 票据)", True),
    ("SELECT ID, EXISTS (SELECT 1 FROM 票据入库单 x WHERE x.ID = 票据.ID) AS n FROM 票据", True),
    ("SELECT CASE WHEN EXISTS (SELECT 1 FROM 票据) THEN 1 ELSE 0 END AS n, "
     "CASE WHEN NOT EXISTS (SELECT 1 FROM 票据入库单) THEN 1 ELSE 0 END AS m", False),
    # DISTINCT ordered by what it does not select.
    ("SELECT DISTINCT 状态 FROM 票据 ORDER BY LEN(票据编号)", True),
    ("SELECT DISTINCT t.状态 FROM 票据 t ORDER BY t.ID", True),
    ("SELECT DISTINCT LEN(票据编号) AS n, t.状态, 张数 FROM 票据 t ORDER BY LEN(票据编号) DESC, "
     "n, 状态, t.张数, 1", False),
    ("SELECT 状态 FROM 票据 ORDER BY LEN(票据编号)", False),
    # TOP without parentheses.
    ("SELECT TOP ? ID FROM 票据", True),
    ("SELECT TOP @n ID FROM 票据", True),
    ("SELECT TOP (?) ID FROM 票据 ORDER BY ID", False),
    # USING and NATURAL joins.
    ("SELECT t.ID FROM 票据 t JOIN 票据入库单 s USING (ID)", True),
    ("SELECT t.ID FROM 票据 t NATURAL JOIN 票据入库单 s", True),
    ("SELECT t.ID FROM 票据 t INNER JOIN 票据入库单 s ON s.ID = t.ID", False),
    # An aggregate of an aggregate; a window function where a condition is.
    ("SELECT SUM(COUNT(*)) FROM 票据 GROUP BY 状态", True),
    ("SELECT MAX(ROW_NUMBER() OVER (ORDER BY ID)) FROM 票据", True),
    ("SELECT ID FROM 票据 WHERE ROW_NUMBER() OVER (ORDER BY ID) = 1", True),
    ("SELECT 状态 FROM 票据 GROUP BY 状态 HAVING COUNT(*) OVER () > 1", True),
    ("SELECT 状态, SUM(COUNT(*)) OVER () AS n, (SELECT MAX(ID) FROM 票据入库单) AS m FROM 票据 "
     "WHERE ID IN (SELECT MAX(ID) FROM 票据 GROUP BY 状态) GROUP BY 状态", False),
    # Tables and indexes made while the desk runs.
    ("CREATE INDEX IF NOT EXISTS ix_票据_状态 ON 票据 (状态)", True),
    ("CREATE TABLE IF NOT EXISTS 票据备份 (ID INT)", True),
    ("CREATE INDEX ix_票据_状态 ON 票据 (状态)", False),
    # What only the grammar refuses, in a subquery too.
    ("SELECT ID FROM 票据 WHERE 状态 = = ?", True),
    ("SELECT ID FROM 票据 WHERE ID IN (SELECT ID FROM 票据 WHERE)", True),
    ("SELECT ID FROM 票据 WHERE EXISTS (SELECT 1 FROM 票据入库单 x, WHERE x.ID = ?)", True),
    # What SQL Server's parser refuses although the grammar takes it (the
    # third item: what the refusal must say).
    ("SELECT COUNT(*) FROM (SELECT ID FROM 票据)", True, "derived table (SELECT ...) without"),
    ("SELECT t.ID FROM 票据 t JOIN (SELECT ID FROM 票据入库单) ON 1 = 1", True,
     "derived table (SELECT ...) without"),
    ("SELECT t.ID FROM 票据 t, (SELECT ID FROM 票据入库单) WHERE t.ID = 1", True,
     "derived table (SELECT ...) without"),
    ("SELECT COUNT(*) FROM (SELECT ID FROM 票据) AS d, (SELECT ID FROM 票据入库单) e "
     "CROSS APPLY (SELECT TOP 1 ID FROM 票据 x WHERE x.ID = e.ID ORDER BY x.ID) f", False),
    ("SELECT CAST(ID AS TEXT) FROM 票据", True, "large objects"),
    ("SELECT ID FROM 票据 WHERE CAST(票据编号 AS ntext) = ?", True, "large objects"),
    ("SELECT CONVERT(TEXT, 票据编号) FROM 票据", True, "large objects"),
    ("SELECT ID FROM 票据 WHERE 状态 IS DISTINCT FROM ?", True, "DISTINCT FROM"),
    ("SELECT ID FROM 票据 WHERE 状态 IS NOT DISTINCT FROM ?", True, "DISTINCT FROM"),
    ("SELECT ID FROM 票据入库单 WHERE 入库时间 < DATEADD(day, '+1 day', ?)", True,
     "DATEADD's number"),
    ("SELECT ID FROM 票据入库单 WHERE 入库时间 < DATEADD(day, N'1', ?)", True, "DATEADD's number"),
    ("SELECT ID FROM 票据入库单 WHERE 入库时间 < DATEADD(day, -1 * ?, ?)", False),
    ("SELECT TOP 1 WITH TIES ID FROM 票据", True, "WITH TIES without ORDER BY"),
    ("SELECT DISTINCT TOP (?) PERCENT WITH TIES 状态 FROM 票据", True, "WITH TIES without"),
    ("SELECT TOP 1 WITH TIES ID FROM 票据 ORDER BY 状态", False),
    ("SELECT 张数 > 1 FROM 票据", True, "comparison as a select item"),
    ("SELECT ID, 票据编号 LIKE ? AS n FROM 票据", True, "comparison as a select item"),
    ("SELECT ID, 状态 IS NULL FROM 票据", True, "comparison as a select item"),
    ("SELECT n = COUNT(*), CASE WHEN MAX(张数) > 1 THEN 1 ELSE 0 END AS m FROM 票据", False),
    ("MERGE 票据 AS t USING (SELECT ? AS ID) AS s ON t.ID = s.ID "
     "WHEN NOT MATCHED THEN INSERT (ID) VALUES (s.ID)", True, "MERGE without"),
    ("MERGE 票据 AS t USING (SELECT ? AS ID) AS s ON t.ID = s.ID "
     "WHEN NOT MATCHED THEN INSERT (ID) VALUES (s.ID);", False),
    # Newer than the oldest SQL Server the desk works with.
    ("SELECT TRIM(票据编号) FROM 票据", True, "from 2017"),
    ("SELECT STRING_AGG(票据编号, ',') FROM 票据", True, "from 2017"),
    ("SELECT IIF(张数 > 1, 1, 0) AS n, CONCAT(票据编号, '-') AS m FROM 票据", True, "from 2012"),
    ("SELECT TRY_CONVERT(INT, 票据编号), FORMAT(入库时间, 'yyyy') FROM 票据入库单", True,
     "from 2012"),
    ("SELECT ID FROM 票据 ORDER BY ID OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY", True, "from 2012"),
    ("SELECT SUM(张数) OVER (ORDER BY ID) AS n FROM 票据", True, "from 2012"),
    ("SELECT SUM(张数) OVER (PARTITION BY 状态 ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) "
     "AS n FROM 票据", True, "from 2012"),
    ("SELECT GREATEST(张数, 1) FROM 票据", True, "from 2022"),
    ("SELECT LTRIM(RTRIM(票据编号)), SUM(张数) OVER (PARTITION BY 状态) AS n, "
     "ROW_NUMBER() OVER (ORDER BY ID) AS m FROM 票据", False),
    # A [ in a LIKE pattern is a set of characters on SQL Server.
    ("SELECT ID FROM 票据 WHERE 票据编号 LIKE N'[0]%'", True, "set of characters"),
    ("SELECT ID FROM 票据 WHERE 票据编号 NOT LIKE 'A[B%'", True, "set of characters"),
    ("SELECT ID FROM 票据 WHERE 票据编号 LIKE 'x![0]%' ESCAPE '!' OR 状态 LIKE '[[]0]%'",
     False),
    ("SELECT ID FROM 票据 WHERE 票据编号 NOT LIKE N'%[^0-9]%' AND 状态 LIKE '[0-9]%'", False),
    # The desk's own forms.
    ("SELECT TOP 5 票据编号, LEN(票据编号) FROM 票据 WHERE 状态 = ? ORDER BY 票据编号", False),
    ("SELECT MAX(流水号) FROM 票据入库单 WITH (UPDLOCK, HOLDLOCK) WHERE 年份 = ?", False),
    ("SELECT CONVERT(varchar(8), 入库时间, 112) + 'x' FROM 票据入库单 WHERE ID IN (?, ?, ?, ?)",
     False),
]


def self_test():
    """Each planted statement gets its verdict; and a folder of records passes
    with sound statements only, fails with one refused among them or none."""
    failures = []
    pool = new_pool(len(CASES))
    found = verdicts([case[0] for case in CASES], pool)
    for sql, refused, *reason in CASES:
        errors = found[sql]
        if refused and not errors:
            failures.append("passed although SQL Server refuses it: %s" % sql)
        elif reason and not any(reason[0] in e for e in errors):
            failures.append("refused without saying \"%s\": %s (%s)"
                            % (reason[0], sql, "; ".join(errors)))
        elif not refused and errors:
            failures.append("refused although sound: %s (%s)" % (sql, "; ".join(errors)))
    sound = [sql for sql, refused, *_ in CASES if not refused]

    def run(statements):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "statements-1.jsonl"), "w", encoding="utf-8") as f:
                for sql in statements:
                    f.write(json.dumps({"sql": sql, "library": "/nonexistent/libfinance_x.so",
                                        "offset": "0x10", "symbol": "planted",
                                        "test": "Planted.Statement"}) + "\n")
            return check_folder(folder, minimum=1, pool=pool)

    if run(sound) != 0:
        failures.append("a record of sound statements was refused")
    if run(sound + ["SELECT ID FROM 票据 WHERE 已核销 = TRUE"]) == 0:
        failures.append("a record with one refused statement passed")
    if run([]) == 0:
        failures.append("an empty record passed")
    pool.close()
    for f in failures:
        print("FAIL: " + f)
    print("%d planted statements, %d wrong verdicts" % (len(CASES), len(failures)))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sqlfluff", default="sqlfluff")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("folder", nargs="?")
    args = parser.parse_args()
    reexec_with_sqlfluff(args.sqlfluff)
    if args.self_test:
        return self_test()
    if not args.folder:
        parser.error("the folder of recorded statements is missing")
    return check_folder(args.folder)


if __name__ == "__main__":
    sys.exit(main())
