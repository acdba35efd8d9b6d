#!/bin/sh
# Requests per second for a PHP hello page and a shell CGI script: this server's
# php and spawner modules beside lighttpd's mod_cgi running the same php-cgi and
# the same script, both on 127.0.0.1. Also times the bare programs, started in a
# loop, to show how much of a request is the program's own start.
#   bench/cgi.sh [seconds [connections]]
set -e
cd "$(dirname "$0")/.."
secs=${1:-10}
conns=${2:-4}

need=""
command -v wrk >/dev/null || need="$need wrk"
[ -x /usr/sbin/lighttpd ] || command -v lighttpd >/dev/null || need="$need lighttpd"
if [ -n "$need" ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $need >/dev/null
fi
LIGHTTPD=$(command -v lighttpd || echo /usr/sbin/lighttpd)
PHPCGI=/usr/bin/php-cgi

build=build-bench-cgi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target cgi_bench_server >/dev/null

work=$(mktemp -d)
ours=""
theirs=""
cleanup() {
  [ -n "$ours" ] && kill "$ours" 2>/dev/null && wait "$ours" 2>/dev/null
  [ -n "$theirs" ] && kill "$theirs" 2>/dev/null && wait "$theirs" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/www/cgi-bin" "$work/plugins"
printf '<?php echo "Hello";\n' >"$work/www/hello.php"
printf '#!/bin/sh\nprintf "Content-Type: text/plain\\r\\n\\r\\nHello"\n' >"$work/www/cgi-bin/hello.sh"
chmod 755 "$work/www/cgi-bin/hello.sh"
cp "$build/ostrel/Plugins/php.kvd" "$build/ostrel/Plugins/spawner.kvd" "$work/plugins/"

port=$((20000 + $$ % 20000))
lport=$((port + 1))
"$build/bench/cgi_bench_server" "$work/www" "$work/plugins" "$port" "$work/user.reg" 2>"$work/ours.log" &
ours=$!
cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$work/www"
server.bind = "127.0.0.1"
server.port = $lport
server.errorlog = "$work/lighttpd.log"
server.modules = ("mod_cgi")
cgi.assign = (".php" => "$PHPCGI", ".sh" => "")
CONF
"$LIGHTTPD" -D -f "$work/lighttpd.conf" &
theirs=$!
sleep 1

rate() {
  wrk -t1 -c"$1" -d"${secs}s" -H 'Connection: close' "$2" | awk '/Requests\/sec/ {print $2}'
}
# The bare programs started one after another Count times: starts per second.
bare() {
  start=$(date +%s%N)
  i=0
  while [ "$i" -lt "$3" ]; do
    env -i REDIRECT_STATUS=200 SCRIPT_FILENAME="$2" "$1" >/dev/null
    i=$((i + 1))
  done
  echo $(($3 * 1000000000 / ($(date +%s%N) - start)))
}

echo "CGI requests per second (${secs}s each, wrk, Connection: close)"
printf '%-28s %12s %12s\n' "" "ostrel" "lighttpd"
for page in hello.php cgi-bin/hello.sh; do
  for c in 1 "$conns"; do
    a=$(rate "$c" "http://127.0.0.1:$port/$page")
    b=$(rate "$c" "http://127.0.0.1:$lport/$page")
    printf '%-28s %12s %12s\n' "$page, $c connection(s)" "$a" "$b"
  done
done
echo "Bare program starts per second (one after another, no server):"
printf '  php-cgi hello.php: %s\n' "$(bare "$PHPCGI" "$work/www/hello.php" 50)"
printf '  hello.sh:          %s\n' "$(bare "$work/www/cgi-bin/hello.sh" "" 500)"
grep -v '^$' "$work/ours.log" >&2 || true
