#!/bin/bash
# Installs what is missing, builds the driver and shows it at work through the
# unixODBC driver manager with a project-local ODBC configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/etc" "$demo/data"
cat > "$demo/etc/odbcinst.ini" <<INI
[Vantor]
Description = Vantor accounting data (read-only)
Driver = $PWD/build/libvantorodbc.so
Setup = $PWD/build/libvantorodbc.so
INI
cat > "$demo/etc/odbc.ini" <<INI
[VantorDemo]
Driver = Vantor
DataPathname = $PWD/$demo/data
INI
export ODBCSYSINI="$PWD/$demo/etc" ODBCINI="$PWD/$demo/etc/odbc.ini"
echo "Connecting to data source VantorDemo through the driver manager:"
echo "quit" | isql -v VantorDemo || true
