#!/bin/sh
# Our server against nginx on 127.0.0.1, side by side with wrk, every request
# with "Connection: close": requests per second for a 1 KiB file and for a
# missing one (404), MB/s for a 10 MiB file. nginx runs one worker with
# sendfile on and no keep-alive. Two of ours run: the program in headless mode
# (panel, event log and module manager included) and the HTTP core alone.
# Rounds alternate the servers, each in every place of the order, so load from
# elsewhere hits all alike, and the median round of each counts. With two processors or more the servers share
# one and wrk has another.
#   bench/http.sh [seconds [connections [rounds]]]
set -e
cd "$(dirname "$0")/.."
secs=${1:-2}
# Below the program's default connection limit (25), which would answer the
# rest with quick 503 pages and count them as requests.
conns=${2:-16}
rounds=${3:-9}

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
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=ON >/dev/null
cmake --build "$build" --target ostrel http_core_server >/dev/null

work=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The program writes its event log beside itself and its settings under the
# configuration folder: both go to the scratch folder.
cp -r "$build/ostrel" "$work/prog"
rm -f "$work/prog/events.log"
mkdir -p "$work/www" "$work/nginx" "$work/config" "$work/run"
chmod 700 "$work/run"
# nginx started by root serves as an unprivileged user: the files must be readable.
chmod 755 "$work" "$work/www"
head -c 1024 /dev/urandom >"$work/www/1k.bin"
head -c 10485760 /dev/urandom >"$work/www/10m.bin"
chmod 644 "$work/www/1k.bin" "$work/www/10m.bin"

# Three free ports, chosen by the kernel.
set -- $(python3 -c 'import socket
s=[socket.socket() for _ in range(3)]
[x.bind(("127.0.0.1",0)) for x in s]
print(" ".join(str(x.getsockname()[1]) for x in s))')
prog_port=$1
core_port=$2
nginx_port=$3

cat >"$work/nginx/nginx.conf" <<CONF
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
CONF

server_cpu=""
client_cpu=""
if [ "$(nproc)" -ge 2 ]; then
  server_cpu="taskset -c 1"
  client_cpu="taskset -c 0"
fi

# Errors go where nginx's error log goes: to a file.
XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" $server_cpu "$work/prog/ostrel" --headless \
  --root "$work/www" --port "$prog_port" --address 127.0.0.1 2>"$work/prog.log" &
pids="$pids $!"
$server_cpu "$build/bench/http_core_server" "$work/www" "$core_port" 127.0.0.1 2>"$work/core.log" &
pids="$pids $!"
$server_cpu /usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids="$pids $!"
sleep 1
for p in "$prog_port" "$core_port" "$nginx_port"; do
  curl -sf -o /dev/null "http://127.0.0.1:$p/1k.bin" || {
    echo "server on port $p does not answer"
    cat "$work"/*.log "$work"/nginx/*.log
    exit 1
  }
done

# wrk's figure for one run: requests per second or MB/s.
measure() { # port path kind
  out=$($client_cpu wrk -t1 -c"$conns" -d"${secs}s" -H "Connection: close" "http://127.0.0.1:$1$2")
  # A file row counts only when every answer was the file.
  if [ "$3" != rps404 ] && echo "$out" | grep -q "Non-2xx"; then
    echo "port $1, $2:$(echo "$out" | grep "Non-2xx")" >&2
  fi
  case ${3%404} in
    rps) echo "$out" | awk '/^Requests\/sec/ {printf "%.0f", $2}' ;;
    mbs) echo "$out" | awk '/^Transfer\/sec/ {v=$2; u=substr(v, length(v)-1); n=v+0;
           if (u=="GB") n*=1024; if (u=="KB") n/=1024; printf "%.0f", n}' ;;
  esac
}

median() { # values...
  printf "%s\n" "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

printf "%-20s %10s %10s %10s\n" "median of $rounds" "program" "core" "nginx"
for row in "1 KiB file, req/s:/1k.bin:rps" "404, req/s:/missing.htm:rps404" "10 MiB file, MB/s:/10m.bin:mbs"; do
  name=${row%%:*}
  rest=${row#*:}
  path=${rest%%:*}
  kind=${rest#*:}
  a=""
  b=""
  c=""
  i=0
  while [ "$i" -lt "$rounds" ]; do
    # Each server takes each place in the order in turn.
    for k in 0 1 2; do
      case $(((i + k) % 3)) in
        0) a="$a $(measure "$prog_port" "$path" "$kind")" ;;
        1) b="$b $(measure "$core_port" "$path" "$kind")" ;;
        2) c="$c $(measure "$nginx_port" "$path" "$kind")" ;;
      esac
    done
    i=$((i + 1))
  done
  printf "%-20s %10s %10s %10s\n" "$name" "$(median $a)" "$(median $b)" "$(median $c)"
done
