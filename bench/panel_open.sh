#!/bin/sh
# What the open control panel costs: requests per second of a 1 KiB file
# (every request with "Connection: close") from the program in headless mode
# and from the same build with its control panel shown on the statistics page,
# which repaints every second (offscreen). Rounds alternate the two, each
# taking each place in turn, and the median round of each counts.
#   bench/panel_open.sh [seconds [connections [rounds]]]
set -e
cd "$(dirname "$0")/.."
secs=${1:-4}
conns=${2:-16}
rounds=${3:-7}

if ! command -v wrk >/dev/null; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends wrk >/dev/null
fi

build=${BENCH_BUILD:-build-bench-panel}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ostrel panel_open_server >/dev/null

work=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Both run from one scratch program folder (event log, Data/) with scratch
# settings, so the two share every default.
cp -r "$build/ostrel" "$work/prog"
cp "$build/bench/panel_open_server" "$work/prog/"
rm -f "$work/prog/events.log"
mkdir -p "$work/www" "$work/config" "$work/run"
chmod 700 "$work/run"
head -c 1024 /dev/urandom >"$work/www/1k.bin"

set -- $(python3 -c 'import socket
s=[socket.socket() for _ in range(2)]
[x.bind(("127.0.0.1",0)) for x in s]
print(" ".join(str(x.getsockname()[1]) for x in s))')
headless_port=$1
panel_port=$2

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
server_cpu=""
client_cpu=""
if [ "$(nproc)" -ge 2 ]; then
  server_cpu="taskset -c 1"
  client_cpu="taskset -c 0"
fi
$server_cpu "$work/prog/ostrel" --headless --root "$work/www" --port "$headless_port" --address 127.0.0.1 \
  2>"$work/headless.log" &
pids="$pids $!"
$server_cpu "$work/prog/panel_open_server" "$work/www" "$panel_port" 127.0.0.1 2>"$work/panel.log" &
pids="$pids $!"
sleep 2
for p in "$headless_port" "$panel_port"; do
  curl -sf -o /dev/null "http://127.0.0.1:$p/1k.bin" || {
    echo "server on port $p does not answer"
    cat "$work"/*.log
    exit 1
  }
done

rps() { # port
  $client_cpu wrk -t1 -c"$conns" -d"${secs}s" -H "Connection: close" "http://127.0.0.1:$1/1k.bin" |
    awk '/^Requests\/sec/ {printf "%.0f", $2}'
}
median() {
  printf "%s\n" "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

h=""
p=""
i=0
while [ "$i" -lt "$rounds" ]; do
  if [ $((i % 2)) -eq 0 ]; then
    h="$h $(rps "$headless_port")"
    p="$p $(rps "$panel_port")"
  else
    p="$p $(rps "$panel_port")"
    h="$h $(rps "$headless_port")"
  fi
  i=$((i + 1))
done
mh=$(median $h)
mp=$(median $p)
echo "1 KiB file, req/s, $conns connections, median of $rounds rounds of ${secs}s"
echo "  headless:                  $mh   (rounds:$h)"
echo "  panel open on statistics:  $mp   (rounds:$p)"
awk -v a="$mp" -v b="$mh" 'BEGIN { printf "  the open panel costs %.1f%%\n", (1 - a / b) * 100 }'
