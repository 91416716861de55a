#!/usr/bin/env python3
"""Follows docs/administration.md's "Moving an office off the demo" on PostgreSQL, command by
command as written, on the private server of the tests (FINANCE_TEST_PG): the
two accounts and the database, --create-schema from the owner's settings file,
scripts/first-office.sql, the desks' rights, a clerk's first postings under the
desks' account, the back-up and its restore. Only the server's address and port
and the name of the dump made today stand in for the guide's; the server's
superuser is called postgres, as on a Debian server. Ends with 77 (skipped)
without FINANCE_TEST_PG.

    office_guide.py SOURCE_DIR FINANCE_DESK OFFICE_FIRST_POSTING"""

import os
import re
import stat
import subprocess
import sys
import tempfile
from pathlib import Path

source, program, posting = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
base = os.environ.get("FINANCE_TEST_PG", "")
if not base:
    print("FINANCE_TEST_PG is not set")
    sys.exit(77)
fields = dict(part.split("=", 1) for part in base.split(";") if "=" in part)
host, port, admin = fields["Host"], fields["Port"], fields["User ID"]

GUIDE_HOST, GUIDE_PORT = "10.0.0.5", "5432"
GUIDE_DUMP = "suite-2026-12-01.dump"
GUIDE_PROGRAM = "build/finance-desk"  # as ./run.sh built it, from the desk's folder
ROLES = ("finance_owner", "finance_desk")
DATABASES = ("suite", "suite_restored")


def fail(text):
    sys.exit(f"administration guide: {text}")


def superuser_sql(sql, database="postgres"):
    """As the test server's own superuser (not a step of the guide)."""
    run = subprocess.run(["psql", "-h", host, "-p", port, "-U", admin, "-d", database,
                          "-v", "ON_ERROR_STOP=1", "-X", "-q", "-A", "-t", "-c", sql],
                         capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"{sql!r}: {run.stderr.strip()}")
    return run.stdout.strip()


def as_account(account, database, sql):
    return subprocess.run(["psql", "-h", host, "-p", port, "-U", account, "-d", database,
                           "-X", "-q", "-A", "-t", "-c", sql], capture_output=True, text=True)


def clean():
    for database in DATABASES:
        superuser_sql(f"DROP DATABASE IF EXISTS {database}")
    for role in ROLES:
        superuser_sql(f"DROP ROLE IF EXISTS {role}")


# --- The guide's text -------------------------------------------------------

guide = (source / "docs" / "administration.md").read_text(encoding="utf-8")
start = guide.index("## Moving an office off the demo")
end = guide.index("\n## ", start + 1)
section = guide[start:end].splitlines()


def indent(line):
    return len(line) - len(line.lstrip(" "))


# Code blocks: after a blank line, indented four more than the text they follow.
blocks = []
text_indent = 0
i = 0
while i < len(section):
    line = section[i]
    if line.strip() and i > 0 and not section[i - 1].strip() and indent(line) >= text_indent + 4:
        first = indent(line)
        block = []
        while i < len(section) and section[i].strip() and indent(section[i]) >= first:
            block.append(section[i][first:])
            i += 1
        blocks.append(block)
        continue
    if line.strip():
        text_indent = indent(line)
        if line.lstrip().startswith("- "):
            text_indent += 2
    i += 1

settings = [b for b in blocks if b[0] == "[DBConfig]"]
commands = [b for b in blocks if b[0] != "[DBConfig]" and
            (GUIDE_HOST in "\n".join(b) or b[0].startswith(GUIDE_PROGRAM + " "))]
connections = {re.search(r"User ID=(\w+)", b[1]).group(1): b for b in settings}
if set(connections) != set(ROLES):
    fail(f"expected the settings of {ROLES}, found {sorted(connections)}")
wanted = ["createuser", f"{GUIDE_PROGRAM} --create-schema", "psql", "psql", "(umask 077 && pg_dump",
          "createdb"]
found = [b[0] for b in commands]
if len(found) != len(wanted) or not all(f.startswith(w) for f, w in zip(found, wanted)):
    fail(f"the guide's commands changed: {found}")


def local(text):
    text = text.replace(GUIDE_HOST, host)
    text = text.replace(f"-p {GUIDE_PORT} ", f"-p {port} ")
    return text.replace(f"Port={GUIDE_PORT};", f"Port={port};")


# --- Following it -----------------------------------------------------------

