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

. "$top/bench/scratch.sh"
scratch_setup "$prog"
cc -O2 -pthread -o "$work/closeload" "$(dirname "$harness")/closeload.c"
head -c 10485760 /dev/urandom >"$work/www/10m.bin"

scratch_serve "$work/www" "$port"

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
