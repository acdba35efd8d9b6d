#!/bin/sh
# Builds the Debian package ostrel_<version>_<arch>.deb in build-package/: the
# program alone (no tests), installed under /usr by cpack. Install it with
#   apt install ./build-package/ostrel_*.deb
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
LAUNCHER=""
command -v ccache >/dev/null && LAUNCHER=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr $LAUNCHER >/dev/null
cmake --build build-package -j "$(nproc)"
(cd build-package && cpack -G DEB)
ls -l build-package/ostrel_*.deb
