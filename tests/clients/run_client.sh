#!/bin/bash
# Runs one client test against a freshly generated company through the
# unixODBC driver manager, with an ODBC configuration of its own.
#
#   run_client.sh NAME COMMAND [ARGS...]
#
# Needs VANTOR_DRIVER (the built driver library), VANTOR_MKCOMPANY (the
# generator) and VANTOR_CLIENT_TMP (a folder for the test's files). Makes a
# folder there with:
#   etc/odbcinst.ini  the driver as "Vantor" (Threading 0)
#   etc/odbc.ini      data source "VantorClients" naming the company, and
#                     "VantorClientsNoIndex", the same with index use off
#   etc/TARN.INI      the key file of the company
#   data/             the company: administrator OVERSEE with a known
#                     password, user CLERK with sales rights only
# and runs COMMAND with these variables set:
#   ODBCSYSINI, ODBCINI     the configuration above
#   VANTOR_DSN              the data source name
#   VANTOR_DSN_NOINDEX      the data source that reads without indexes
#   VANTOR_DATA             the company's data directory (ends in "/")
#   VANTOR_DRIVER_NAME      the driver's name in odbcinst.ini
#   VANTOR_UID, VANTOR_PWD  the administrator and password
#   VANTOR_CLERK_UID, VANTOR_CLERK_PWD  the user with sales rights only
#   VANTOR_WORK             the folder, for the client's own scratch files
#   TMPDIR                  WORK/tmp, empty at the start (the driver's temporary
#                           files go there, so a test can see that none is left)
# VANTOR_MKCOMPANY_ARGS, when set, adds options to the generator's command
# (for instance "--scale 2 --seed 7").
# With VANTOR_DM_TRACE=1 the driver manager writes its trace to
# WORK/dm-trace.log, and the folder is kept. It is also kept when the test
# fails; otherwise it is removed.
set -uo pipefail

name=$1
shift
: "${VANTOR_DRIVER:?}" "${VANTOR_MKCOMPANY:?}" "${VANTOR_CLIENT_TMP:?}"

mkdir -p "$VANTOR_CLIENT_TMP"
work=$(mktemp -d "$VANTOR_CLIENT_TMP/$name.XXXXXX") || exit 1
mkdir -p "$work/etc"
chmod 700 "$work"

export VANTOR_WORK=$work
export VANTOR_DATA=$work/data/
export VANTOR_DSN=VantorClients
export VANTOR_DSN_NOINDEX=VantorClientsNoIndex
export VANTOR_DRIVER_NAME=Vantor
export VANTOR_UID=OVERSEE VANTOR_PWD=Admin99
export VANTOR_CLERK_UID=CLERK VANTOR_CLERK_PWD=ledger
export ODBCSYSINI=$work/etc ODBCINI=$work/etc/odbc.ini
# Clients must not pick up settings of the person running the tests.
export HOME=$work/home
mkdir -p "$HOME"
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

if ! "$VANTOR_MKCOMPANY" "$work/data" --key-file "$work/etc/company.key" \
    --admin-password "$VANTOR_PWD" --user "$VANTOR_CLERK_UID:$VANTOR_CLERK_PWD:sales" \
    ${VANTOR_MKCOMPANY_ARGS:-} > "$work/mkcompany.log" 2>&1; then
  echo "company generator failed:"
  cat "$work/mkcompany.log"
  exit 1
fi

{
  if [ "${VANTOR_DM_TRACE:-0}" = 1 ]; then
    printf '[ODBC]\nTrace = Yes\nTraceFile = %s\n\n' "$work/dm-trace.log"
  fi
  printf '[%s]\nDescription = Vantor accounting data (read-only)\n' "$VANTOR_DRIVER_NAME"
  printf 'Driver = %s\nSetup = %s\nThreading = 0\n' "$VANTOR_DRIVER" "$VANTOR_DRIVER"
} > "$work/etc/odbcinst.ini"
{
  printf '[%s]\nDriver = %s\nDataPathname = %s\n\n' "$VANTOR_DSN" "$VANTOR_DRIVER_NAME" "$VANTOR_DATA"
  printf '[%s]\nDriver = %s\nDataPathname = %s\nUseIndex = No\n' "$VANTOR_DSN_NOINDEX" \
    "$VANTOR_DRIVER_NAME" "$VANTOR_DATA"
} > "$work/etc/odbc.ini"
printf '[QDX3]\nKeyFile = %s\n' "$work/etc/company.key" > "$work/etc/TARN.INI"

"$@"
rc=$?
if [ $rc -eq 0 ] && [ "${VANTOR_DM_TRACE:-0}" != 1 ]; then
  rm -rf "$work"
else
  echo "test files kept in $work"
fi
exit $rc
