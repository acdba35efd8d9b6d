#!/bin/sh
# The installed program as its user meets it. Installs a build (default build/)
# into a temporary prefix, checks the launcher, the AppStream entry, the user
# service and the manual page, makes the prefix read-only and runs the
# installed program from PATH as an ordinary user: as root, the user nobody
# (switched to with setpriv); otherwise the calling user. There it installs two
# bundled modules with /install_plugin, serves headless, has the php module
# write its settings into the user's folder and read them back at the next
# start, logs events that the event viewer's list reads, and saves statistics.
set -eu
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
WORK=$(mktemp -d /tmp/ostrel-install.XXXXXX)
PREFIX=$WORK/prefix
USERHOME=$WORK/home
DATA=$USERHOME/.local/share/ostrel
SERVER=""

cleanup() {
  [ -n "$SERVER" ] && kill -KILL "$SERVER" 2>/dev/null || true
  chmod -R u+w "$WORK" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "install test FAILED: $*" >&2
  [ -s "$WORK/err" ] && sed 's/^/  | /' "$WORK/err" >&2
  exit 1
}

# ---- The installed files ----
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
desktop-file-validate "$PREFIX/share/applications/ostrel.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$PREFIX/share/metainfo/pl.nqx.ostrel.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
grep -qx "ExecStart=$PREFIX/bin/ostrel --headless" "$PREFIX/lib/systemd/user/ostrel.service" ||
  fail "the user service does not start $PREFIX/bin/ostrel --headless"
zcat "$PREFIX/share/man/man1/ostrel.1.gz" | grep -q 'max\\-clients' || fail "the manual page lacks --max-clients"
[ -f "$PREFIX/share/icons/hicolor/48x48/apps/ostrel.png" ] || fail "no icon in the theme"
chmod -R a-w "$PREFIX"
touch "$WORK/stamp"

# ---- The user ----
if [ "$(id -u)" = 0 ]; then
  if ! command -v setpriv >/dev/null || ! setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups true; then
    echo "install test SKIPPED: cannot switch to the user nobody (setpriv)"
    exit 0
  fi
  AS="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups --"
  OWNER="nobody:$(id -g nobody)"
else
  AS=""
  OWNER="$(id -u):$(id -g)"
fi
mkdir -p "$USERHOME" "$WORK/run" "$WORK/www/sub"
echo "plik z listy" >"$WORK/www/sub/hello.txt"
echo "<?php echo 1; ?>" >"$WORK/www/page.php"
printf '#!/bin/sh\nprintf "Content-Type: text/plain\\r\\n\\r\\ninterpreter from the user settings"\n' >"$WORK/php"
chmod 755 "$WORK" "$WORK/php"
chown -R "$OWNER" "$USERHOME" "$WORK/run"
chmod 700 "$WORK/run"
# A clean environment: no display, the program from PATH.
USERENV="env -i HOME=$USERHOME XDG_RUNTIME_DIR=$WORK/run PATH=$PREFIX/bin:/usr/bin:/bin LANG=C.UTF-8"
as_user() { $AS $USERENV "$@"; }

[ "$(as_user ostrel --version)" = "Ostrel 2.0" ] || fail "ostrel --version from PATH"

# ---- Bundled modules, installed from the read-only folder ----
for module in browser php; do
  as_user ostrel /install_plugin "$PREFIX/lib/ostrel/Plugins/$module.kvd" /s 2>"$WORK/err" ||
    fail "/install_plugin $module.kvd"
  [ -f "$DATA/Plugins/$module.kvd" ] || fail "$module.kvd was not copied into $DATA/Plugins"
  [ -d "$DATA/Plugins/$module.help" ] || fail "$module.help was not copied with its module"
done
[ -f "$DATA/Plugins/php.dialog.so" ] || fail "php.dialog.so was not copied with its module"
[ "$(stat -c %a "$DATA")" = 700 ] || fail "$DATA is not private"
if as_user ostrel /install_plugin "$WORK/missing.kvd" /s 2>"$WORK/err"; then fail "a missing module installed"; fi

# ---- Serving headless ----
get() { printf 'GET %s HTTP/1.0\r\n\r\n' "$1" | socat -t5 - "TCP:127.0.0.1:$PORT"; }
start() {
  # Started here, not by a function, so that $! is the program itself.
  $AS $USERENV ostrel --headless --root "$WORK/www" --port 0 --address 127.0.0.1 2>"$WORK/err" &
  SERVER=$!
  PORT=""
  for _ in $(seq 100); do
    PORT=$(sed -n 's/^Serwer uruchomiony na porcie \([0-9]*\)\..*/\1/p' "$WORK/err")
    [ -n "$PORT" ] && return
    sleep 0.1
  done
  fail "the headless server did not start"
}
stop() {
  kill -TERM "$SERVER"
  wait "$SERVER" || fail "the headless server ended with status $?"
  SERVER=""
}

start
get /sub/ | grep -q "hello.txt" || fail "no listing of /sub/"
stop
[ -f "$DATA/Plugins/php.cfg" ] || fail "the php module wrote no settings into $DATA/Plugins"
as_user sed -i "s|^Path=.*|Path=$WORK/php|" "$DATA/Plugins/php.cfg"
start
get /page.php | grep -q "interpreter from the user settings" || fail "the php settings were not read back"
stop

# ---- What the runs left ----
grep -q '^"Stats"=hex:' "$USERHOME/.config/ostrel/user.reg" || fail "no statistics saved"
[ -f "$DATA/events.log" ] || fail "no event log in $DATA"
rows=$(env -i HOME="$USERHOME" "$BUILD/tests/headless/eventrows" "$DATA") || fail "the viewer cannot read the log"
echo "$rows" | grep -q "Serwer" || fail "the viewer's rows lack the server's events: $rows"
[ -z "$(find "$PREFIX" -newer "$WORK/stamp")" ] || fail "the program wrote into its installed folder"
echo "install test passed (as $($AS id -un))"
