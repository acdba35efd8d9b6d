#!/bin/sh
# Every Debian package the project needs, installed when missing. Idempotent and
# quiet when everything is present.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config binutils clang-format \
  libgtest-dev libgmock-dev qt6-base-dev nettle-dev \
  php-cgi media-types shared-mime-info xvfb xauth locales \
  qt6-translations-l10n trayer xdotool imagemagick x11-xserver-utils socat \
  libqrencode-dev zbar-tools iproute2"
# Installing and packaging: the launcher's and AppStream entry's checks, the
# Debian package's dependencies and its lint.
PACKAGES="$PACKAGES desktop-file-utils appstream dpkg-dev fakeroot lintian"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
