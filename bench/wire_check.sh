#!/usr/bin/env bash
# The bytes on the wire of a fixed set of requests, for comparing two builds:
# static files (small, medium, large), HEAD, 404, 301, 403, 400, 413, 501,
# POST, a folder listing, php-cgi and a shell CGI program. Each answer is
# written as it arrived, with the Date line masked and whether the connection
# ended with a FIN or a reset; the saved statistics follow.
#
#   bench/wire_check.sh PROGRAM_FOLDER OUT_FILE
#   diff OUT_BEFORE OUT_AFTER        # must print nothing
#
# PROGRAM_FOLDER is a built program folder (build/ostrel); it is copied, and the
# browser, php and spawner modules are installed into the copy.
set -eu
prog=$(cd "$1" && pwd)
out=$2
port=${WIRE_PORT:-18999}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$prog" "$work/prog"
rm -f "$work/prog/events.log"
mkdir -p "$work/config" "$work/run" "$work/www/list/sub" "$work/www/cgi-bin" "$work/www/idx"
chmod 700 "$work/run"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run TZ=UTC
for m in browser php spawner; do "$work/prog/ostrel" /install_plugin "$work/prog/Plugins/$m.kvd" /s; done

www=$work/www
head -c 1024 /dev/zero | tr '\0' 'a' >"$www/small.html"
head -c 102400 /dev/zero | tr '\0' 'b' >"$www/medium.txt"
head -c 3000000 /dev/zero | tr '\0' 'c' >"$www/big.bin"
printf '<p>index</p>' >"$www/idx/index.htm"
for i in $(seq 1 30); do printf 'x%.0s' $(seq 1 "$i") >"$www/list/file$i.txt"; done
printf 'y' >"$www/list/photo.JPG"
printf 'z' >"$www/list/a.tar.gz"
printf '<?php echo "hi";' >"$www/hello.php"
printf '#!/bin/sh\nprintf "Content-Type: text/plain\\r\\n\\r\\nhi"\n' >"$www/cgi-bin/hello.cgi"
chmod 755 "$www/cgi-bin/hello.cgi"
find "$www" -exec touch -h -d '2024-02-03 04:05:06' {} +
# Files unchanged for two seconds: a small file's later answers then come from memory.
sleep 2

"$work/prog/ostrel" --headless --root "$www" --port "$port" --address 127.0.0.1 --listen 127.0.0.1 2>"$work/err" &
pid=$!
for _ in $(seq 1 100); do grep -q "Serwer uruchomiony" "$work/err" 2>/dev/null && break; sleep 0.1; done

python3 - "$port" >"$out" <<'EOF'
import re, socket, sys
port = int(sys.argv[1])
big = "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999\r\n\r\n"
requests = [
    "GET /small.html HTTP/1.1\r\nHost: h\r\n\r\n",
    "HEAD /small.html HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /medium.txt HTTP/1.0\r\n\r\n",
    "GET /big.bin HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /missing.html HTTP/1.1\r\nHost: h\r\n\r\n",
    "HEAD /missing.html HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /list HTTP/1.1\r\nHost: h:1\r\n\r\n",
    "GET /list/ HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /list/sub/ HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /idx/ HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /idx HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /small.html%00.txt HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /a\x01b HTTP/1.1\r\nHost: h\r\n\r\n",
    "BREW /small.html HTTP/1.1\r\nHost: h\r\n\r\n",
    "POST /small.html HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello",
    "POST /small.html HTTP/1.1\r\nHost: h\r\n\r\n",
    big,
    "GET /hello.php?a=1 HTTP/1.1\r\nHost: h\r\n\r\n",
    "HEAD /hello.php HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /cgi-bin/hello.cgi HTTP/1.1\r\nHost: h\r\n\r\n",
    "GET /small.html\r\n\r\n",
    "GET /small.html HTTP/1.1\r\nHost: h\r\n\r\nGET /extra HTTP/1.1\r\n\r\n",
]
for rq in requests:
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(rq.encode("latin-1"))
    data, end = b"", "FIN"
    try:
        while True:
            b = s.recv(65536)
            if not b:
                break
            data += b
    except ConnectionResetError:
        end = "RESET"
    s.close()
    data = re.sub(rb"\r\nDate: [^\r\n]*", b"\r\nDate: *", data)
    sys.stdout.buffer.write(b"=== " + repr(rq).encode() + b" " + end.encode() + b" " + str(len(data)).encode() + b"\n")
    if len(data) > 20000:
        data = data[:2000] + b"\n...\n" + data[-200:]
    sys.stdout.buffer.write(data + b"\n")
EOF
kill "$pid"
wait "$pid" || true
pid=""
# The counters as saved at the end; times and rates depend on the clock.
python3 - "$work/config/ostrel/user.reg" >>"$out" <<'EOF'
import re, struct, sys
text = open(sys.argv[1], encoding="latin-1").read()
m = re.search(r'"Stats"=hex:([0-9a-f,\\\s]*)', text)
raw = bytes(int(h, 16) for h in re.findall(r"[0-9a-f]{2}", m.group(1)))
fields = {"Connections": 20, "MaxConnections": 24, "SessionSent": 59, "SessionReceived": 63,
          "TotalSent": 107, "TotalReceived": 111, "ResponsesStarted": 115}
names = "Requests GetRequests PostRequests HeadRequests OtherRequests Errors Errors401 Errors403 Errors404 Errors500 Errors501"
fields.update({n: 123 + 4 * i for i, n in enumerate(names.split())})
for name, at in fields.items():
    print(name, struct.unpack_from("<I", raw, at)[0])
print("LastConnection", raw[29:29 + raw[28]].decode())
EOF
