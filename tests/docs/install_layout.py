#!/usr/bin/env python3
"""Installs the build into a temporary prefix with "cmake --install" and checks
that it lays the program, its desktop entry and its icon, and that the entry
starts the installed program under that icon."""

import configparser
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

cmake, build = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as prefix:
    run = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"cmake --install failed: {run.stderr.strip()}")
    root = Path(prefix)
    program = root / "bin" / "finance-desk"
    entry = root / "share" / "applications" / "finance-desk.desktop"
    icon = root / "share" / "icons" / "hicolor" / "scalable" / "apps" / "finance-desk.svg"
    missing = [str(p.relative_to(root)) for p in (program, entry, icon) if not p.is_file()]
    if missing:
        sys.exit(f"not installed: {missing}")
    if not os.access(program, os.X_OK):
        sys.exit("the installed program is not executable")
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(entry, encoding="utf-8")
    desk = parser["Desktop Entry"]
    wanted = {"Type": "Application", "Exec": "finance-desk", "Icon": "finance-desk",
              "Name[zh_CN]": "物业财务处理系统"}
    wrong = {k: desk.get(k) for k, v in wanted.items() if desk.get(k) != v}
    if wrong:
        sys.exit(f"desktop entry: {wrong}")
    svg = ET.parse(icon).getroot()
    if not svg.tag.endswith("svg"):
        sys.exit(f"the icon is no SVG: {svg.tag}")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    version = subprocess.run([program, "--version"], capture_output=True, text=True, env=env)
    if version.returncode != 0 or not version.stdout.startswith("finance-desk "):
        sys.exit(f"the installed program does not run: {version.stdout!r} {version.stderr!r}")
print("ok: program, desktop entry and icon installed")
