#!/bin/bash
# Installs the built project into a scratch prefix, registers the installed
# driver and a data source with odbcinst in a private ODBCSYSINI, and queries
# a company made by the installed generator through the driver manager.
#
#   install_test.sh BUILD_DIR WORK_DIR LIBDIR DOCDIR DATADIR
set -uo pipefail
build=$1 work=$2 libdir=$3 docdir=$4 datadir=$5
command -v isql >/dev/null && command -v odbcinst >/dev/null || { echo "no isql/odbcinst"; exit 77; }

rm -rf "$work"
mkdir -p "$work/etc"
chmod 700 "$work"
prefix=$work/prefix
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }

for f in "$libdir/libvantorodbc.so" bin/vantor-mkcompany "$docdir/README.md" \
    "$docdir/dictionary.md" "$docdir/relationships.svg" "$docdir/sql.md" \
    "$docdir/install.md" "$docdir/troubleshooting.md" "$datadir/vantorodbc/odbcinst.ini" \
    "$datadir/vantorodbc/odbc.ini" "$datadir/vantorodbc/TARN.INI"; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
grep -qx "Driver = $prefix/$libdir/libvantorodbc.so" "$prefix/$datadir/vantorodbc/odbcinst.ini" ||
  fail "driver template does not name the installed library"

export ODBCSYSINI=$work/etc ODBCINI=$work/etc/odbc.ini HOME=$work/home
mkdir -p "$HOME"
: > "$ODBCSYSINI/odbcinst.ini"
: > "$ODBCSYSINI/odbc.ini"

# The installed generator makes the company and its key file.
"$prefix/bin/vantor-mkcompany" "$work/data" --key-file "$work/etc/company.key" \
  --admin-password Inst4ll > "$work/mkcompany.log" 2>&1 || { cat "$work/mkcompany.log"; fail "mkcompany"; }
printf '[QDX3]\nKeyFile = %s\n' "$work/etc/company.key" > "$ODBCSYSINI/TARN.INI"

odbcinst -i -d -f "$prefix/$datadir/vantorodbc/odbcinst.ini" || fail "odbcinst -i -d"
sed -e 's/^\[Acme\]/[VantorInstalled]/' -e "s|^DataPathname = .*|DataPathname = $work/data|" \
  "$prefix/$datadir/vantorodbc/odbc.ini" > "$work/dsn.ini"
odbcinst -i -s -l -f "$work/dsn.ini" || fail "odbcinst -i -s"

# Matches read a captured output (grep -q stops reading at the first match,
# and a writer still writing would then fail the pipeline).
out=$(odbcinst -q -d -n Vantor)
grep -qx "Driver=$prefix/$libdir/libvantorodbc.so" <<<"$out" ||
  { echo "$out"; fail "driver not registered with the installed library"; }
grep -q "DataPathname=$work/data" "$ODBCSYSINI/odbc.ini" || grep -q "DataPathname *= *$work/data" \
  "$ODBCSYSINI/odbc.ini" || { cat "$ODBCSYSINI/odbc.ini"; fail "data source not registered"; }

# Through the data source, and by connection string naming the driver.
out=$(echo "SELECT COUNT(*) FROM SALES_LEDGER WHERE ACCOUNT_REF <> ''" |
  isql -b -d'|' VantorInstalled OVERSEE Inst4ll 2>&1) || { echo "$out"; fail "isql through the DSN"; }
grep -Eq '^ *[1-9][0-9]* *$' <<<"$out" || { echo "$out"; fail "no row count from SALES_LEDGER"; }
out=$(echo "SELECT NAME FROM COMPANY" |
  isql -b -k "Driver=Vantor;DIR=$work/data;UID=OVERSEE;PWD=Inst4ll" 2>&1) ||
  { echo "$out"; fail "isql by connection string"; }
grep -q '[A-Za-z]' <<<"$out" || { echo "$out"; fail "no company name"; }

# A wrong password is refused by the installed driver with its own message.
out=$(echo "quit" | isql -v VantorInstalled OVERSEE wrong 2>&1) && fail "wrong password accepted"
grep -q '28000' <<<"$out" || { echo "$out"; fail "no 28000 for a wrong password"; }

rm -rf "$work"
echo "installed, registered and queried"
