#!/bin/bash
# The company that the whole test suite reads: generated before the first
# test, its files hashed, and checked after the last test, so that nothing
# the suite runs writes the data directory.
#
#   data_dir_snapshot.sh make GENERATOR DIR   generate the company, note its hashes
#   data_dir_snapshot.sh check DIR            compare with the hashes noted
set -euo pipefail

manifest() {
  # Every entry below the directory: type, mode, size and content hash.
  (cd "$1" && find . -printf '%y %m %s %p\n' | sort -k4 &&
     find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

case "${1:-}" in
  make)
    gen=$2 dir=$3
    rm -rf "$dir" "$dir.key" "$dir.manifest"
    mkdir -p "$(dirname "$dir")"
    "$gen" "$dir" --key-file "$dir.key" --admin-password Secret1 \
      --user CLERK:Clerk1:sales,stock --user BUYER:Buyer1:purchase >/dev/null
    manifest "$dir" >"$dir.manifest"
    echo "suite company: $dir ($(wc -l <"$dir.manifest") manifest lines)"
    ;;
  check)
    dir=$2
    if ! diff <(cat "$dir.manifest") <(manifest "$dir"); then
      echo "the data directory $dir was changed by the test suite" >&2
      exit 1
    fi
    echo "suite company unchanged: $dir"
    ;;
  *)
    echo "usage: $0 make GENERATOR DIR | check DIR" >&2
    exit 2
    ;;
esac
