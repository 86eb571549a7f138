#!/usr/bin/env bash
# Installs what is missing, builds, and runs the app. Extra arguments go to the app.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
data_dir=${SCULPTORA_DATA_DIR:-"$PWD/build/run-data"}
if [ $# -eq 0 ]; then set -- --headless --run-for 5; fi
exec ./build/sculptora --data-dir "$data_dir" "$@"
