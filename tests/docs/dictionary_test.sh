#!/bin/bash
# docs/dictionary.md must be what vantor-dictdoc prints from the driver's
# dictionary. After changing the dictionary, regenerate it:
#   build/tools/dictdoc/vantor-dictdoc markdown > docs/dictionary.md
set -uo pipefail
dictdoc=$1 committed=$2
if ! "$dictdoc" markdown | diff -u "$committed" -; then
  echo "docs/dictionary.md is out of date: regenerate it with vantor-dictdoc markdown"
  exit 1
fi
