#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang (build-fuzz/) and runs each
# for the given seconds (default 60) on its corpus in fuzz/corpus/<target>/.
# New inputs go to build-fuzz/corpus/<target>/, crashes to build-fuzz/crashes/.
set -e
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
TARGETS="request linebuffer decode registry registryline cgihead userspath"

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed" >&2; exit 1; }
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DOSTREL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/crashes
status=0
for t in $TARGETS; do
  mkdir -p "build-fuzz/corpus/$t"
  echo "== fuzz_$t: $SECONDS_EACH s"
  if ! "build-fuzz/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
      -artifact_prefix="build-fuzz/crashes/$t-" "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
      >"build-fuzz/fuzz_$t.log" 2>&1; then
    echo "fuzz_$t FAILED: see build-fuzz/fuzz_$t.log and build-fuzz/crashes/"
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^stat::new_units_added" "build-fuzz/fuzz_$t.log" || true
done
exit $status
