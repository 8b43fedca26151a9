#!/bin/bash
# Installs what is missing, builds the driver and shows it at work through the
# unixODBC driver manager: installs it into a staging prefix (build/demo/prefix),
# registers the driver and a data source with odbcinst in a project-local ODBC
# configuration directory (never /etc) and runs queries through isql. It ends
# with the commands that go on using the demo's data source by hand.
#
# VANTOR_DEMO_BUILD names the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --demo
build=$(realpath -m "${VANTOR_DEMO_BUILD:-build}")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)"

demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo/etc"
etc=$demo/etc
prefix=$demo/prefix
# Install as a user would, into a staging prefix instead of /usr/local: the
# driver library, the generator, the documentation and the odbcinst templates.
cmake --install "$build" --prefix "$prefix" > "$demo/install.log"
echo "== Installed into $demo/prefix:"
(cd "$prefix" && find . -type f | sort | sed 's|^\./|  |')
echo

# The demo's own ODBC configuration directory: odbcinst and the driver read
# odbcinst.ini, odbc.ini, TARN.INI and QDXODBC.INI from here, never from /etc.
export ODBCSYSINI=$etc ODBCINI=$etc/odbc.ini
: > "$etc/odbcinst.ini"
: > "$etc/odbc.ini"

# A generated demonstration company, its key file beside the settings, made by
# the installed generator.
"$prefix/bin/vantor-mkcompany" "$demo/data" --key-file "$etc/company.key" \
  --admin-password secret --user CLERK:ledger:sales,invoice
cat > "$etc/TARN.INI" <<INI
[QDX3]
KeyFile = $etc/company.key
INI

echo "== Registering the installed driver and a data source with odbcinst:"
odbcinst -i -d -f "$prefix/share/vantorodbc/odbcinst.ini"
cat > "$demo/dsn.ini" <<INI
[VantorDemo]
Description = Generated demonstration company
Driver = Vantor
DataPathname = $demo/data
UseDataPath = No
INI
odbcinst -i -s -l -f "$demo/dsn.ini"
odbcinst -q -d -n Vantor
odbcinst -q -s
echo
# The driver's trace of connection steps, written to a file.
cat > "$etc/QDXODBC.INI" <<INI
[Debug]
Connect = 1
OutputTo = $demo/trace.log
INI

echo "== isql connecting through data source VantorDemo (data directory $demo/data):"
echo "quit" | isql -v VantorDemo OVERSEE secret || true
echo
echo "== isql connecting without a data source, by connection string:"
echo "quit" | isql -v -k "Driver=Vantor;DIR=$demo/data;UID=OVERSEE;PWD=secret" || true
echo
run_sql() {
  echo "-- $1"
  echo "$1" | isql -b VantorDemo OVERSEE secret || true
  echo
}
echo "== Queries through isql:"
run_sql "SELECT ACCOUNT_REF, NAME, BALANCE FROM SALES_LEDGER WHERE BALANCE > 10000 ORDER BY BALANCE DESC"
run_sql "SELECT TOP 5 TRAN_NUMBER, TYPE, DATE, ACCOUNT_REF, GROSS_AMOUNT, OUTSTANDING FROM AUDIT_HEADER WHERE TYPE = 'SI' ORDER BY GROSS_AMOUNT DESC"
run_sql "SELECT NOMINAL_CODE, COUNT(*) AS SPLITS, SUM(NET_AMOUNT) AS NET FROM AUDIT_SPLIT GROUP BY NOMINAL_CODE HAVING COUNT(*) > 50"
run_sql "SELECT L.ACCOUNT_REF, I.INVOICE_NUMBER, I.INVOICE_DATE, I.ITEMS_GROSS FROM SALES_LEDGER L LEFT OUTER JOIN INVOICE I ON L.ACCOUNT_REF = I.ACCOUNT_REF WHERE L.ACCOUNT_REF < 'D'"

echo "== The driver's connect trace (passwords masked):"
[ -f "$demo/trace.log" ] && tr -d '\r' < "$demo/trace.log"
echo

echo "== To go on using the data source VantorDemo by hand (user OVERSEE, password secret):"
echo "export ODBCSYSINI=$etc"
echo "export ODBCINI=$etc/odbc.ini"
echo "isql -v VantorDemo OVERSEE secret"
