#!/usr/bin/env python3
"""Starts the desk with a connection string that holds the database password,
as the suite's launcher does and as an administrator's --create-schema does,
and reads the process's command line as any local user's process list does
(/proc/PID/cmdline): the password is gone before the application object
exists, which is seen as the platform plugin it loads (read in the process's
map before the command line, so that a blank seen there came first), and stays
gone. The launcher's server is a port on loopback where nothing listens, so the
desk ends up showing its refusal; --create-schema's is a port that takes the
connection and never answers, so the desk waits on it. Each is then stopped."""

import os
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

program = sys.argv[1]
password = "S3cr3t-Launcher-Pw"


def application_exists(pid):
    """Whether the process has loaded the offscreen platform plugin, as the
    application object does when it is made."""
    return b"libqoffscreen" in Path(f"/proc/{pid}/maps").read_bytes()


def command_line_once_read(args, env):
    """The desk's command line once the application object exists and the
    password has gone from it; else the first one read that still held the
    password once the application existed, or the last one read before the desk
    ended or the time ran out."""
    desk = subprocess.Popen([program] + args, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        cmdline = b""
        exists = False
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and desk.poll() is None:
            try:
                exists = application_exists(desk.pid)
                cmdline = Path(f"/proc/{desk.pid}/cmdline").read_bytes()
            except OSError:
                break  # the desk ended between the two reads
            if exists and password.encode() in cmdline:
                break  # the application was made before the password left
            if exists and cmdline.startswith(program.encode()):
                break
            time.sleep(0.002)
        running = desk.poll() is None
    finally:
        desk.kill()
        desk.wait()
    if not running and password.encode() not in cmdline:
        sys.exit(f"{args[:1]}: the desk ended before its command line could be read: "
                 f"{desk.returncode}")
    if not exists:
        sys.exit(f"{args[:1]}: the desk made no application object in time")
    return cmdline


with tempfile.TemporaryDirectory() as folder, socket.socket() as silent:
    home = Path(folder)
    runtime = home / "run"
    runtime.mkdir(mode=0o700)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
               XDG_DATA_HOME=str(home / "data"), XDG_RUNTIME_DIR=str(runtime),
               QT_QPA_PLATFORM="offscreen")
    silent.bind(("127.0.0.1", 0))
    silent.listen(4)
    forms = {
        "the launcher's": [("Provider=SQLOLEDB.1;Password=" + password +
                            ";User ID=sa;Initial Catalog=finance;Data Source=127.0.0.1,1")],
        "--create-schema's": ["--create-schema",
                              f"Provider=PostgreSQL;Host=127.0.0.1;Port={silent.getsockname()[1]};"
                              f"Database=finance;User ID=finance;Password={password}"],
    }
    for name, args in forms.items():
        cmdline = command_line_once_read(args, env)
        if password.encode() in cmdline:
            sys.exit(f"{name} password stays in /proc/PID/cmdline: {cmdline!r}")
        print(f"{name} password is blanked in the command line")
