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
mkdir -p "$demo/etc"
# A generated demonstration company, its key file beside the settings.
build/tools/mkcompany/vantor-mkcompany "$demo/data" --key-file "$PWD/$demo/etc/company.key" \
  --admin-password secret --user CLERK:ledger:sales,invoice
cat > "$demo/etc/TARN.INI" <<INI
[QDX3]
KeyFile = $PWD/$demo/etc/company.key
INI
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
UseDataPath = No
INI
# The driver's trace of connection steps, written to a file.
cat > "$demo/etc/QDXODBC.INI" <<INI
[Debug]
Connect = 1
OutputTo = $PWD/$demo/trace.log
INI
export ODBCSYSINI="$PWD/$demo/etc" ODBCINI="$PWD/$demo/etc/odbc.ini"

echo "== isql connecting through data source VantorDemo (data directory $demo/data):"
echo "quit" | isql -v VantorDemo OVERSEE secret || true
echo
echo "== isql connecting without a data source, by connection string:"
echo "quit" | isql -v -k "Driver=Vantor;DIR=$PWD/$demo/data;UID=OVERSEE;PWD=secret" || true
echo
echo "== The driver's connect trace (passwords masked):"
[ -f "$demo/trace.log" ] && tr -d '\r' < "$demo/trace.log"
echo
