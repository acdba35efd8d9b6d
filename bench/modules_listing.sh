#!/bin/sh
# What the directory listing module costs per request (bench/listing_bench.cpp):
# a folder of 10001 files listed, against the same page sent as a static file
# without modules, and a small file with and without the module.
#   bench/modules_listing.sh [requests per round [rounds]]
set -e
cd "$(dirname "$0")/.."
build=build-bench-listing
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target listing_bench >/dev/null
"$build/bench/listing_bench" "$@"
