#!/bin/sh
# The 1 KiB static row at 16 connections: alone, then while another client asks
# for a sleep(1) PHP page in a loop, then while it asks for a 2 s CGI program in
# a loop. A slow page must not stall the server: each loaded rate should keep at
# least 0.9 of the rate alone.
#   bench/slow_page.sh [seconds [connections]]
set -e
cd "$(dirname "$0")/.."
secs=${1:-10}
conns=${2:-16}

if ! command -v wrk >/dev/null || ! command -v curl >/dev/null; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends wrk curl >/dev/null
fi

build=build-bench-cgi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target cgi_bench_server >/dev/null

work=$(mktemp -d)
ours=""
loop=""
cleanup() {
  [ -n "$loop" ] && kill "$loop" 2>/dev/null && wait "$loop" 2>/dev/null
  [ -n "$ours" ] && kill "$ours" 2>/dev/null && wait "$ours" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/www/cgi-bin" "$work/plugins"
head -c 1024 /dev/zero | tr '\0' 's' >"$work/www/1k.txt"
printf '<?php sleep(1); echo "slept";\n' >"$work/www/sleep.php"
printf '#!/bin/sh\nsleep 2\nprintf "Content-Type: text/plain\\r\\n\\r\\nslept"\n' >"$work/www/cgi-bin/sleep.sh"
chmod 755 "$work/www/cgi-bin/sleep.sh"
cp "$build/ostrel/Plugins/php.kvd" "$build/ostrel/Plugins/spawner.kvd" "$work/plugins/"

port=$((20000 + $$ % 20000))
"$build/bench/cgi_bench_server" "$work/www" "$work/plugins" "$port" "$work/user.reg" 2>"$work/ours.log" &
ours=$!
sleep 1

rate() {
  wrk -t1 -c"$conns" -d"${secs}s" -H 'Connection: close' "http://127.0.0.1:$port/1k.txt" |
    awk '/Requests\/sec/ {print $2}'
}
# One client asking for Page again and again, in the background.
slow_loop() {
  (while :; do curl -s -o /dev/null "http://127.0.0.1:$port/$1"; done) &
  loop=$!
  sleep 0.5
}
stop_loop() {
  kill "$loop" 2>/dev/null && wait "$loop" 2>/dev/null || true
  loop=""
}

alone=$(rate)
slow_loop sleep.php
with_php=$(rate)
stop_loop
slow_loop cgi-bin/sleep.sh
with_cgi=$(rate)
stop_loop

echo "1 KiB static file, $conns connections, ${secs}s each (wrk, Connection: close); load: $(uptime | sed 's/.*load average: //')"
printf '%-36s %10s %8s\n' "" "req/s" "ratio"
printf '%-36s %10s %8s\n' "alone" "$alone" "1.00"
printf '%-36s %10s %8s\n' "beside a sleep(1) PHP page loop" "$with_php" \
  "$(awk -v a="$with_php" -v b="$alone" 'BEGIN { printf "%.2f", a / b }')"
printf '%-36s %10s %8s\n' "beside a 2 s CGI program loop" "$with_cgi" \
  "$(awk -v a="$with_cgi" -v b="$alone" 'BEGIN { printf "%.2f", a / b }')"
grep -v '^$' "$work/ours.log" >&2 || true
