#!/bin/sh
# The event viewer over a log of a million events written by the store: the
# time to open it, a text filter over it, the viewer's memory against the
# file's size, and the export of every row (offscreen, no display needed).
#   bench/eventviewer.sh [events]
set -e
cd "$(dirname "$0")/.."
events=${1:-1000000}

build=${BENCH_BUILD:-build-bench-viewer}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target eventviewer_bench >/dev/null

# The log lies in the build tree, on the disk of the program folder.
work=$(mktemp -d "$PWD/$build/run-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
QT_QPA_PLATFORM=offscreen "$build/bench/eventviewer_bench" "$work" "$events"
