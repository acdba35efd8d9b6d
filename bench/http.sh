#!/bin/sh
# Our server against nginx on 127.0.0.1, side by side with wrk, every request
# with "Connection: close": requests per second for a 1 KiB file and for a
# missing one (404), MB/s for a 10 MiB file. nginx runs one worker with
# sendfile on and no keep-alive. Rounds alternate the two servers, so load from
# elsewhere hits both alike; the best round of each counts.
#   bench/http.sh [seconds [connections [rounds]]]
set -e
cd "$(dirname "$0")/.."
secs=${1:-5}
conns=${2:-32}
rounds=${3:-3}

missing=""
command -v wrk >/dev/null || missing="$missing wrk"
[ -x /usr/sbin/nginx ] || missing="$missing nginx-light"
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

build=build-bench-http
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF >/dev/null
cmake --build "$build" --target ostrel >/dev/null

work=$(mktemp -d)
ours=""
theirs=""
cleanup() {
  [ -n "$ours" ] && kill "$ours" 2>/dev/null && wait "$ours" 2>/dev/null
  [ -n "$theirs" ] && kill "$theirs" 2>/dev/null && wait "$theirs" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/www" "$work/nginx"
# nginx started by root serves as an unprivileged user: the files must be readable.
chmod 755 "$work" "$work/www"
head -c 1024 /dev/urandom >"$work/www/1k.bin"
head -c 10485760 /dev/urandom >"$work/www/10m.bin"
chmod 644 "$work/www/1k.bin" "$work/www/10m.bin"

# Two free ports, chosen by the kernel.
ports=$(python3 -c 'import socket
s=[socket.socket() for _ in range(2)]
[x.bind(("127.0.0.1",0)) for x in s]
print(" ".join(str(x.getsockname()[1]) for x in s))')
our_port=${ports% *}
nginx_port=${ports#* }

cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log error;
events { worker_connections 4096; }
http {
  sendfile on;
  keepalive_timeout 0;
  access_log off;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port backlog=4096;
    root $work/www;
  }
}
EOF

# Errors of our server (the 404s) go where nginx's error log goes: to a file.
"$build/ostrel/ostrel" --headless --root "$work/www" --port "$our_port" --address 127.0.0.1 \
  2>"$work/ours.log" &
ours=$!
/usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
theirs=$!
sleep 1
for p in "$our_port" "$nginx_port"; do
  curl -sf -o /dev/null "http://127.0.0.1:$p/1k.bin" || { echo "server on port $p does not answer"; cat "$work"/*.log "$work"/nginx/*.log; exit 1; }
done

# wrk's figure for one run: requests per second or MB/s.
measure() { # port path kind
  out=$(wrk -t1 -c"$conns" -d"${secs}s" -H "Connection: close" "http://127.0.0.1:$1$2")
  case $3 in
    rps) echo "$out" | awk '/^Requests\/sec/ {printf "%.0f", $2}' ;;
    mbs) echo "$out" | awk '/^Transfer\/sec/ {v=$2; u=substr(v, length(v)-1); n=v+0;
           if (u=="GB") n*=1024; if (u=="KB") n/=1024; printf "%.0f", n}' ;;
  esac
}

best() { # old new
  awk -v a="$1" -v b="$2" 'BEGIN { print (b+0 > a+0) ? b : a }'
}

printf "%-22s %12s %12s\n" "row (best of $rounds)" "Ostrel" "nginx"
for row in "1 KiB file (req/s):/1k.bin:rps" "404 (req/s):/missing.htm:rps" "10 MiB file (MB/s):/10m.bin:mbs"; do
  name=${row%%:*}
  rest=${row#*:}
  path=${rest%%:*}
  kind=${rest#*:}
  o=0
  n=0
  i=0
  while [ "$i" -lt "$rounds" ]; do
    o=$(best "$o" "$(measure "$our_port" "$path" "$kind")")
    n=$(best "$n" "$(measure "$nginx_port" "$path" "$kind")")
    i=$((i + 1))
  done
  printf "%-22s %12s %12s\n" "$name" "$o" "$n"
done
