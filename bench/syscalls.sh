#!/usr/bin/env bash
# System calls per answer under load, counted on the running program with
# perf's tracepoints. strace would slow the server until every request is
# there when its connection is accepted, and so hide the connections taken
# before their request arrived.
#
#   bench/syscalls.sh [PATH [CONNECTIONS]]    # default: /1k.html 16
#   env: PROGRAM (built program folder) [build/ostrel], SYSCALLS_PORT [18998]
#
# Serves a scratch folder with /1k.html, /100k.bin, /folder/ (and /missing.html
# for a 404), with the directory listing module installed. Needs perf and wrk;
# run as root (the tracepoints). Answers are counted by their first send: every
# answer begins with one.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
prog=$(cd "${PROGRAM:-$top/build/ostrel}" && pwd)
path=${1:-/1k.html}
conns=${2:-16}
port=${SYSCALLS_PORT:-18998}
for tool in perf wrk; do
  command -v "$tool" >/dev/null || { echo "syscalls.sh: $tool not found" >&2; exit 1; }
done

. "$top/bench/scratch.sh"
scratch_setup "$prog"
mkdir -p "$work/www/folder"
"$work/prog/ostrel" /install_plugin "$work/prog/Plugins/browser.kvd" /s
head -c 768 /dev/urandom | base64 -w0 >"$work/www/1k.html"
head -c 102400 /dev/urandom >"$work/www/100k.bin"
# Settled files: a small one leaves from memory only after a second unchanged.
touch -d '-1 min' "$work/www/1k.html" "$work/www/100k.bin"

scratch_serve "$work/www" "$port"

calls="accept4 read newfstatat openat sendto sendfile64 setsockopt write close epoll_ctl epoll_wait"
events=raw_syscalls:sys_enter
for c in $calls; do events="$events,syscalls:sys_enter_$c"; done
wrk -t2 -c"$conns" -d5s -H "Connection: close" "http://127.0.0.1:$port$path" >"$work/wrk" &
load=$!
sleep 1
perf stat -x, -e "$events" -p "$server" -- sleep 3 2>"$work/perf" >/dev/null
wait "$load"
awk -F, -v calls="$calls" -v what="$path, $conns connections" '
  { n[$3] = $1 }
  END {
    answers = n["syscalls:sys_enter_sendto"]
    if (answers <= 0) { print "syscalls.sh: no answers counted" > "/dev/stderr"; exit 1 }
    printf "%s: %.2f calls per answer\n", what, n["raw_syscalls:sys_enter"] / answers
    split(calls, c, " ")
    for (i = 1; i in c; i++) {
      v = n["syscalls:sys_enter_" c[i]]
      if (v > 0) printf "  %-12s %.2f\n", c[i], v / answers
    }
  }' "$work/perf"
