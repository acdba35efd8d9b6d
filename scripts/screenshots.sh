#!/bin/sh
# Pictures of the desktop program for a look at every window: runs the built
# program under Xvfb with trayer as the tray, drives it with xdotool and the
# command socket, and writes PNG files into build/screenshots/.
#
#   ./scripts/screenshots.sh [build-folder]
#
# Everything runs with a temporary HOME and XDG folders, so the user's own
# settings, autostart entry and event log are never touched (the event log
# lies in the program folder: a copy of it is used). Needs xvfb, trayer,
# xdotool, imagemagick and socat (scripts/install-deps.sh installs them).
#
# The control panel's pages are chosen by clicking the menu list at
# MENU_X,MENU_Y (window coordinates, default 60,80) and pressing Down; set
# OSTREL_SHOT_PAGES=0 to skip the pages.
set -eu

BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
OUT=$BUILD/screenshots
MENU_X=${MENU_X:-60}
MENU_Y=${MENU_Y:-80}
PORT=${PORT:-18080}
[ -x "$BUILD/ostrel/ostrel" ] && [ -e "$BUILD/ostrel/libostreldesktop.so" ] ||
  { echo "no desktop program in $BUILD/ostrel: build everything first" >&2; exit 1; }
for tool in Xvfb trayer xdotool import socat; do
  command -v $tool >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

WORK=$(mktemp -d)
PIDS=""
cleanup() {
  for p in $PIDS; do kill "$p" 2>/dev/null || true; done
  sleep 0.3
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# A program folder of our own: its event log and installed modules stay apart.
cp -a "$BUILD/ostrel" "$WORK/ostrel"
mkdir -p "$WORK/home" "$WORK/config/ostrel" "$WORK/data" "$WORK/cache" "$WORK/run" "$WORK/www" "$OUT"
chmod 700 "$WORK/run"
cp -a "$ROOT/demo/site/." "$WORK/www/" 2>/dev/null || echo '<p>Ostrel</p>' > "$WORK/www/index.htm"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
  XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/run"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM
export LANG=pl_PL.UTF-8 QT_QPA_PLATFORM=xcb
# Polish month names and the like, from a locale compiled for this run when the
# system has none.
if ! locale -a 2>/dev/null | grep -qi '^pl_PL.utf-\?8$'; then
  mkdir -p "$WORK/locale"
  localedef -i pl_PL -f UTF-8 "$WORK/locale/pl_PL.UTF-8" >/dev/null 2>&1 && export LOCPATH="$WORK/locale"
fi

# The settings: TStoredConfig (648 bytes) written field by field at its
# offsets; a short string is its length byte and its bytes.
CFG="$WORK/config.bin"
head -c 648 /dev/zero > "$CFG"
put() { # offset, bytes given as printf's format
  printf "$2" | dd of="$CFG" bs=1 seek="$1" conv=notrunc status=none
}
put_short() { # offset, text
  n=$(printf '%s' "$2" | wc -c)
  put "$1" "$(printf '\\%03o' "$n")"
  printf '%s' "$2" | dd of="$CFG" bs=1 seek=$(($1 + 1)) conv=notrunc status=none
}
put_short 0 "localhost"
put_short 51 "$PORT"
put 58 '\031\000\000\000'            # MaxClient 25
put_short 64 "admin@localhost"
put_short 126 "$WORK/www/"
put_short 383 "index.htm;index.html"
put 641 '\001\000\000\000'           # EventLevel 1
put 646 '\001'                       # ShowBalloons, FirstRun 0
HEX=$(od -An -tx1 -v "$CFG" | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
# "Preset" 1 is "(Niestandardowe)": settings that match no profile.
# The server listens on this machine's loopback address only.
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\NQX Software\\Ostrel]\n"Config"=hex:%s\n"Preset"=dword:00000001\n"ListenAddress"="127.0.0.1"\n' "$HEX" \
  > "$WORK/config/ostrel/user.reg"

# One module with a dialog, installed as a user would, for the module page.
QT_QPA_PLATFORM=offscreen "$WORK/ostrel/ostrel" /install_plugin "$BUILD/ostrel/Plugins/php.kvd" /s

# The display and its tray.
N=90
while [ -e /tmp/.X11-unix/X$N ] || [ -e /tmp/.X$N-lock ]; do N=$((N + 1)); done
export DISPLAY=:$N
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
PIDS="$PIDS $!"
i=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -lt 50 ] || { echo "Xvfb did not start" >&2; exit 1; }; sleep 0.1
done
xsetroot -solid '#3a6ea5' 2>/dev/null || true
trayer --edge top --align right --widthtype request --height 28 --transparent false \
  --tint 0xdddddd --SetDockType true >/dev/null 2>&1 &
