#!/bin/sh
# The server's resident memory under three kinds of hostile or heavy clients,
# each against a freshly started headless server with no client limit: the
# peak of VmRSS sampled every 0.1 s while the clients hold on. Each should stay
# under 150 MB whatever the clients do.
#   (a) 25 readers that never read, of a PHP page printing 40 MB;
#   (b) 1000 connections, each sending ten known header lines of 64 KB and a
#       partial line, then nothing;
#   (c) 25 POSTs announcing 16 MiB and sending all but the last byte.
# Then one 100 MB POST to a PHP page, which must arrive whole (its length and
# MD5 as PHP saw them). Needs php-cgi (installed when missing).
#   bench/memory.sh    env: PROGRAM (built program folder) [build/ostrel]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
prog=$(cd "${PROGRAM:-$top/build/ostrel}" && pwd)
[ -x "$prog/ostrel" ] || { echo "memory.sh: no program in $prog (build the ostrel target first)" >&2; exit 1; }
if ! command -v php-cgi >/dev/null; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends php-cgi >/dev/null
fi
# Room for the thousand connections on both sides (root raises the hard limit too).
if [ "$(ulimit -n)" -lt 4096 ]; then
  [ "$(ulimit -Hn)" = unlimited ] || [ "$(ulimit -Hn)" -ge 4096 ] || ulimit -Hn 4096 2>/dev/null || true
  ulimit -n 4096 2>/dev/null || { echo "memory.sh: cannot raise the descriptor limit to 4096" >&2; exit 1; }
fi

. "$top/bench/scratch.sh"
scratch_setup "$prog"
# The clients hold their connections for as long as the measurement lasts.
mkdir -p "$XDG_CONFIG_HOME/ostrel"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\NQX Software\\Ostrel]\n"ClientTimeout"=dword:00000e10\n' \
  >"$XDG_CONFIG_HOME/ostrel/user.reg"
"$work/prog/ostrel" /install_plugin "$work/prog/Plugins/php.kvd" /s
printf '<?php $s = str_repeat("x", 1 << 20); for ($i = 0; $i < 40; $i++) echo $s;\n' >"$work/www/big.php"
printf '<?php $in = fopen("php://input", "r"); $h = hash_init("md5"); $n = 0;
while (!feof($in)) { $b = fread($in, 1 << 20); $n += strlen($b); hash_update($h, $b); }
echo $n, " ", hash_final($h);\n' >"$work/www/sum.php"
# The interpreter takes larger bodies from a file beside the pages.
printf 'post_max_size = 200M\nmemory_limit = 256M\n' >"$work/www/.user.ini"

phase() {
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  scratch_serve "$work/www" "$port" 0
  python3 - "$server" "$port" "$1" <<'PY'
import hashlib, os, socket, sys, threading, time
pid, port, kind = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]

def rss_kib():
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

peak = [rss_kib()]
stop = threading.Event()
def sample():
    while not stop.is_set():
        peak[0] = max(peak[0], rss_kib())
        time.sleep(0.1)
threading.Thread(target=sample, daemon=True).start()

def connect():
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    return s

held, refused = [], 0
if kind == "a":
    for _ in range(25):
        s = connect()
        s.sendall(b"GET /big.php HTTP/1.0\r\n\r\n")
        held.append(s)
    time.sleep(15)  # every run ends well within it, two at a time
    what = "25 readers that never read, of a 40 MB PHP answer"
elif kind == "b":
    value = b"v" * 65000
    names = [b"Accept", b"Referer", b"Accept-Language", b"Accept-Encoding", b"User-Agent", b"Host",
             b"Connection", b"Authorization", b"Cookie", b"Content-type"]
    head = b"GET / HTTP/1.1\r\n" + b"".join(n + b": " + value + b"\r\n" for n in names) + b"X-Partial: " + value
    for _ in range(1000):
        try:
            s = connect()
            s.sendall(head)
            held.append(s)
        except OSError:
            refused += 1
    time.sleep(3)
    what = "1000 connections of ten 64 KB header lines and a partial line"
else:
    piece = b"b" * (1 << 20)
    for _ in range(25):
        try:
            s = connect()
            s.sendall(b"POST /sum.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
                      b"Content-Length: 16777216\r\n\r\n")
            for _ in range(15):
                s.sendall(piece)
            s.sendall(piece[:-1])
            held.append(s)
        except OSError:
            refused += 1
    time.sleep(3)
    # Another POST meanwhile: is it answered, or locked out?
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(b"POST /sum.php HTTP/1.0\r\nContent-Length: 4096\r\n\r\n" + b"c" * 4096)
        status = s.recv(4096).split(b"\r\n", 1)[0].decode(errors="replace")
    what = "25 POSTs of 16 MiB less one byte; a 4 KiB POST meanwhile: " + status
stop.set()
time.sleep(0.15)
print("  (%s) %-80s %7.1f MB%s" % (kind, what, peak[0] / 1024,
      "" if not refused else "  (%d of them refused or cut)" % refused))
for s in held:
    s.close()
PY
  kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  server=
}

echo "Peak resident memory of the server (VmRSS, sampled every 0.1 s):"
phase a
phase b
phase c

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
scratch_serve "$work/www" "$port" 0
python3 - "$port" <<'PY'
import hashlib, socket, sys
port = int(sys.argv[1])
size = 100 * 1000 * 1000
block = bytes(range(256)) * 4096
body_md5 = hashlib.md5()
answer = b""
try:
  with socket.create_connection(("127.0.0.1", port)) as s:
    s.sendall(b"POST /sum.php HTTP/1.0\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n" % size)
    left = size
    while left:
        chunk = block[:min(left, len(block))]
        s.sendall(chunk)
        body_md5.update(chunk)
        left -= len(chunk)
    while True:
        d = s.recv(65536)
        if not d:
            break
        answer += d
except OSError as e:
    answer = answer or ("connection cut: %s\r\n\r\n" % e).encode()
status = answer.split(b"\r\n", 1)[0].decode(errors="replace")
got = answer.split(b"\r\n\r\n", 1)[-1].decode(errors="replace").strip()
want = "%d %s" % (size, body_md5.hexdigest())
print("100 MB POST to a PHP page: %s; PHP saw \"%s\": %s" % (status, got[:80], "whole" if got == want else "NOT whole"))
PY
