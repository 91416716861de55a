#!/usr/bin/env python3
"""Runs "finance-desk --help" and "--version" as on a server: no display and no
platform chosen. Both answer on stdout and end with 0; the version is the
project's. An option the program does not know ends with 2 and the usage on
stderr, before any window could be needed."""

import os
import subprocess
import sys

program, version = sys.argv[1], sys.argv[2]
env = {k: v for k, v in os.environ.items()
       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
expected = {
    "--help": ["Usage: finance-desk", "--create-schema", "--demo", "--version"],
    "-h": ["Usage: finance-desk"],
    "--version": [f"finance-desk {version}"],
}
failures = []
for arg, texts in expected.items():
    run = subprocess.run([program, arg], capture_output=True, text=True, env=env, timeout=60)
    if run.returncode != 0:
        failures.append(f"{arg}: exit {run.returncode}, stderr {run.stderr.strip()!r}")
        continue
    for text in texts:
        if text not in run.stdout:
            failures.append(f"{arg}: {text!r} not in {run.stdout!r}")
for args in (["--bogus"], ["-x"], ["--demo-rows"], ["--verbose", "--demo"]):
    run = subprocess.run([program, *args], capture_output=True, text=True, env=env, timeout=60)
    wanted = [f"未知的选项 {args[0]}", "Usage: finance-desk", "--create-schema"]
    if run.returncode != 2 or not all(t in run.stderr for t in wanted):
        failures.append(f"{args}: exit {run.returncode}, stderr {run.stderr.strip()!r}")
if failures:
    sys.exit("\n".join(failures))
print("ok: --help, --version and unknown options")
