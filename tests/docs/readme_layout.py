#!/usr/bin/env python3
"""Checks that the developer guide's layout table (docs/developing.md) names
every folder under src/ and the top-level folders a newcomer meets (tests,
bench, scripts, .ci, docs), and names no folder that is not there."""

import re
import sys
from pathlib import Path

guide = Path(sys.argv[1])
root = guide.resolve().parent.parent
named = set(re.findall(r"^\| `([^`]+)` \|", guide.read_text(encoding="utf-8"), re.M))
present = {f"src/{p.name}" for p in (root / "src").iterdir() if p.is_dir()}
present |= {name for name in ("tests", "bench", "scripts", ".ci", "docs") if (root / name).is_dir()}
missing = sorted(present - named)
stale = sorted(n for n in named if not (root / n).is_dir())
if missing or stale:
    sys.exit(f"layout table of {guide.name}: missing {missing}, naming absent folders {stale}")
print(f"ok: {len(named)} folders")