PIDS="$PIDS $!"
sleep 1

shot() { # name [window]
  sleep 0.6
  if [ $# -gt 1 ]; then import -window "$2" "$OUT/$1.png"; else import -window root "$OUT/$1.png"; fi
  echo "$OUT/$1.png"
}

"$WORK/ostrel/ostrel" >"$WORK/ostrel.log" 2>&1 &
OSTREL=$!
PIDS="$OSTREL $PIDS"
SOCK="$XDG_RUNTIME_DIR/ostrel-$OSTREL.sock"
i=0
until [ -S "$SOCK" ]; do
  i=$((i + 1)); [ $i -lt 100 ] || { echo "the program did not start:" >&2; cat "$WORK/ostrel.log" >&2; exit 1; }
  sleep 0.1
done
sleep 1

command() { # code: one line to the command socket, as another program would
  printf '%s\n' "$1" | socat - "UNIX-CONNECT:$SOCK"
  sleep 0.5
}

# The tray icon's window, docked in trayer; its menu opens on the right button.
tray_menu() { # name
  eval "$(xdotool getdisplaygeometry --shell)"
  # The icon sits at the right end of the tray at the top of the screen.
  xdotool mousemove $((WIDTH - 12)) 12 click 3
  shot "$1"
  xdotool key Escape
  sleep 0.3
}

find_window() { # title pattern (ASCII): the newest visible match, waiting up to 5 s
  i=0
  while [ $i -lt 25 ]; do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    i=$((i + 1)); sleep 0.2
  done
  return 0
}

panel_window() { find_window "Panel sterowania"; }

pages() { # suffix
  [ "${OSTREL_SHOT_PAGES:-1}" = 1 ] || return 0
  w=$(panel_window)
  [ -n "$w" ] || { echo "no control panel window" >&2; return 0; }
  xdotool windowraise "$w" windowfocus "$w" 2>/dev/null || true
  p=1
  while [ $p -le 10 ]; do
    xdotool mousemove --window "$w" "$MENU_X" "$MENU_Y" click 1 key Home
    d=1
    while [ $d -lt $p ]; do xdotool key Down; d=$((d + 1)); done
    shot "panel-$p-$1" "$w"
    p=$((p + 1))
  done
}

tray_menu tray-menu-stopped
command 7
pages stopped
shot desktop-stopped
command 8

# While the server is stopped (both are locked while it runs): the root folder
# dialog ("Ścieżki": the browse button right of the folder edit) and a
# module's dialog ("Moduły": a double click on the first row), clicked at their
# places in the window (window coordinates, from the right edge for controls
# that sit there).
page_window() { # page index: shows the panel on that page and prints its window
  command 7
  w=$(panel_window)
  [ -n "$w" ] || return 0
  xdotool windowraise "$w" windowfocus "$w" 2>/dev/null || true
  xdotool mousemove --window "$w" "$MENU_X" "$MENU_Y" click 1 key Home
  d=0
  while [ $d -lt "$1" ]; do xdotool key Down; d=$((d + 1)); done
  sleep 0.3
  echo "$w"
}
click_at() { # window, x from the right edge, y, clicks
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $((WIDTH - $2)) "$3" click --repeat "$4" --delay 80 1
}
dialog_shot() { # name title-pattern
  d=$(find_window "$2")
  [ -n "$d" ] && { shot "$1" "$d"; xdotool windowfocus "$d" key Escape 2>/dev/null || true; }
  sleep 0.5
}
w=$(page_window 5)
[ -n "$w" ] && click_at "$w" 19 121 1
dialog_shot root-folder-dialog "serwera www"
w=$(page_window 6)
[ -n "$w" ] && xdotool mousemove --window "$w" 250 102 click --repeat 2 --delay 80 1
dialog_shot module-dialog "PHP - Konfiguracja"
command 8

# A failed start says why in its box: the port is taken by another listener
# for the moment.
socat TCP-LISTEN:"$PORT",reuseaddr,fork /dev/null >/dev/null 2>&1 &
BLOCKER=$!
sleep 0.5
command 2
dialog_shot start-failed "^Ostrel$"
kill "$BLOCKER" 2>/dev/null || true
wait "$BLOCKER" 2>/dev/null || true
sleep 0.5

command 2                            # start: the start balloon shows
shot balloon
tray_menu tray-menu-running
command 7
pages running
command 8

# The about box and the QR code window from the tray menu. With the server
# running the enabled items are Zatrzymaj, Otwórz w przeglądarce, Kopiuj adres,
# Kod QR adresu..., Panel sterowania, Pomoc, Informacje..., Zamknij, and Down
# walks them from the first.
tray_item() { # number of Downs
  eval "$(xdotool getdisplaygeometry --shell)"
  xdotool mousemove $((WIDTH - 12)) 12 click 3
  sleep 0.5
  d=0
  while [ $d -lt "$1" ]; do xdotool key Down; d=$((d + 1)); done
  xdotool key Return
}
tray_item 7
about=$(find_window "O programie")
if [ -n "$about" ]; then
  shot about "$about"
  xdotool windowfocus "$about" key Return 2>/dev/null || true
fi
tray_item 4
dialog_shot qr-code "Kod QR"

# The stop question (code 3 asks it, as the stop entry does); Escape is No,
# and the server keeps running.
command 3
question=$(find_window "Ostrel - Ostrze")
if [ -n "$question" ]; then
  shot stop-question "$question"
  xdotool windowfocus "$question" key Escape 2>/dev/null || true
  sleep 0.5
fi

# The event viewer ("Zdarzenia": "Pokaż"), left open until the program ends.
w=$(page_window 9)
[ -n "$w" ] && click_at "$w" 47 104 1
viewer=$(find_window "Dziennik")
[ -n "$viewer" ] && shot event-viewer "$viewer"
# The viewer filtered and the export's progress, drawn offscreen over a log of
# a few hundred events.
if [ -x "$BUILD/tests/ui/events_screenshots" ]; then
  QT_QPA_PLATFORM=offscreen "$BUILD/tests/ui/events_screenshots" "$OUT" >/dev/null && echo "$OUT/events_*.png"
fi

command 0
echo "pictures in $OUT"

# The help. Its first page drawn by Qt's rich text (no browser is needed), and
# the pictures the help pages show, made from the shots above and laid out as
# in the source tree: `cp -a build/screenshots/help/. .` at the root brings the
# help's pictures up to date after the windows change.
HELP=$OUT/help
if [ -x "$BUILD/tests/ui/help_screenshot" ]; then
  QT_QPA_PLATFORM=offscreen "$BUILD/tests/ui/help_screenshot" "$WORK/ostrel/ostrel.help/index.htm" \
    "$OUT/help-index.png" 720 && echo "$OUT/help-index.png"
fi
mkdir -p "$HELP/help/ostrel.help/img" "$HELP/modules/php/help"
small() { # picture from above, picture of the help
  [ -f "$OUT/$1" ] && convert "$OUT/$1" -strip -colors 128 "$HELP/$2" && echo "$HELP/$2"
  return 0
}
small panel-1-stopped.png help/ostrel.help/img/kontrola.png
small panel-7-stopped.png help/ostrel.help/img/moduly.png
small event-viewer.png help/ostrel.help/img/dziennik.png
small module-dialog.png modules/php/help/konfiguracja.png
# The tray menu: the top right corner of the screen, trimmed to the menu.
if [ -f "$OUT/tray-menu-running.png" ]; then
  eval "$(xdotool getdisplaygeometry --shell)"
  convert "$OUT/tray-menu-running.png" -crop "420x360+$((WIDTH - 420))+0" +repage -trim +repage \
    -strip -colors 128 "$HELP/help/ostrel.help/img/menu.png" && echo "$HELP/help/ostrel.help/img/menu.png"
fi
