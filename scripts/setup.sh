#!/usr/bin/env bash
# Installs the Debian packages a purpose needs (only those missing), then configures and builds
# into build/ (or into the folder given as $1, with further CMake options).
#   scripts/setup.sh [--for run|test|ci] [BUILD_DIR [CMAKE_OPTION...]]
# run: what building and starting the program needs; test (the default): run, plus the test
# suite's tools and fixtures' makers; ci: test, plus the sanitizer runtimes and the fuzzer's clang.
set -euo pipefail
cd "$(dirname "$0")/.."

purpose=test
if [[ ${1:-} == --for ]]; then
  purpose=${2:?run, test or ci}
  shift 2
fi

run_packages=(
  cmake ninja-build g++ pkg-config
  # the linker: several times faster than ld.bfd on the test executables
  mold
  qt6-base-dev qt6-svg-dev libgl-dev
  # the translations: lupdate and lrelease
  qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools
  libzip-dev zlib1g-dev libbz2-dev libdeflate-dev libisal-dev liblzma-dev libzstd-dev
  libarchive-dev
  # WinZip AES decryption (the cipher, PBKDF2, HMAC-SHA1)
  nettle-dev
)
test_packages=(
  libgtest-dev
  # the tools users already have make and check the fixtures
  zip unzip 7zip libarchive-tools python3 xvfb xauth xz-utils zstd
  # a private session bus for the desktop notification tests
  dbus
  # the checks on a real X server: a window manager and a hand on the pointer
  openbox xdotool
  # packaging and desktop integration checks
  desktop-file-utils appstream xdg-utils shared-mime-info dpkg-dev file fakeroot libglib2.0-bin
  # Debian's own checks of the built package
  lintian
  # Qt's own texts in other languages, which the window's buttons follow
  qt6-translations-l10n
)
ci_packages=(
  # fuzzing and sanitizers
  clang-14 libclang-rt-14-dev
  # the formatting check (scripts/format.sh --check)
  clang-format-14
)

packages=("${run_packages[@]}")
case $purpose in
  run) ;;
  test) packages+=("${test_packages[@]}") ;;
  ci) packages+=("${test_packages[@]}" "${ci_packages[@]}") ;;
  *) echo "setup.sh: --for takes run, test or ci" >&2; exit 2 ;;
esac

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

# Without the test tools the suite cannot be configured; a later test set-up turns it back on.
testing=ON
[[ $purpose == run ]] && testing=OFF

build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja -DBUILD_TESTING=$testing "$@"
# CI builds only the suites a run needs (TAMBERLO_BUILD_TARGET); everything by default.
cmake --build "$build_dir" ${TAMBERLO_BUILD_TARGET:+--target "$TAMBERLO_BUILD_TARGET"}
