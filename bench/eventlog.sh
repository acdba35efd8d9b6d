#!/bin/sh
# What the event log costs: first one event, LogEvent against opening and
# closing events.log per event; then requests per second of a live server on
# 127.0.0.1 that logs every request (level filter 0: connection, request line,
# disconnection) against one that logs none of them (filter 1). Rounds
# alternate the two, so load from elsewhere hits both alike.
#   bench/eventlog.sh [seconds [connections [rounds]]]
set -e
cd "$(dirname "$0")/.."
secs=${1:-5}
conns=${2:-4}
rounds=${3:-3}

if ! command -v wrk >/dev/null; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends wrk >/dev/null
fi

build=build-bench-eventlog
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target eventlog_bench eventlog_bench_server >/dev/null

# The log lies in the build tree, on the disk of the program folder.
work=$(mktemp -d "$PWD/$build/run-XXXXXX")
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$build/bench/eventlog_bench" "$work" 50000

mkdir -p "$work/www"
head -c 2048 /dev/zero | tr '\0' 'x' >"$work/www/index.html"
port=$((20000 + $$ % 20000))

rate() {
  mkdir -p "$work/log$1"
  "$build/bench/eventlog_bench_server" "$work/www" "$port" "$work/log$1" "$1" >>"$work/server.txt" &
  server=$!
  sleep 0.5
  wrk -t1 -c"$conns" -d"${secs}s" -H 'Connection: close' "http://127.0.0.1:$port/index.html" |
    awk '/Requests\/sec/ {print $2}'
  kill "$server"
  wait "$server" || true
  server=""
  rm -rf "$work/log$1"
}

echo "Requests per second, index.html of 2 KB (${secs}s each, wrk, $conns connections, Connection: close)"
printf '%-8s %16s %16s\n' round "level filter 1" "level filter 0"
i=1
while [ "$i" -le "$rounds" ]; do
  printf '%-8s %16s %16s\n' "$i" "$(rate 1)" "$(rate 0)"
  i=$((i + 1))
done
echo "The servers' own processor time, per connection:"
cat "$work/server.txt"
