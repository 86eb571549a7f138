#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Safe to run again: apt only installs what is missing.
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config python3
  libsqlite3-dev libsodium-dev nlohmann-json3-dev libglm-dev
  libimgui-dev libstb-dev libtweeny-dev
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libtinygltf-dev libtinyobjloader-dev curl
  libsdl2-dev libsdl2-mixer-dev libbullet-dev libvorbis-dev libepoxy-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libgl1
  xvfb xauth fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg xdg-utils
  libopencv-core-dev libopencv-imgproc-dev libopencv-features2d-dev libopencv-calib3d-dev
  libopencv-flann-dev libopencv-video-dev libopencv-videoio-dev
  libpugixml-dev libcairo2-dev
  libwebkit2gtk-4.1-dev libgumbo-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
