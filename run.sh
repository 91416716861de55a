#!/bin/sh
# Installs what is missing, builds, and opens the desk on the demo database
# (created on first use). Extra arguments go to the program.
set -e
cd "$(dirname "$0")"
scripts/setup
scripts/build
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    exec xvfb-run -a build/finance-desk --demo "$@"
fi
exec build/finance-desk --demo "$@"
