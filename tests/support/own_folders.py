#!/usr/bin/env python3
"""Runs a command in folders of its own, as support/own_folders.cpp gives each
test program: home, configuration, data, cache, runtime and temporary files in a
new folder under the system's temporary folder, removed when the command ends.
CTest runs the checks written in Python beside the test programs; with a shared
home two desks they start would write one log or settings file at once.

    own_folders.py COMMAND [ARGUMENT ...]
"""

import os
import shutil
import subprocess
import sys
import tempfile

if len(sys.argv) < 2:
    sys.exit("usage: own_folders.py COMMAND [ARGUMENT ...]")

root = tempfile.mkdtemp(prefix="finance-test-")
try:
    home = os.path.join(root, "home")
    folders = {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        "TMPDIR": os.path.join(root, "tmp"),
    }
    # As on the system: a home others may pass through, a temporary folder
    # everyone may write in (sticky, as /tmp is), and a runtime folder the
    # user's alone, as Qt expects.
    modes = {"XDG_RUNTIME_DIR": 0o700, "TMPDIR": 0o1777}
    os.chmod(root, 0o755)
    for name, folder in folders.items():
        os.makedirs(folder, mode=0o755, exist_ok=True)
        os.chmod(folder, modes.get(name, 0o755))
    env = dict(os.environ, FINANCE_TEST_OWN_FOLDERS=root, **folders)
    status = subprocess.run(sys.argv[1:], env=env).returncode
finally:
    shutil.rmtree(root, ignore_errors=True)
# A command ended by a signal reports it as CTest would have seen it.
sys.exit(status if status >= 0 else 128 - status)
