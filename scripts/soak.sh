#!/usr/bin/env bash
# Storage and network under abuse (not part of the tests): kills the
# preference writer 100 times per minute given (default 10: 1,000 kills),
# then runs every hostile-server case against the real client, round after
# round until the minutes are up, and prints the worst figures of each case
# with their bounds. Exit status 1 if any is out of bounds.
# Builds what it needs into build/ with at most SOAK_JOBS jobs (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
./scripts/install-deps.sh
if [ -f build/CMakeCache.txt ] && ! grep -q "^CMAKE_GENERATOR:INTERNAL=Ninja$" build/CMakeCache.txt; then
  rm -rf build/CMakeCache.txt build/CMakeFiles
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${SOAK_JOBS:-2}" --target sculptora-soak prefs_stress_writer
exec ./build/bench/sculptora-soak "$minutes" build/tests/prefs_stress_writer
