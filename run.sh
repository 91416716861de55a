#!/bin/sh
# Installs what is missing, builds, and opens the desk on the demo database
# (created on first use). Extra arguments go to the program.
set -e
cd "$(dirname "$0")"
echo "Checking the Debian packages the desk needs ..."
scripts/setup
if [ ! -f build/build.ninja ]; then
    echo "Building the desk into build/ (the first build takes several minutes) ..."
else
    echo "Building the desk (only what changed) ..."
fi
# The program alone: the tests and benchmarks are ./test.sh's. FINANCE_BUILD_JOBS
# caps the compile jobs (all cores unless set).
FINANCE_BUILD_PROGRESS=1 scripts/build finance-desk
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    echo "No display: the desk runs on a virtual display (xvfb-run), where it cannot be seen."
    echo "Stop it with Ctrl+C here."
    exec xvfb-run -a build/finance-desk --demo "$@"
fi
echo "Opening the desk on the demo database ..."
exec build/finance-desk --demo "$@"
