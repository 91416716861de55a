#!/bin/sh
# Installs what is missing, builds, starts a private PostgreSQL server, runs
# every test (GoogleTest and Qt Test through CTest) and stops the server.
#   ./test.sh [ctest arguments]             the build in build/
#   ./test.sh --sanitize [ctest arguments]  the build in build-asan/, under
#                                           AddressSanitizer and UndefinedBehaviorSanitizer
set -e
cd "$(dirname "$0")"
build=build
if [ "${1:-}" = "--sanitize" ]; then
    shift
    build=build-asan
    # A finding stops the test program, so the test fails. The leaks the
    # desk cannot free are listed in scripts/lsan.supp, each by its frame.
    # intercept_tls_get_addr=0: GCC 12's runtime, following __tls_get_addr,
    # takes a dynamic thread-local block that starts 16 bytes past a page
    # boundary for one of glibc before 2.25 and reads the heap's bookkeeping in
    # front of it as the block's range; the leak check at exit then dies on
    # that range ("Tracer caught signal 11"). In the desk the block is
    # libjpeg's, loaded with the JPEG image plugin, and where it lands follows
    # the heap's history, down to the length of HOME. Without the interception
    # the leak check still finds what such a block points to, through the
    # thread's own table of blocks (unlike use_tls=0, which reports false
    # leaks). tests/support/dynamic_tls_check.cpp sets that trap on purpose.
    ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0"
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
    export ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
    scripts/setup
    scripts/build --sanitize
else
    scripts/setup
    scripts/build
fi

root=$(pwd)
pgdir="$root/$build/pgtest"
trap '"$root/scripts/pg-server" stop "$pgdir"' EXIT INT TERM
FINANCE_TEST_PG=$(scripts/pg-server start "$pgdir")
export FINANCE_TEST_PG
export QT_QPA_PLATFORM=offscreen

cd "$build"
# sqlserver_statements reads what the other tests wrote down, so it runs after
# them. As a CTest fixture it would not run at all once any of them failed;
# run second, it checks what they did write whatever became of them.
status=0
ctest --output-on-failure -j"$(nproc)" -E '^sqlserver_statements$' "$@" || status=$?
if [ $# -eq 0 ] && [ "$build" = build ]; then
    ctest --output-on-failure -R '^sqlserver_statements$' -FS sqlserver_record || status=$?
fi
exit $status
