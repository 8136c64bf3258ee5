#!/usr/bin/env bash
# Zips the corpora of bench/compare.sh in rounds, each round running every tool once in turn, so
# that ours and the peers meet the same load within the same minute.
#
#   bench/zip_rounds.sh JOB [JOB...]      (each JOB a tamberlo-job binary, e.g. before and after)
#
# Environment: BENCH_DATA (the corpora compare.sh built), ROUNDS (default 3), CASES ("mixed big",
# the default, or one of them), PEERS ("zip 7zz", the default, or fewer).
# One line per run: case, tool, wall, user and system seconds, peak resident KiB, archive bytes,
# and the 1-minute load average as the run began.
set -euo pipefail

data=${BENCH_DATA:-/tmp/tamberlo-bench}
rounds=${ROUNDS:-3}
cases=${CASES:-mixed big}
peers=${PEERS:-zip 7zz}
[ $# -ge 1 ] || { echo "usage: $0 JOB [JOB...]" >&2; exit 2; }
jobs=()
for j in "$@"; do jobs+=("$(cd "$(dirname "$j")" && pwd)/$(basename "$j")"); done
cd "$data"
[ -f mixed.done ] && [ -f big.done ] || { echo "no corpora in $data: run bench/compare.sh first" >&2; exit 2; }

# run CASE TOOL ARCHIVE COMMAND...
run() {
    local what=$1 tool=$2 archive=$3; shift 3
    rm -f "$archive"
    local load
    load=$(cut -d' ' -f1 /proc/loadavg)
    /usr/bin/time -f '%e %U %S %M' -o rounds.time "$@" > rounds.out 2>&1 || { cat rounds.out; exit 1; }
    printf '%-5s %-28s %6s %6s %6s %7s %11s  load %s\n' "$what" "$tool" $(tail -1 rounds.time) \
        "$(stat -c %s "$archive")" "$load"
}

printf '%-5s %-28s %6s %6s %6s %7s %11s\n' case tool wall user sys peakKiB bytes
for ((r = 1; r <= rounds; r++)); do
    for c in $cases; do
        if [ "$c" = mixed ]; then src=mixed; out=mixed.zip; else src=one/big.bin; out=one/big.zip; fi
        for j in "${jobs[@]}"; do run "$c" "$j" "$out" "$j" zip "$data/$src"; done
        for p in $peers; do
            if [ "$p" = zip ]; then
                if [ "$c" = mixed ]; then run "$c" zip rounds-zip.zip zip -q -r rounds-zip.zip mixed
                else run "$c" zip rounds-zip.zip zip -q -j rounds-zip.zip one/big.bin; fi
            else
                run "$c" 7zz rounds-7zz.zip 7zz a -tzip -mx=1 -bd -bso0 rounds-7zz.zip "./$src"
            fi
        done
    done
done
