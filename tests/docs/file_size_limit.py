#!/usr/bin/env python3
"""Starts the desk on a new demo database under a per-user file-size limit
(as `ulimit -f 64` sets it for a clerk's session): the database outgrows the
limit while it is made. The desk is not ended by the system in the middle of
the write (SIGXFSZ); it says in Chinese that the file is larger than allowed,
in the message it shows (read from its support log, which every message shown
goes into), and leaves no part of the database behind. The desk then waits on
its message box and is stopped."""

import os
import resource
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

program = sys.argv[1]
limit = 64 * 1024


def lower_file_size_limit():
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))


with tempfile.TemporaryDirectory() as folder:
    home = Path(folder)
    runtime = home / "run"
    runtime.mkdir(mode=0o700)
    demo = home / "demo"
    demo.mkdir()
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
               XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
               XDG_RUNTIME_DIR=str(runtime), QT_QPA_PLATFORM="offscreen")
    database = demo / "finance-demo.db"
    # restore_signals (the default) gives the desk SIGXFSZ's default action,
    # which Python itself ignores: the desk must ignore it on its own.
    desk = subprocess.Popen([program, "--demo", str(database)], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=lower_file_size_limit)
    said = ""
    try:
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and desk.poll() is None and not said:
            for log in (home / "data").rglob("finance-desk.log"):
                text = log.read_text(encoding="utf-8", errors="replace")
                if "演示数据库无法建立" in text:
                    said = text
            time.sleep(0.1)
        running = desk.poll() is None
    finally:
        desk.kill()
        desk.wait()
    if not running and not said:
        how = (f"ended by signal {signal.Signals(-desk.returncode).name}"
               if desk.returncode < 0 else f"ended with {desk.returncode}")
        sys.exit(f"the desk {how} under the file-size limit, saying nothing")
    if not said:
        sys.exit("the desk said nothing about the demo database in 90 seconds")
    expected = f"无法建立演示数据库文件 {database}（文件超出了允许的大小），没有建立这个文件。"
    if expected not in said:
        sys.exit(f"the message is not {expected!r}: {said!r}")
    left = sorted(p.name for p in demo.iterdir())
    if left:
        sys.exit(f"left behind in the demo folder: {left}")
    print("under a file-size limit the desk says the demo database is larger than allowed")
