#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
jobs=$(python3 -c 'import os; print(max(1, len(os.sched_getaffinity(0))))' 2>/dev/null || nproc)
[ "$jobs" -gt 4 ] && jobs=4
cd build && ctest --output-on-failure -j "$jobs"
