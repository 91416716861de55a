#!/usr/bin/env python3
"""Runs the README's command that creates the tables, as written, with its
connection string pointed at a fresh SQLite file, and checks that the tables
and the demo rows are there."""

import re
import sqlite3
import subprocess
import sys
import tempfile
from pathlib import Path

readme, program = Path(sys.argv[1]), sys.argv[2]
lines = [l.strip() for l in readme.read_text(encoding="utf-8").splitlines()
         if l.strip().startswith("build/finance-desk --create-schema")]
if len(lines) != 1:
    sys.exit(f"expected one create-schema command in {readme}, found {len(lines)}")
command = lines[0]

with tempfile.TemporaryDirectory() as folder:
    db = Path(folder) / "created.db"
    quoted = re.findall(r"'[^']*'", command)
    if len(quoted) != 1:
        sys.exit(f"the command gives no quoted connection string: {command}")
    args = command.replace(quoted[0], "\0").split()
    args = [f"Provider=SQLite;Data Source={db}" if a == "\0" else a for a in args]
    args[0] = program
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{command!r} exited {run.returncode}: {run.stderr.strip()}")
    with sqlite3.connect(db) as con:
        tables = {r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type='table'")}
        staff = con.execute("SELECT COUNT(*) FROM 员工档案").fetchone()[0] if "员工档案" in tables else 0
    if "票据税控机" not in tables:
        sys.exit(f"no tables were created: {sorted(tables)}")
    if "--demo-rows" in command and staff == 0:
        sys.exit("--demo-rows added no demo rows")
print(f"ok: {command}")
