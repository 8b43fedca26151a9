#!/bin/bash
# Compares the driver's defined dynamic symbols with the names in its version script.
set -eu
lib=$1
map=$2
want=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);.*/\1/p' "$map" | grep -v -x -e global -e local | sort)
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbRr]$/ {print $3}' | sed 's/@.*//' | grep -v -x -e _init -e _fini -e _edata -e _end -e __bss_start | sort)
if [ "$want" != "$have" ]; then
  echo "exported symbols differ from $map:"
  diff <(echo "$want") <(echo "$have") 2>/dev/null || { echo "want:"; echo "$want"; echo "have:"; echo "$have"; }
  exit 1
fi
echo "exports match: $(echo "$have" | wc -l) symbols"
