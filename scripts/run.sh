#!/usr/bin/env bash
# Installs what is missing, builds, starts the local shop server with the
# sample content, and runs the app against it. Extra arguments go to the app
# (without any: in its window when there is a display, else five seconds
# headless).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
run_dir=${SCULPTORA_RUN_DIR:-"$PWD/build/run"}
mkdir -p "$run_dir"
settings="$run_dir/app-settings.json"
rm -f "$settings"
./build/sculptora-shop --port 0 --devices-port 0 --data-dir "$run_dir/shop" \
  --app-settings "$settings" >"$run_dir/shop.log" 2>&1 &
shop=$!
trap 'kill "$shop" 2>/dev/null; wait "$shop" 2>/dev/null || true' EXIT
for _ in $(seq 200); do
  grep -q "listening on http:" "$run_dir/shop.log" 2>/dev/null && [ -s "$settings" ] && break
  kill -0 "$shop" 2>/dev/null || break
  sleep 0.05
done
if ! [ -s "$settings" ]; then
  echo "run: the shop server did not start:" >&2
  cat "$run_dir/shop.log" >&2
  exit 1
fi
sed 's/^/shop: /' "$run_dir/shop.log"
echo "run: the app signs in anonymously. For the web sign-in (the profile button) use a demo account:"
echo "run: guest, dev1@sculptora.test or dev2@sculptora.test; their passwords are in $run_dir/shop/demo-accounts.json"
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; running five seconds headless (pass --headless or other options to choose)"
  set -- --headless --run-for 5
fi
./build/sculptora --data-dir "$run_dir/app" --settings "$settings" "$@"
