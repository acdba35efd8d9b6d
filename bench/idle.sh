#!/bin/sh
# Server CPU per request with no idle connection and with many (15000 by
# default) open and silent: every connection waits under a time limit, so
# this is the cost of the reactor's timers (and of anything else that grows
# with the connections) per request. One run of each, the one without before
# and after the held connections, printed: the machine is shared, so compare
# the figures of one run.
#
# The connections are held by one client process, from 127.0.0.2: from the
# measuring client's own address they would take its ephemeral ports, and its
# every connect would search thousands of ports in use (the client 14 times
# slower, the server waking cold after each wait), a cost of the test's
# one-address client, not of the server. The descriptor limit is raised for
# both sides (root raises the hard limit too).
#   bench/idle.sh [IDLE [REQUESTS]]    env: PROGRAM (built program folder) [build/ostrel]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
prog=$(cd "${PROGRAM:-$top/build/ostrel}" && pwd)
idle=${1:-15000}
requests=${2:-20000}
[ -x "$prog/ostrel" ] || { echo "idle.sh: no program in $prog (build the ostrel target first)" >&2; exit 1; }
need=$((idle + 4096))
if [ "$(ulimit -n)" -lt "$need" ]; then
  hard=$(ulimit -Hn)
  if [ "$hard" != unlimited ] && [ "$hard" -lt "$need" ]; then ulimit -Hn "$need" 2>/dev/null || true; fi
  ulimit -n "$need" 2>/dev/null || { echo "idle.sh: cannot raise the descriptor limit to $need" >&2; exit 1; }
fi

. "$top/bench/scratch.sh"
scratch_setup "$prog"
head -c 1024 /dev/urandom >"$work/www/1k.bin"
# Free on every address, as the server listens on all: the held connections of
# a run before wait out their close on 127.0.0.2.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("0.0.0.0",0)); print(s.getsockname()[1])')
# No client limit: every idle connection is admitted and holds its time
# limit, an hour long so that none ends (and costs its close) while measured.
mkdir -p "$XDG_CONFIG_HOME/ostrel"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\NQX Software\\Ostrel]\n"ClientTimeout"=dword:00000e10\n' \
  >"$XDG_CONFIG_HOME/ostrel/user.reg"
scratch_serve "$work/www" "$port" 0

python3 - "$server" "$port" "$idle" "$requests" <<'PY'
import gc, glob, os, socket, sys, time
gc.disable()  # the client's collector would walk the held sockets between requests
pid, port, idle, requests = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
REQUEST = b"GET /1k.bin HTTP/1.0\r\n\r\n"

def cpu_ns():
    # Every thread of the server, to the nanosecond.
    total = 0
    for f in glob.glob("/proc/%d/task/*/schedstat" % pid):
        with open(f) as s:
            total += int(s.read().split()[0])
    return total

def get():
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(REQUEST)
        while s.recv(65536):
            pass

def open_fds():
    return len(os.listdir("/proc/%d/fd" % pid))

def per_request():
    for _ in range(500):  # warm
        get()
    before, start = cpu_ns(), time.monotonic()
    for _ in range(requests):
        get()
    return (cpu_ns() - before) / requests / 1000, time.monotonic() - start

def wait_fds(want, more):
    deadline = time.monotonic() + 30
    while (open_fds() < want if more else open_fds() > want) and time.monotonic() < deadline:
        time.sleep(0.1)

base_fds = open_fds()
before = per_request()
IP_BIND_ADDRESS_NO_PORT = 24  # the port is chosen at connect, per destination
held = []
for _ in range(idle):
    s = socket.socket()
    s.setsockopt(socket.SOL_IP, IP_BIND_ADDRESS_NO_PORT, 1)
    s.bind(("127.0.0.2", 0))
    s.connect(("127.0.0.1", port))
    held.append(s)
wait_fds(base_fds + idle, True)
accepted = open_fds() - base_fds
busy, busy_s = per_request()
# Every idle connection must outlive the measurement.
accepted = min(accepted, open_fds() - base_fds)
for s in held:
    s.close()
wait_fds(base_fds, False)
# The machine drifts: the cost with none is taken before and after, and the
# ratio is to their mean.
after = per_request()
quiet = (before[0] + after[0]) / 2
print("Server CPU per request (1 KiB file, one request per connection, %d requests):" % requests)
print("  0 idle connections:     %6.1f us  (%.1f s)" % before)
print("  %d idle connections: %6.1f us  (%.1f s; %d of them open throughout)" % (idle, busy, busy_s, accepted))
print("  0 idle connections:     %6.1f us  (%.1f s)" % after)
print("  ratio: %.2f" % (busy / quiet))
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
