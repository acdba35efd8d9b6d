#!/bin/bash
# A first start as an ordinary user on a fresh machine: no settings, no module
# list, no public folder. The program must serve the public folder, which it
# makes, on port 8080 with the bundled listing of "/".
#
# As root the run gets a network of its own (port 8080 is then free whatever
# else runs here) and drops to user nobody; otherwise it runs as the user it
# is, and is skipped when port 8080 is taken.
set -eu
program=$1

if [ "$(id -u)" = 0 ] && [ "${2:-}" != inside ]; then
  unshare -n true 2>/dev/null || { echo "no network namespace here"; exit 77; }
  exec unshare -n "$0" "$program" inside
fi

home=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

as_user=""
if [ "$(id -u)" = 0 ]; then
  ip link set lo up
  chown 65534:65534 "$home"
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi

# One request over bash's own TCP redirection.
get() {
  exec 3<>/dev/tcp/127.0.0.1/8080
  printf 'GET %s HTTP/1.0\r\n\r\n' "$1" >&3
  cat <&3
  exec 3<&-
}

env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_DATA_HOME="$home/data" \
  $as_user "$program" --headless 2>"$home/err" &
pid=$!
for _ in $(seq 100); do
  grep -q "Serwer uruchomiony na porcie" "$home/err" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "Serwer uruchomiony na porcie 8080\. " "$home/err"; then
  if [ "$(id -u)" != 0 ] && grep -q "8080" "$home/err"; then
    echo "port 8080 is taken here"; exit 77
  fi
  echo "the first start did not serve on 8080:"; cat "$home/err"; exit 1
fi

[ -d "$home/Public" ] || { echo "the public folder was not made"; exit 1; }
# Made by the program, so it is the user's own.
[ "$(stat -c %u "$home/Public")" = "$(stat -c %u "$home")" ] || { echo "the public folder is not the user's"; exit 1; }
echo "hello" >"$home/Public/plik-testowy.txt"
page=$(get /)
case "$page" in
  "HTTP/1.0 200"*plik-testowy.txt*) ;;
  *) echo "no listing of /:"; echo "$page"; cat "$home/err"; exit 1 ;;
esac
grep -q "Pierwsze uruchomienie" "$home/err" || { echo "no first-run notice"; cat "$home/err"; exit 1; }
kill -TERM "$pid"
wait "$pid" || { echo "the program did not end in order"; cat "$home/err"; exit 1; }
pid=""
grep -q '"Config"=hex' "$home/.config/ostrel/user.reg" || { echo "the settings were not saved"; exit 1; }
echo "first start: served $home/Public on 8080 with its listing"
