#!/bin/bash
# unixODBC's isql against a generated company, once as an ODBC 2 application
# (its default) and once as an ODBC 3 application (-3): connecting by data
# source and by connection string, the table and column listing, queries
# whose results follow from the generator's report and the data files,
# values of every SQL type as text, and errors with their SQLSTATE and
# message (S1xxx/37000/S0002 for ODBC 2, the mapped HYxxx/42000/42S02 for
# ODBC 3). isql has no parameters; the other client tests bind them.
# Run by run_client.sh, which sets up the data source.
set -uo pipefail

passed=0
failed=0
# check NAME ACTUAL EXPECTED
check() {
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
    echo "ok   $1"
  else
    failed=$((failed + 1))
    echo "FAIL $1"
    echo "  got:      $(printf '%q' "$2")"
    echo "  expected: $(printf '%q' "$3")"
  fi
}
# check_match NAME ACTUAL REGEX
check_match() {
  if [[ "$2" =~ $3 ]]; then
    check "$1" ok ok
  else
    check "$1" "$2" "matching $3"
  fi
}

log=$VANTOR_WORK/mkcompany.log
company=$(sed -n 's/^Company "\(.*\)" written.*/\1/p' "$log")
headers=$(sed -n 's/.*; \([0-9]*\) audit headers.*/\1/p' "$log")
splits=$(sed -n 's/.* headers, \([0-9]*\) splits.*/\1/p' "$log")
sales_records=$(($(stat -c %s "${VANTOR_DATA}SALES.DTA") / 2987))
[ -n "$company" ] && [ -n "$headers" ] && [ -n "$splits" ] || {
  echo "cannot read the generator's report"
  exit 1
}

# sql MODE SQL...: the statements' output, fields separated by "|", no
# header line, carriage returns shown as "\r" (long texts hold line breaks).
sql() {
  local mode=$1
  shift
  printf '%s\n' "$@" | timeout 60 isql $mode -b -d'|' "$VANTOR_DSN" "$VANTOR_UID" "$VANTOR_PWD" \
    2>&1 | sed 's/\r/\\r/g'
}

