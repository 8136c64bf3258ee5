#!/usr/bin/env bash
# Builds the archive-reading fuzzer (clang, libFuzzer, address and undefined sanitizers) in
# build-fuzz/ and runs it for SECONDS (default 60) on a corpus seeded with real archives.
#   scripts/fuzz.sh [SECONDS]
# A finding stops the run with a non-zero status and leaves its input under build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake -S fuzz -B build-fuzz -G Ninja >/dev/null
cmake --build build-fuzz

corpus=build-fuzz/corpus
seeds=build-fuzz/seeds
rm -rf "$seeds"
fuzz/make_seeds.sh "$seeds" >/dev/null
mkdir -p "$corpus" build-fuzz/findings

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# New inputs go to the first folder; the seeds are read only. -timeout catches a hang on one
# input, -rss_limit_mb a runaway allocation.
build-fuzz/zip_read_fuzzer "$corpus" "$seeds" fuzz/regressions \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix=build-fuzz/findings/ -print_final_stats=1
