#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKIN_SANITIZE=ON -DVELKIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
# Leaks fail a test; third-party ones the process keeps until exit are suppressed by name.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
# Most tests wait on timers, sockets and child programs more than they compute, so twice as many
# run as there are cores (VELKIN_TEST_JOBS overrides). The longest test takes under two minutes
# on two busy cores; five minutes means it hangs. The fuzzers compute a fixed count of inputs and
# have fifteen (cmake/Velkin.cmake), as a loaded machine slows them without their hanging.
jobs="${VELKIN_TEST_JOBS:-$(($(nproc) * 2))}"
ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 300 "$@"
