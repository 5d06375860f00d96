#!/usr/bin/env bash
# Builds and runs every test: the CTest suite, the core under ASan+UBSan, the worker under
# TSan, and each fuzz target for a short fixed time. Fails on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
fuzz_seconds=${VELTRONA_FUZZ_SECONDS:-20}

scripts/install-deps.sh

# A compiler cache, when the machine has one, makes a rebuild of unchanged sources nearly free;
# an empty launcher also takes back one an earlier run configured. Paths are taken relative to
# the checkout and the build folder is left out of the key, so that a fresh clone elsewhere
# finds what an earlier one compiled (tests locate their data by compile definitions, never by
# __FILE__, which this makes relative).
launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=$(command -v ccache || true)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The GUI targets' precompiled Qt headers are cached only with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# Most tests wait on a line, a stand-in or a timer, not on a core (the suite's processes use
# about a fifth of the machine at six jobs on two cores): they run six to a core. On a machine
# that is busy besides, no test starts while the load is above two a core, so that the stand-ins
# still answer within the tests' reply waits.
jobs=$(($(nproc) * 6))
load=$(($(nproc) * 2))

# Each phase prints its time, so that a slow one shows in the log.
phase() {
    [ -n "${phase_start:-}" ] && echo "-- $((SECONDS - phase_start)) s"
    phase_start=$SECONDS
    [ $# -gt 0 ] && echo "== $* =="
    return 0
}

# The whole program is built, and every test run, optimised as shipped but without debug
# information, which would take a third of the compile time. The sanitizer configurations build
# only the test programs they run (and the programs those start), with line tables for their
# reports, not the tools and benchmarks.
phase "build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    "$launcher"
cmake --build build -j2
ctest --test-dir build -j"$jobs" --test-load "$load" --output-on-failure --timeout 300 | tee build/ctest.log
echo "-- the slowest tests:"
sed -nE 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/p' build/ctest.log | sort -rn | sed -n 1,10p

phase "core under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DVELTRONA_CORE_ONLY=ON -DVELTRONA_SANITIZE=address,undefined "$launcher"
cmake --build build-asan -j2 --target veltrona_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j"$jobs" --test-load "$load" --output-on-failure --timeout 300

# The poller's server and MQTT threads run in the poller the tool tests start, built with the
# sanitizer too: a race there ends it with the sanitizer's exit code, which fails the test.
phase "worker, server and MQTT under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DVELTRONA_CORE_ONLY=ON -DVELTRONA_SANITIZE=thread "$launcher"
cmake --build build-tsan -j2 --target veltrona_thread_tests poller_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
ctest --test-dir build-tsan -j"$jobs" --test-load "$load" --output-on-failure --timeout 300 -L threads \
    --no-tests=error
ctest --test-dir build-tsan -j"$jobs" --test-load "$load" --output-on-failure --timeout 300 --no-tests=error \
    -R '^(PollerServerTest|MqttPoll)[.]'
unset TSAN_OPTIONS

phase "fuzzing (${fuzz_seconds} s per target)"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRONA_FUZZ=ON \
    "$launcher"
cmake --build build-fuzz -j2
for target in build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$root/build-fuzz/corpus-$name"
    mkdir -p "$corpus"
    seeds="$root/fuzz/seeds/${name#fuzz_}"
    [ -d "$seeds" ] || seeds=""
    echo "-- $name"
    log="$root/build-fuzz/$name.log"
    if ! "$target" -max_total_time="$fuzz_seconds" -max_len=300 -print_final_stats=1 \
        "$corpus" $seeds >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz target $name failed"
        exit 1
    fi
    tail -n 8 "$log"
done
phase

echo "All tests passed."
