#!/usr/bin/env python3
"""Runs "finance-desk --create-schema" without a connection string: it takes the
connection of the settings file, written as the README shows (a value holding
';' and a quote between single quotes), and makes the tables there. Without a
connection in the file it ends with 2, names the file and makes nothing."""

import os
import sqlite3
import subprocess
import sys
import tempfile
from pathlib import Path

program = sys.argv[1]
with tempfile.TemporaryDirectory() as folder:
    home = Path(folder)
    config = home / "config"
    config.mkdir()
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(HOME=str(home), XDG_CONFIG_HOME=str(config))

    run = subprocess.run([program, "--create-schema"], capture_output=True, text=True, env=env)
    if run.returncode != 2 or "Rodeduri2011.ini" not in run.stderr:
        sys.exit(f"without any connection: exit {run.returncode}, {run.stderr.strip()!r}")

    db = home / "office;one's.db"
    (config / "Rodeduri2011.ini").write_text(
        "[DBConfig]\nConnection=Provider=SQLite;Data Source='"
        + str(db).replace("'", "''") + "'\n", encoding="utf-8")
    run = subprocess.run([program, "--create-schema"], capture_output=True, text=True, env=env)
    if run.returncode != 0:
        sys.exit(f"from the settings file: exit {run.returncode}, {run.stderr.strip()!r}")
    if not db.is_file():
        sys.exit(f"no database at {db}: {sorted(p.name for p in home.iterdir())}")
    with sqlite3.connect(db) as con:
        tables = {r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type='table'")}
    if "员工档案" not in tables:
        sys.exit(f"no tables were created: {sorted(tables)}")
print("ok: --create-schema from the settings file")
