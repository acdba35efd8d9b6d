#!/usr/bin/env bash
# A large file to fast readers: MiB/s, and the CPU the program and the client
# each spend per answer. On loopback both ends share the machine, and data the
# program leaves waiting in a socket is sent from the reader's time when its
# acknowledgements come, so the client's share is part of the program's cost.
#
#   bench/bigfile.sh [ROUNDS [CONNECTIONS]]       # default: 3 rounds of 4 s, 16 connections
#   env: HARNESS (the peer harness's run.sh, for its closeload.c; required),
#        PROGRAM (built program folder) [build/ostrel], BIGFILE_PORT [18997]
#
# The client is the harness's closeload (256 KiB per read, one request per
# connection), on /10m.bin of a scratch folder.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
prog=$(cd "${PROGRAM:-$top/build/ostrel}" && pwd)
harness=${HARNESS:?bigfile.sh: set HARNESS to the peer harness run.sh}
rounds=${1:-3}
conns=${2:-16}
port=${BIGFILE_PORT:-18997}
[ -f "$(dirname "$harness")/closeload.c" ] || { echo "bigfile.sh: no closeload.c beside $harness" >&2; exit 1; }

work=$(mktemp -d)
server=
stop() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT
cc -O2 -pthread -o "$work/closeload" "$(dirname "$harness")/closeload.c"
cp -r "$prog" "$work/prog"
rm -f "$work/prog/events.log"
mkdir -p "$work/config" "$work/run" "$work/www"
chmod 700 "$work/run"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
head -c 10485760 /dev/urandom >"$work/www/10m.bin"

"$work/prog/ostrel" --headless --root "$work/www" --port "$port" --address 127.0.0.1 \
  --max-clients 128 2>"$work/err" &
server=$!
for _ in $(seq 1 100); do grep -q "Serwer uruchomiony" "$work/err" 2>/dev/null && break; sleep 0.1; done
grep -q "Serwer uruchomiony" "$work/err" || { echo "bigfile.sh: the server did not start:" >&2; cat "$work/err" >&2; exit 1; }

tick=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$server/stat"; }
echo "/10m.bin, $conns connections, closeload"
for r in $(seq 1 "$rounds"); do
  before=$(cpu)
  # The client's own times come from the kernel's account of the child.
  out=$( { TIMEFORMAT='client %U %S'; time "$work/closeload" "$port" /10m.bin 2 "$conns" 4; } 2>&1)
  after=$(cpu)
  awk -v b="$before" -v a="$after" -v t="$tick" -v r="$r" '
    /^requests/ { n = $2 } /^MiB\/sec/ { mibs = $2 } /^client/ { c = $2 + $3 }
    END {
      if (n <= 0) { print "bigfile.sh: no answers" > "/dev/stderr"; exit 1 }
      printf "round %d: %.0f MiB/s, program %.2f ms, client %.2f ms per answer\n",
        r, mibs, (a - b) / t * 1000 / n, c * 1000 / n
    }' <<<"$out"
done
