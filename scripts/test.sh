#!/bin/bash
# Installs what is missing, builds, and runs every test: once plain (with the
# fuzz targets' corpora replayed and each target fuzzed for a bounded time),
# once with AddressSanitizer and UndefinedBehaviorSanitizer, and the tests
# that run many threads once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_BUILD_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVANTOR_BUILD_TESTS=ON -DVANTOR_SANITIZE=address,undefined
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# The thread tests: connections on eight threads, logons at the same moment,
# cancel from another thread and from the progress callback.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_BUILD_TESTS=ON -DVANTOR_SANITIZE=thread
cmake --build build-tsan -j"$jobs" --target vantor_api_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
    -R '^(ThreadsApi\.|ExecuteApi\.(Cancel|Progress))'
