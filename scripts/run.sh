#!/usr/bin/env bash
# Installs what building and running needs, builds, then starts Tamberlo; an archive path may
# follow and is unzipped at once (or --zip PATH, zipped at once).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --for run build >&2
exec build/tamberlo "$@"
