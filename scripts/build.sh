#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info, with Ninja).
# Extra arguments go to the configure step (test.sh passes
# -DCMAKE_COMPILE_WARNING_AS_ERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(python3 -c 'import os; print(max(1, len(os.sched_getaffinity(0))))' 2>/dev/null || nproc)
[ "$jobs" -gt 4 ] && jobs=4
# CMake cannot switch a build folder to another generator: one made by an
# older version of this script is configured afresh.
if [ -f build/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' build/CMakeCache.txt; then
  rm -rf build/CMakeCache.txt build/CMakeFiles
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j "$jobs"
