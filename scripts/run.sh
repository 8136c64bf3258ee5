#!/usr/bin/env bash
# Sets up and builds, then starts Tamberlo; an archive path may follow and is unzipped at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build >&2
exec build/tamberlo "$@"
