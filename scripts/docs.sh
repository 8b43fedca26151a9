#!/bin/bash
# Regenerates the data dictionary (docs/dictionary.md) and the picture of the
# table relationships (docs/relationships.svg) from the driver's dictionary.
# Needs Graphviz for the picture; installs it with the other packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh graphviz
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)" --target vantor-dictdoc
build/tools/dictdoc/vantor-dictdoc markdown > docs/dictionary.md
build/tools/dictdoc/vantor-dictdoc dot | dot -Tsvg -o docs/relationships.svg
echo "wrote docs/dictionary.md and docs/relationships.svg"
