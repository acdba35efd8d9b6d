#!/bin/sh
# Installs what is missing, builds what the demo needs (the program and three
# of its modules; the tests are ./scripts/test.sh's), and serves demo/site on
# port 8080: a folder listed by the listing module, a PHP page run by php-cgi
# and a folder behind a password. The demo keeps its settings and module
# copies in build/demo-run/, so the user's own settings stay untouched.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target ostrel browser users php ostrel_demo_setup

USER_NAME=gosc
PASSWORD=ostrel-demo
demo="$(pwd)/build/demo-run"
rm -rf "$demo"
mkdir -p "$demo/modules" "$demo/config/ostrel"
cp build/ostrel/Plugins/browser.kvd build/ostrel/Plugins/users.kvd build/ostrel/Plugins/php.kvd "$demo/modules/"
build/demo/setup/ostrel_demo_setup "$demo/config/ostrel/user.reg" "$demo/modules" "$USER_NAME" "$PASSWORD" /tajne/

echo "Serving $(pwd)/demo/site to this computer only at http://127.0.0.1:8080/ (Ctrl+C stops)"
echo "  folder listing:     http://127.0.0.1:8080/pliki/"
echo "  PHP page:           http://127.0.0.1:8080/php/czas.php"
echo "  password-protected: http://127.0.0.1:8080/tajne/  (user: $USER_NAME, password: $PASSWORD)"
XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" \
  exec build/ostrel/ostrel --headless --root "$(pwd)/demo/site" --port 8080 --listen localhost
