#!/bin/sh
# What one logged event costs: LogEvent opens, writes and closes events.log for
# every event. Writes into a folder of the build tree (the disk the program
# folder lies on), or into the folder given as the first argument.
#   bench/eventlog.sh [folder [events]]
set -e
cd "$(dirname "$0")/.."
dir=build-bench-eventlog
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target eventlog_bench >/dev/null
"$dir/tests/eventlog/eventlog_bench" "${1:-$dir}" "${2:-20000}"
