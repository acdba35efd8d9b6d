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
bash "$harness" --candidate-name ostrel \
  --candidate 'exec "$OSTREL_PROG/ostrel" --headless --root "$ROOT" --port "$PORT" --max-clients 128' "$@"
