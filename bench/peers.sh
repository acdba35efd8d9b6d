#!/usr/bin/env bash
# The program beside the peer web servers, one request per connection: a thin
# wrapper over the peer harness (its run.sh, given by HARNESS; see the
# harness's README). The candidate is a scratch copy of the built program folder with
# the modules the rows need installed (browser: the listing row, php: the php
# rows, spawner: the CGI rows), its own settings folder and a client limit
# above the 64-connection row, for this run only.
#
#   bench/peers.sh [run.sh options]     # default: --peers "nginx lighttpd" --duration 4 --repeat 2
#   env: HARNESS (the harness's run.sh, required), PROGRAM (built program folder) [build/ostrel],
#        RESULTS (where the table is written as well) [a scratch file]
#
# Run as root from anywhere (the harness installs missing peers with apt-get).
# The machine is noisy: compare the ratios of one run only.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
prog=$(cd "${PROGRAM:-$top/build/ostrel}" && pwd)
harness=${HARNESS:?peers.sh: set HARNESS to the peer harness run.sh}
[ -x "$prog/ostrel" ] || { echo "peers.sh: no program in $prog (build the ostrel target first)" >&2; exit 1; }
[ -f "$harness" ] || { echo "peers.sh: no harness at $harness" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$prog" "$work/prog"
rm -f "$work/prog/events.log"
mkdir -p "$work/config" "$work/run"
chmod 700 "$work/run"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
for m in browser php spawner; do "$work/prog/ostrel" /install_plugin "$work/prog/Plugins/$m.kvd" /s; done

export OSTREL_PROG=$work/prog
export RESULTS=${RESULTS:-$work/peers.md}
[ $# -gt 0 ] || set -- --peers "nginx lighttpd" --duration 4 --repeat 2
# The program's peak resident memory through the rows: its high-water mark,
# read while it runs (the harness starts it once for all rows).
hwm=$work/hwm
(
  while sleep 0.5; do
    for pid in $(pgrep -f "^$work/prog/ostrel --headless"); do
      awk '/^VmHWM:/{print $2}' "/proc/$pid/status" 2>/dev/null
    done
  done >>"$hwm"
) &
watcher=$!
trap 'kill $watcher 2>/dev/null || true; rm -rf "$work"' EXIT
bash "$harness" --candidate-name ostrel \
  --candidate 'exec "$OSTREL_PROG/ostrel" --headless --root "$ROOT" --port "$PORT" --listen 127.0.0.1 --max-clients 128' "$@"
kill $watcher 2>/dev/null
peak=$(sort -n "$hwm" 2>/dev/null | tail -1)
line="Peak resident memory of ostrel through the rows: ${peak:-?} KiB."
echo; echo "$line"
echo "$line" >>"$RESULTS"
