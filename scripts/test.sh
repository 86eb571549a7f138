#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every
# test (under a virtual X display, so the windowed paths are tested too).
# This is what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
jobs=$(python3 -c 'import os; print(max(1, len(os.sched_getaffinity(0))))' 2>/dev/null || nproc)
[ "$jobs" -gt 4 ] && jobs=4
cd build
# Tests that open the window get a virtual display; sound goes nowhere.
export SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs"
