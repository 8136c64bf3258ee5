#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those missing), then
# configures and builds into build/ (or into the folder given as $1, with further CMake options).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev
  libzip-dev zlib1g-dev libbz2-dev libdeflate-dev libisal-dev liblzma-dev libzstd-dev
  libgtest-dev
  # tests: the tools users already have make and check the fixtures
  zip unzip 7zip libarchive-tools python3 xvfb xauth xz-utils zstd
  # fuzzing and sanitizers
  clang-14 libclang-rt-14-dev
  # packaging and desktop integration checks
  desktop-file-utils appstream xdg-utils shared-mime-info dpkg-dev file fakeroot libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir"
