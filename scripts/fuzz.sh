#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60),
# seeded with the sample content. Findings go to build-fuzz/findings/.
# Targets that read JSON get inputs of up to 4 MB, so that nesting and size
# faults are within reach; the others up to 64 KB.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
./scripts/install-deps.sh
if ! dpkg-query -W -f='${Status}' clang libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi
targets=(catalogue devices driver cookies obj package image avatar ar_database html_page)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSCULPTORA_FUZZ=ON -DSCULPTORA_TESTS=OFF -DSCULPTORA_BENCH=OFF >/dev/null
cmake --build build-fuzz -j 2 --target "${targets[@]/%/_fuzz}" shop_content sculptora-ar-tool
content=build-fuzz/shop-content
for target in "${targets[@]}"; do mkdir -p "build-fuzz/corpus/$target"; done
mkdir -p build-fuzz/findings
cp -n "$content"/catalogues/*.json build-fuzz/corpus/catalogue/ 2>/dev/null || true
cp -n "$content"/devices_obj.json build-fuzz/corpus/devices/ 2>/dev/null || true
printf '%s\n' '{"list":["Pixel3","samsung SM-G950F"],"other":[{"a":[1,2]}]}' > build-fuzz/corpus/devices/small.json
printf '%s\n' '{"cmd":"wait","seconds":2}' '{"cmd":"dump"}' '{"cmd":"tap","text":"Continue"}' \
  '{"cmd":"touch","finger":0,"phase":"down","x":540,"y":960}' '{"cmd":"frames","count":3}' \
  '{"cmd":"key","key":"back"}' '{"cmd":"prefs"}' '{"cmd":"log"}' > build-fuzz/corpus/driver/session.jsonl
printf 'c2Vzc2lvbj0xMjM' > build-fuzz/corpus/cookies/token
head -c 20000 "$content"/figures/ben.obj > build-fuzz/corpus/obj/ben-head.obj
cp -n "$content"/environments/AndroidAssetBundles/studio.glb build-fuzz/corpus/package/ 2>/dev/null || true
cp -n "$content"/previews/robot.jpg build-fuzz/corpus/image/ 2>/dev/null || true
# Files of the kinds outside tools write: skins, root matrices, CMYK pictures.
./build-fuzz/sculptora-make-content --fuzz-seeds build-fuzz/corpus
cp -n "$content"/avatars/index.json build-fuzz/corpus/avatar/ 2>/dev/null || true
printf 'sculptora-avatar 1\nrace robot\nshape height 0.5\ncolour plate 0.8 0.8 0.8 1\nextra kept as it is\n' \
  > build-fuzz/corpus/avatar/recipe.txt
printf '%s' '{"title":"Robot","shapes":[{"name":"height","label":"Height","default":0.5,"effects":[{"path":"","scale":[[0.9,0.9,0.9],[1.1,1.1,1.1]]},{"path":"Hips/HipL","offset":[[0,-0.1,0],[0,0.1,0]]}]}],"colours":[{"name":"skin","label":"Skin","default":[0.9,0.7,0.6],"palette":[[0.2,0.1,0.1],[1,1,1,0.5]]}]}' \
  > build-fuzz/corpus/avatar/race-editing.json
# A small target database (one 128-pixel picture): its list and its data,
# and the two in one, as the target reads them.
./build-fuzz/sculptora-make-content --app-assets build-fuzz/fuzz-assets >/dev/null
./build-fuzz/sculptora-ar-tool database build-fuzz/corpus/ar_database/seed \
  Back=build-fuzz/fuzz-assets/sprites/ar_back.png:0.1x0.1 >/dev/null
cat build-fuzz/corpus/ar_database/seed.xml build-fuzz/corpus/ar_database/seed.dat > build-fuzz/corpus/ar_database/both
printf '%s' '<title>Sign in</title><form method="post" action="/sign-in/"><input name="login" required><button>Sign in</button></form><a href="webbly://signin?login=a%20b&token=x">Go</a><meta http-equiv="refresh" content="0; url=/x">' \
  > build-fuzz/corpus/html_page/sign-in.html
status=0
for target in "${targets[@]}"; do
  case $target in
    catalogue|devices|driver) max_len=4194304 ;;
    *) max_len=65536 ;;
  esac
  echo "== $target: ${seconds}s, inputs up to $max_len bytes"
  ./build-fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=$max_len \
    -artifact_prefix=build-fuzz/findings/${target}- build-fuzz/corpus/$target 2>&1 | tail -n 3 || status=1
done
exit $status
