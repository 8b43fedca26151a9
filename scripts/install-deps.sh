#!/bin/bash
# Installs the Debian packages the build and the tests need (skips what is there).
set -euo pipefail
pkgs=(build-essential cmake pkg-config unixodbc unixodbc-dev odbcinst libssl-dev
      libgtest-dev googletest
      # clang and its runtime build the libFuzzer targets; llvm symbolizes
      # sanitizer reports.
      clang libclang-rt-dev llvm
      # ODBC clients the tests drive: pyodbc and pandas, Perl DBI, PHP (odbc
      # and PDO_ODBC), LibreOffice Base (headless, through Python-UNO).
      python3 python3-pyodbc python3-pandas libdbd-odbc-perl php-cli php-odbc
      libreoffice-base python3-uno
      "$@")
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