with tempfile.TemporaryDirectory() as folder:
    work = Path(folder)
    (work / "scripts").symlink_to(source / "scripts")
    config = work / "config"
    config.mkdir()
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PGPASSWORD",
                        "PGUSER", "PGHOST", "PGPORT", "PGDATABASE")}
    env.update(HOME=str(work), XDG_CONFIG_HOME=str(config))

    def shell(command, given=""):
        """One command of the guide; given is what the administrator types.
        No terminal: the password prompts read their answers from stdin."""
        if command.startswith(GUIDE_PROGRAM + " "):
            command = program + command[len(GUIDE_PROGRAM):]
        run = subprocess.run(["sh", "-c", local(command)], cwd=work, env=env, input=given,
                             capture_output=True, text=True, start_new_session=True, timeout=120)
        if run.returncode != 0:
            fail(f"{command!r} ended with {run.returncode}: {run.stderr.strip()}")
        return run

    def lines_of(block):
        # A block with a here-document is one command; otherwise one a line.
        return ["\n".join(block)] if any("<<" in line for line in block) else block

    # A clean server, whose superuser is postgres.
    clean()
    if superuser_sql("SELECT COUNT(*) FROM pg_roles WHERE rolname = 'postgres'") == "0":
        superuser_sql("CREATE ROLE postgres SUPERUSER LOGIN")
    try:
        # 1. The accounts and the database, each password typed twice.
        for command in commands[0]:
            shell(command, "Guide-pw-1\nGuide-pw-1\n" if "--pwprompt" in command else "")
        rights = superuser_sql(
            "SELECT string_agg(format('%s %s %s %s %s', rolname, rolsuper, rolcreatedb, "
            "rolcreaterole, rolpassword IS NOT NULL), ',' ORDER BY rolname) FROM pg_authid "
            "WHERE rolname IN ('finance_owner', 'finance_desk')")
        if rights != "finance_desk f f f t,finance_owner f f f t":
            fail(f"the accounts are not plain accounts with passwords: {rights}")
        owner = superuser_sql("SELECT pg_get_userbyid(datdba) FROM pg_database "
                              "WHERE datname = 'suite'")
        if owner != "finance_owner":
            fail(f"suite is owned by {owner!r}")

        # The tables, from the owner's settings file.
        (config / "Rodeduri2011.ini").write_text(
            local("\n".join(connections["finance_owner"])) + "\n", encoding="utf-8")
        shell(commands[1][0])
        others = superuser_sql("SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public' "
                               "AND tableowner <> 'finance_owner'", "suite")
        tables = superuser_sql("SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'",
                               "suite")
        if int(tables) < 40 or others != "0":
            fail(f"--create-schema made {tables} tables, {others} not the owner's")

        # 2. The first office's rows, as the owner.
        for command in lines_of(commands[2]):
            shell(command)

        # 3. The desks' rights, as the superuser connected to suite.
        for command in lines_of(commands[3]):
            shell(command)
        desk = local(connections["finance_desk"][1].split("=", 1)[1])
        refused = {
            "UPDATE 员工档案 SET 帐号密码 = 'mine' WHERE 工号 = '2001'": "permission denied",
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('CASH', '设置', 1)":
                "permission denied",
            "CREATE TABLE mine (x INTEGER)": "permission denied",
        }
        for sql, error in refused.items():
            run = as_account("finance_desk", "suite", sql)
            if run.returncode == 0 or error not in run.stderr:
                fail(f"finance_desk may {sql!r}: {run.stderr.strip()}")

        # The first postings, under the desks' account.
        run = subprocess.run([posting, desk], capture_output=True, text=True, env=env, timeout=120)
        if run.returncode != 0:
            fail(f"the first postings failed: {run.stderr.strip()}")
        lines = run.stdout.split("\n")
        books = [line for line in lines if line and not line.startswith("requisition ")]
        requisitions = [line.split()[1] for line in lines
                        if line.startswith("requisition ") and len(line.split()) == 2]
        if not books:
            fail("no book was stocked in")
        if len(requisitions) != 1:
            fail(f"no requisition was posted: {run.stdout!r}")

        # 4. The back-up, readable by its owner only, and its restore.
        shell(commands[4][0])
        dumps = sorted(work.glob("suite-*.dump"))
        if len(dumps) != 1:
            fail(f"expected one dump, found {[d.name for d in dumps]}")
        mode = stat.S_IMODE(dumps[0].stat().st_mode)
        if mode != 0o600:
            fail(f"the dump is made with mode {mode:o}")
        for command in commands[5]:
            shell(command.replace(GUIDE_DUMP, dumps[0].name))
        run = as_account("finance_desk", "suite_restored",
                         "SELECT 入库单编号 FROM 票据入库单 ORDER BY 入库单编号")
        if run.returncode != 0 or run.stdout.split() != books:
            fail(f"the restored database gives finance_desk {run.stdout.split()} "
                 f"({run.stderr.strip()}), not the books {books}")
        run = as_account("finance_desk", "suite_restored",
                         "SELECT 票据领用记录编号, 领用部门代号, 领用人代号 FROM 票据领用记录")
        if run.returncode != 0 or run.stdout.split() != [f"{requisitions[0]}|11|2003"]:
            fail(f"the restored database gives the requisitions {run.stdout.split()} "
                 f"({run.stderr.strip()}), not {requisitions[0]} to 11's 2003")
        run = as_account("finance_desk", "suite_restored",
                         "UPDATE 员工档案 SET 帐号密码 = 'mine' WHERE 工号 = '2001'")
        if run.returncode == 0:
            fail("the restored database lets finance_desk change a password")
    finally:
        clean()
print(f"ok: the administration guide from a clean server to the books {books} "
      f"and the requisition {requisitions[0]}")
