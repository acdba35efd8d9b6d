#!/bin/sh
# What the four extension modules cost a request that passes through all of
# them, against the same file served without modules (bench/modules_request_bench.cpp).
#   bench/modules_request.sh [requests per round [rounds]]
set -e
cd "$(dirname "$0")/.."
build=build-bench-modules
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target modules_request_bench >/dev/null
"$build/bench/modules_request_bench" "$@"
