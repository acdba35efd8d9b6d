#!/bin/sh
# Installs what is missing, builds, and runs every test: once as a plain build
# and once with AddressSanitizer and UndefinedBehaviorSanitizer; then the tests
# of the module host and the core (where worker threads meet the loop) under
# ThreadSanitizer; with clang++ present, each fuzz target then replays its
# corpus once.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
JOBS=$(nproc)

run() {
  dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

export QT_QPA_PLATFORM=offscreen
run build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The installed program, read-only, run as an ordinary user.
./scripts/install-test.sh build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build-asan -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON
# Only the tests where threads meet: the rest has one thread and would only
# cost time. The guard's own tests (plugins_tests) stay out: their faults on
# the test's thread do not get past the sanitizer's signal handling.
tsan=build-tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TSAN=ON >/dev/null
cmake --build "$tsan" -j "$JOBS" --target ostrel_data plugins_server_tests cgi_server_tests core_tests
for t in plugins/plugins_server_tests cgi/cgi_server_tests core/core_tests; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$tsan/tests/$t" --gtest_brief=1
done
# Each fuzz target replays its corpus once, when clang is there to build them.
if command -v clang++ >/dev/null; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DOSTREL_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$JOBS"
  for t in request linebuffer decode registry registryline cgihead userspath; do
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "build-fuzz/fuzz/fuzz_$t" -runs=0 "fuzz/corpus/$t" \
      >"build-fuzz/replay_$t.log" 2>&1 || { cat "build-fuzz/replay_$t.log"; exit 1; }
    echo "fuzz_$t: corpus replayed"
  done
fi
echo "All tests passed (plain, sanitized, threads under TSan and fuzz corpora)."
