#!/bin/sh
# Installs what is missing, builds, starts a private PostgreSQL server, runs
# every test (GoogleTest and Qt Test through CTest) and stops the server.
set -e
cd "$(dirname "$0")"
scripts/setup
scripts/build

root=$(pwd)
pgdir="$root/build/pgtest"
trap '"$root/scripts/pg-server" stop "$pgdir"' EXIT INT TERM
FINANCE_TEST_PG=$(scripts/pg-server start "$pgdir")
export FINANCE_TEST_PG
export QT_QPA_PLATFORM=offscreen

cd build
ctest --output-on-failure -j"$(nproc)" "$@"
