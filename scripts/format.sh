#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format (clang-format-14, Debian 12's), or,
# with --check, names the files that are not formatted and fails if there are any.
#   scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [[ ${1:-} == --check ]]; then
  check=true
elif (($#)); then
  echo "usage: scripts/format.sh [--check]" >&2
  exit 2
fi
command -v clang-format-14 >/dev/null ||
  { echo "format.sh: clang-format-14 is missing (scripts/setup.sh --for ci installs it)" >&2; exit 2; }

mapfile -d '' files < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if ! $check; then
  clang-format-14 --style=file -i "${files[@]}"
  exit 0
fi
unformatted=0
for f in "${files[@]}"; do
  if ! clang-format-14 --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (scripts/format.sh formats it)"
    unformatted=$((unformatted + 1))
  fi
done
((unformatted == 0))
