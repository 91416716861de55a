#!/usr/bin/env python3
"""Parses the program's statements in SQL Server's form as T-SQL.

  sqlserver_statements.py --sqlfluff PATH FOLDER
      FOLDER holds what the logic tests wrote down (support/SqlServerRecorder.h):
      each distinct statement is parsed once with sqlfluff's T-SQL grammar, in
      parallel, and held to SQL Server's rules a grammar does not hold. Fails
      on the first kinds of breach, naming each statement, the program code
      that sent it and a test that ran it.
  sqlserver_statements.py --sqlfluff PATH --self-test
      Plants a LIMIT, a || and an OUTPUT without INTO in records of their own and
      fails unless the check refuses each of them (and passes a sound record).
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


def split_code(sql):
    """(is_code, text) pieces: text literals, quoted names and the code between."""
    pieces = []
    i = 0
    start = 0
    while i < len(sql):
        c = sql[i]
        if c in "'\"[":
            if start < i:
                pieces.append((True, sql[start:i]))
            close = "]" if c == "[" else c
            j = i + 1
            while j < len(sql):
                if sql[j] == close:
                    if close == "'" and j + 1 < len(sql) and sql[j + 1] == "'":
                        j += 2
                        continue
                    break
                j += 1
            pieces.append((False, sql[i:j + 1]))
            i = j + 1
            start = i
        else:
            i += 1
    if start < len(sql):
        pieces.append((True, sql[start:]))
    return pieces


OUTPUT = re.compile(r"\bOUTPUT\s+(?:INSERTED|DELETED)\.\w+(\s*,\s*(?:INSERTED|DELETED)\.\w+)*",
                    re.IGNORECASE)
WORD = re.compile(r"[^\W\d]\w*|\d+\w*", re.UNICODE)


def rule_breaches(sql):
    """SQL Server's rules a grammar does not hold."""
    breaches = []
    code = "".join(text if is_code else " " for is_code, text in split_code(sql))
    for m in OUTPUT.finditer(code):
        if not re.match(r"\s+INTO\b", code[m.end():], re.IGNORECASE):
            breaches.append("OUTPUT without INTO: SQL Server refuses it on a table with a "
                            "trigger")
    for is_code, text in split_code(sql):
        if text.startswith("'") and any(ord(ch) > 127 for ch in text):
            breaches.append("text %s written into the statement: on a database whose "
                            "collation is not Chinese it reads as '??'; bind it" % text)
    return breaches


def for_grammar(sql):
    """The statement with its Chinese names and ? placeholders in words the
    grammar's lexer takes (names stay apart, placeholders become @p1, ...)."""
    names = {}
    counter = [0]
    out = []
    for is_code, text in split_code(sql):
        if not is_code:
            out.append(text)
            continue

        def name(m):
            word = m.group(0)
            if all(ord(ch) < 128 for ch in word):
                return word
            return names.setdefault(word, "n%d_" % len(names))

        text = WORD.sub(name, text)

        def placeholder(_m):
            counter[0] += 1
            return "@p%d" % counter[0]

        out.append(re.sub(r"\?", placeholder, text))
    return "".join(out)


_linter = None


def _start_worker():
    global _linter
    from sqlfluff.core import FluffConfig, Linter
    _linter = Linter(config=FluffConfig(overrides={"dialect": "tsql", "templater": "raw"}))


def parse_errors(sql):
    parsed = _linter.parse_string(for_grammar(sql))
    return [v.desc() for v in parsed.violations]


def check_one(sql):
    return sql, rule_breaches(sql) + parse_errors(sql)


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
    workers = max(1, min(os.cpu_count() or 2, (statement_count + 15) // 16))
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
            results = own.map(check_one, sorted(statements), chunksize=4)
    else:
        results = pool.map(check_one, sorted(statements), chunksize=4)
    failed = [(sql, errors) for sql, errors in results if errors]
    for sql, errors in failed:
        records = statements[sql]
        print("NOT T-SQL: %s" % sql)
        for e in errors:
            print("    %s" % e)
        print("    sent from %s; run by %s" % (where_sent(records[0]), records[0].get("test", "")))
    print("%d distinct statements in SQL Server's form, %d refused" % (len(statements), len(failed)))
    return 1 if failed else 0


def self_test(sqlfluff):
    sound = [
        "SELECT TOP 5 票据编号, LEN(票据编号) FROM 票据 WHERE 状态 = ? ORDER BY 票据编号",
        "DECLARE @keys TABLE (k BIGINT); INSERT INTO 票据入库单 (状态, 入库时间) OUTPUT "
        "INSERTED.ID INTO @keys VALUES (?, ?); SELECT k FROM @keys",
        "SELECT MAX(流水号) FROM 票据入库单 WITH (UPDLOCK, HOLDLOCK) WHERE 年份 = ?",
        "SELECT CONVERT(varchar(8), 入库时间, 112) + 'x' FROM 票据入库单 WHERE ID IN (?, ?, ?, ?)",
    ]
    planted = {
        "LIMIT": "SELECT 票据编号 FROM 票据 WHERE 状态 = ? LIMIT 5",
        "||": "SELECT 票据编号 || '-' || 入库单编号 FROM 票据",
        "OUTPUT without INTO": "INSERT INTO 票据入库单 (状态) OUTPUT INSERTED.ID VALUES (?)",
        "Chinese text literal": "SELECT ID FROM 票据入库单 WHERE 状态 = '在库'",
    }
    failures = []
    pool = new_pool(1)

    def run(statements):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "statements-1.jsonl"), "w", encoding="utf-8") as f:
                for sql in statements:
                    f.write(json.dumps({"sql": sql, "library": "/nonexistent/libfinance_x.so",
                                        "offset": "0x10", "symbol": "planted",
                                        "test": "Planted.Statement"}) + "\n")
            return check_folder(folder, minimum=1, pool=pool)

    if run(sound) != 0:
        failures.append("a sound record was refused")
    for what, sql in planted.items():
        if run(sound + [sql]) == 0:
            failures.append("a planted %s was not refused" % what)
    if run([]) == 0:
        failures.append("an empty record passed")
    pool.close()
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sqlfluff", default="sqlfluff")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("folder", nargs="?")
    args = parser.parse_args()
    reexec_with_sqlfluff(args.sqlfluff)
    if args.self_test:
        return self_test(args.sqlfluff)
    if not args.folder:
        parser.error("the folder of recorded statements is missing")
    return check_folder(args.folder)


if __name__ == "__main__":
    sys.exit(main())