for mode in "" -3; do
  m=${mode:-odbc2}
  if [ "$m" == odbc2 ]; then
    not_found=S0002 syntax=37000 date=9 time=10
  else
    not_found=42S02 syntax=42000 date=91 time=92
  fi

  check "$m: company name" "$(sql "$mode" 'SELECT NAME FROM COMPANY')" "$company"
  check "$m: counts" \
    "$(sql "$mode" 'SELECT COUNT(*) FROM AUDIT_HEADER' 'SELECT COUNT(*) FROM AUDIT_SPLIT' \
      'SELECT COUNT(*) FROM SALES_LEDGER')" \
    "$(printf '%s\n' "$headers" "$splits" "$sales_records")"
  check "$m: rows of a table" "$(sql "$mode" 'SELECT ACCOUNT_REF FROM SALES_LEDGER' | wc -l)" \
    "$sales_records"
  check "$m: headers by type" \
    "$(sql "$mode" 'SELECT TYPE, COUNT(*) FROM AUDIT_HEADER GROUP BY TYPE' |
      awk -F'|' '{ n += $2 } END { print n }')" "$headers"

  # Table listing ("help") and a table's columns ("help TABLE"); SELECT *
  # gives the same columns in the same order.
  tables=$(sql "$mode" help)
  check "$m: tables listed" "$(printf '%s\n' "$tables" | wc -l)" 61
  check "$m: SALES_LEDGER listed" "$(printf '%s\n' "$tables" | grep -c '^||SALES_LEDGER|TABLE|')" 1
  cols=$(sql "$mode" 'help SALES_CONTACT')
  check "$m: column types of SALES_CONTACT" \
    "$(printf '%s\n' "$cols" | awk -F'|' '{ printf "%s:%s ", $4, $5 }')" \
    "ACCOUNT_REF:12 TELEPHONE:12 CONTACT_NAME:12 DELEGATED:12 CALL_DATE:$date FOLLOW_UP_DATE:$date START:$time END:$time DURATION:$time DETAILS:-1 "
  header=$(printf 'SELECT * FROM SALES_CONTACT\n' |
    timeout 60 isql $mode -b -c -d'|' "$VANTOR_DSN" "$VANTOR_UID" "$VANTOR_PWD" | head -1)
  check "$m: SELECT * columns" "$header" \
    "$(printf '%s\n' "$cols" | awk -F'|' '{ printf "%s%s", (NR > 1 ? "|" : ""), $4 }')"

  # Values of every type as text: dates, times, doubles, tiny integers.
  check_match "$m: dates and times" \
    "$(sql "$mode" 'SELECT CALL_DATE, START, END, DURATION FROM SALES_CONTACT' | head -1)" \
    '^[0-9]{4}-[0-9]{2}-[0-9]{2}\|[0-9]{2}:[0-9]{2}:[0-9]{2}\|[0-9]{2}:[0-9]{2}:[0-9]{2}\|[0-9]{2}:[0-9]{2}:[0-9]{2}$'
  check "$m: doubles and tiny integers" \
    "$(sql "$mode" "SELECT TAX_CODE, TAX_RATE, VAT_INCLUDE FROM TAX_CODE WHERE TAX_CODE = 'T1' OR TAX_CODE = 'T9'")" \
    "$(printf 'T1|20.00|1\nT9|0.00|0')"
  check "$m: department 0" "$(sql "$mode" 'SELECT NUMBER, NAME FROM DEPARTMENT WHERE NUMBER = 0')" \
    "0|Default"
  # Long text: an order line's text begins with its description.
  texts=$(sql "$mode" 'SELECT DESCRIPTION, TEXT FROM SOP_ITEM WHERE SERVICE_FLAG > 0')
  check "$m: long text begins with the description" \
    "$(printf '%s\n' "$texts" | awk -F'|' 'NF == 2 && $1 != "" && index($2, $1) != 1' | wc -l)" 0
  # (a line without "|" continues the text of the line before)
  check_match "$m: long text longer than 16 characters" \
    "$(printf '%s\n' "$texts" | awk -F'|' 'NF == 2 { n = length($2) } NF != 2 { n += length($0) }
      n > max { max = n } END { print max }')" '^([2-9][0-9]|1[7-9]|[0-9]{3,})$'

  # Errors: SQLSTATE and message as the application's ODBC version has them.
  errors=$(printf 'SELECT NAME FROM NO_SUCH_TABLE\nSELEKT NAME FROM COMPANY\n' |
    timeout 60 isql $mode -b -v "$VANTOR_DSN" "$VANTOR_UID" "$VANTOR_PWD" 2>&1)
  check "$m: errors" "$(printf '%s\n' "$errors" | grep -o '^\[[0-9A-Z]\{5\}\][^[]*')" \
    "$(printf '[%s]Table not found: NO_SUCH_TABLE\n[%s]Syntax error: Invalid key word specification' \
      "$not_found" "$syntax")"
  out=$(echo quit | timeout 60 isql $mode -b -v "$VANTOR_DSN" "$VANTOR_UID" wrong 2>&1)
  check "$m: wrong password" "$?:$(printf '%s\n' "$out" | grep -o '^\[28000\]')" "1:[28000]"
  out=$(echo 'SELECT COUNT(*) FROM NOMINAL_LEDGER' |
    timeout 60 isql $mode -b -v "$VANTOR_DSN" "$VANTOR_CLERK_UID" "$VANTOR_CLERK_PWD" 2>&1)
  check "$m: no access right" "$(printf '%s\n' "$out" | grep -o '^\[[0-9A-Z]\{5\}\][^[]*')" \
    "[$syntax]User does not have access rights: NOMINAL_LEDGER"

  # Without a data source: the driver and the data directory in the string.
  check "$m: connection string" \
    "$(echo 'SELECT COUNT(*) FROM AUDIT_HEADER' | timeout 60 isql $mode -b -d'|' \
      -k "Driver=$VANTOR_DRIVER_NAME;DIR=$VANTOR_DATA;UID=$VANTOR_UID;PWD=$VANTOR_PWD")" "$headers"
done

# Both modes read the same rows.
q=('SELECT * FROM SALES_LEDGER' 'SELECT * FROM SALES_CONTACT' 'SELECT * FROM AUDIT_SPLIT'
  'SELECT * FROM INVOICE_ITEM')
check "same rows in both modes" "$(sql "" "${q[@]}" | md5sum)" "$(sql -3 "${q[@]}" | md5sum)"

# A client killed by SIGPIPE in the middle of a large sorted result (isql
# piped into head) leaves no temporary file, neither in the temporary folder
# nor, with UseDataPath, in the company's folder.
printf '[VantorInData]\nDriver = %s\nDataPathname = %s\nUseDataPath = Yes\n' \
  "$VANTOR_DRIVER_NAME" "$VANTOR_DATA" >> "$ODBCINI"
for dsn in "$VANTOR_DSN" VantorInData; do
  for mode in "" -3; do
    first=$(printf 'SELECT * FROM AUDIT_SPLIT ORDER BY DETAILS DESC\n' |
      timeout 60 isql $mode -b -d'|' "$dsn" "$VANTOR_UID" "$VANTOR_PWD" | head -1)
    check_match "$dsn ${mode:-odbc2}: first row of a result cut off by head" "$first" '^[0-9]+\|'
  done
done
check "no temporary file left in the temporary folder" \
  "$(find "$TMPDIR" -name 'MGD*' | wc -l)" 0
check "no temporary file left in the data folder" "$(find "$VANTOR_DATA" -name 'MGD*' | wc -l)" 0

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
