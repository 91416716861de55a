#!/usr/bin/env python3
"""Starts the desk as the suite's launcher does, with a connection string that
holds the database password, and reads the process's command line as any local
user's process list does (/proc/PID/cmdline): once the desk has read its
arguments, the password is no longer there. The server named is a port on
loopback where nothing listens, so the desk ends up showing its refusal and is
then stopped."""

import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

program = sys.argv[1]
password = "S3cr3t-Launcher-Pw"
connection = ("Provider=SQLOLEDB.1;Password=" + password +
              ";User ID=sa;Initial Catalog=finance;Data Source=127.0.0.1,1")

with tempfile.TemporaryDirectory() as folder:
    home = Path(folder)
    runtime = home / "run"
    runtime.mkdir(mode=0o700)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
               XDG_DATA_HOME=str(home / "data"), XDG_RUNTIME_DIR=str(runtime),
               QT_QPA_PLATFORM="offscreen")
    desk = subprocess.Popen([program, connection], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        cmdline = b""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and desk.poll() is None:
            cmdline = Path(f"/proc/{desk.pid}/cmdline").read_bytes()
            if password.encode() not in cmdline and cmdline.startswith(program.encode()):
                break
            time.sleep(0.05)
        running = desk.poll() is None
    finally:
        desk.kill()
        desk.wait()
    if not running:
        sys.exit(f"the desk ended before its command line could be read: {desk.returncode}")
    if password.encode() in cmdline:
        sys.exit(f"the password stays in /proc/PID/cmdline: {cmdline!r}")
    print("the launcher's password is blanked in the command line")
