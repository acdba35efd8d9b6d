#!/bin/sh
# Installs what is missing, builds, and serves the demo folder on port 8080.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
echo "Serving $(pwd)/demo at http://127.0.0.1:8080/ (Ctrl+C stops)"
exec build/ostrel/ostrel --headless --root "$(pwd)/demo" --port 8080
