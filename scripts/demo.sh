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
