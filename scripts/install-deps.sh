#!/bin/bash
# Installs the Debian packages the build and the tests need (skips what is there).
#
#   scripts/install-deps.sh [--demo] [PACKAGE...]
#
# --demo: only what building the driver and running scripts/demo.sh need (the
# compiler, CMake, unixODBC with its isql and odbcinst, OpenSSL). Without it,
# also what the test command needs: GoogleTest, clang for the fuzz targets and
# the ODBC clients the tests drive. Further packages named are added.
set -euo pipefail
node_binding=no
pkgs=(build-essential cmake pkg-config unixodbc unixodbc-dev odbcinst libssl-dev)
if [ "${1:-}" = "--demo" ]; then
  shift
else
  pkgs+=(libgtest-dev googletest
         # clang and its runtime build the libFuzzer targets; llvm symbolizes
         # sanitizer reports.
         clang libclang-rt-dev llvm
         # ODBC clients the tests drive: pyodbc and pandas, Perl DBI, PHP (odbc
         # and PDO_ODBC), LibreOffice Base (headless, through Python-UNO).
         python3 python3-pyodbc python3-pandas libdbd-odbc-perl php-cli php-odbc
         libreoffice-base python3-uno
         # Ruby's ODBC binding; Node.js, whose binding comes from npm (below).
         ruby ruby-odbc nodejs)
  # npm comes with some Node.js packages and is a Debian package of its own
  # beside others; the binding builds against Node's headers.
  command -v npm > /dev/null || pkgs+=(npm)
  [ -f /usr/include/node/node_api.h ] || pkgs+=(libnode-dev)
  node_binding=yes
fi
pkgs+=("$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# The npm package odbc (Node.js's ODBC binding), installed globally; its
# native part is built against the headers under /usr/include/node.
if [ "$node_binding" = yes ] && ! NODE_PATH=$(npm root -g) node -e "require('odbc')" 2> /dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  # Without the registry the Node.js client test skips itself; nothing else
  # needs the binding.
  $SUDO env npm_config_nodedir=/usr npm install -g --no-audit --no-fund odbc ||
    echo "warning: the npm package odbc was not installed; the Node.js client test will be skipped" >&2
fi
