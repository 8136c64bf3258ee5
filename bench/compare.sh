#!/usr/bin/env bash
# Compares tamberlo-job with the peer tools on the same data in the same run.
#
#   bench/compare.sh [BUILD_DIR]            (default: build-perf beside this script's parent)
#
# Environment: BENCH_DATA (scratch folder, default /tmp/tamberlo-bench; needs about 3 GB),
# REPEAT (runs per measurement, default 3; the median is reported), ONLY ("zip", "unzip",
# "many" or empty for all).
#
# The corpora are built from files on this machine, the same way every run:
#   mixed/   every regular file of /usr/include, then the shared libraries of
#            /usr/lib/x86_64-linux-gnu under 8 MB in name order, up to 350 MB in all;
#   big.bin  shared libraries of /usr/lib/x86_64-linux-gnu concatenated in name order, cut at 300 MiB;
#   many/    100,000 small files (0 to 2 KiB of text each, made from a fixed seed) in 100 folders.
# Wall time and peak resident memory come from /usr/bin/time (Debian package "time").
# Not part of the test suite: it takes minutes and its numbers depend on the machine's load.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-perf}" && pwd)
job=$build/tamberlo-job
data=${BENCH_DATA:-/tmp/tamberlo-bench}
repeat=${REPEAT:-3}
only=${ONLY:-}

[ -x "$job" ] || { echo "no $job: build first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing: apt-get install time" >&2; exit 2; }
for tool in zip unzip 7zz bsdtar; do
    command -v $tool >/dev/null || { echo "$tool missing" >&2; exit 2; }
done

mkdir -p "$data"
cd "$data"

# --- corpora --------------------------------------------------------------------------------
if [ ! -f mixed.done ]; then
    rm -rf mixed && mkdir mixed
    (cd /usr && find include -type f -print0 | sort -z | tar --null -cf - -T -) | tar -xf - -C mixed
    budget=$((350 * 1000 * 1000 - $(du -sb mixed | cut -f1)))
    mkdir -p mixed/lib
    find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size -8M -printf '%s %p\n' | sort -k2 |
        while read -r size path; do
            [ "$size" -le "$budget" ] || continue
            cp -p "$path" mixed/lib/
            budget=$((budget - size))
        done
    touch mixed.done
fi
if [ ! -f big.done ]; then
    mkdir -p one
    # head ends the pipe early: the writer's broken pipe is expected, not a failure.
    { find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -print0 | sort -z | xargs -0 cat || true; } |
        head -c $((300 * 1024 * 1024)) > one/big.bin
    touch big.done
fi

if [ ! -f many.done ]; then
    rm -rf many
    python3 - <<'PY'
import os, random
rng = random.Random(1)
# A vocabulary of 5,000 made-up words, so the text compresses about as prose does.
words = ["".join(rng.choice("etaoinshrdlucmfwypvbgkjqxz"[:rng.randrange(8, 26)])
                 for _ in range(rng.randrange(2, 10))) for _ in range(5000)]
for d in range(100):
    folder = f"many/d{d:03}"
    os.makedirs(folder)
    for i in range(1000):
        n = rng.randrange(0, 2048)
        text = []
        size = 0
        while size < n:
            w = rng.choice(words)
            text.append(w)
            size += len(w) + 1
        with open(f"{folder}/f{i:04}.txt", "w") as f:
            f.write(" ".join(text)[:n])
PY
    touch many.done
fi

# --- measuring ------------------------------------------------------------------------------
declare -A secs rss
# measure KEY SETUP COMMAND...: runs SETUP (untimed), then COMMAND under /usr/bin/time, REPEAT
# times; keeps the median wall time and the largest peak RSS.
measure() {
    local key=$1 setup=$2; shift 2
    local times=() peak=0
    for ((r = 0; r < repeat; r++)); do
        eval "$setup"
        /usr/bin/time -f '%e %M' -o time.out "$@" > run.out 2>&1 || { echo "$key failed:"; cat run.out; exit 1; }
        read -r t m < <(tail -1 time.out)
        times+=("$t")
        [ "$m" -gt "$peak" ] && peak=$m
    done
    secs[$key]=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((repeat + 1) / 2))p")
    rss[$key]=$peak
    printf '  %-22s %6.2f s  %5d MiB   (runs: %s)\n' "$key" "${secs[$key]}" $((peak / 1024)) "${times[*]}"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
size() { stat -c %s "$1"; }

echo "corpus mixed: $(find mixed -type f | wc -l) files, $(du -sb mixed | cut -f1) bytes;" \
    "big.bin: $(size one/big.bin) bytes; many: $(find many -type f | wc -l) files;" \
    "cores: $(nproc); runs per measurement: $repeat (median)"

if [ -z "$only" ] || [ "$only" = zip ]; then
    echo "zip the mixed folder"
    measure tamberlo "rm -f mixed.zip" "$job" zip "$data/mixed"
    cp mixed.zip tamberlo-mixed.zip
    measure zip-r "rm -f infozip-mixed.zip" zip -q -r infozip-mixed.zip mixed
    measure 7zz-mx1 "rm -f 7zz-mixed.zip" 7zz a -tzip -mx=1 -bd -bso0 7zz-mixed.zip mixed
    echo "  sizes: tamberlo $(size tamberlo-mixed.zip)  zip $(size infozip-mixed.zip)  7zz $(size 7zz-mixed.zip)"
    echo "  ratios: time/zip $(ratio "${secs[tamberlo]}" "${secs[zip-r]}")  time/7zz $(ratio "${secs[tamberlo]}" "${secs[7zz-mx1]}")" \
        " size/zip $(ratio "$(size tamberlo-mixed.zip)" "$(size infozip-mixed.zip)")"

    echo "zip one 300 MiB file"
    measure tamberlo-1 "rm -f one/big.zip" "$job" zip "$data/one/big.bin"
    cp one/big.zip tamberlo-big.zip
    measure zip-1 "rm -f infozip-big.zip" zip -q -j infozip-big.zip one/big.bin
    measure 7zz-mx1-1 "rm -f 7zz-big.zip" 7zz a -tzip -mx=1 -bd -bso0 7zz-big.zip ./one/big.bin
    echo "  sizes: tamberlo $(size tamberlo-big.zip)  zip $(size infozip-big.zip)  7zz $(size 7zz-big.zip)"
    echo "  ratios: time/zip $(ratio "${secs[tamberlo-1]}" "${secs[zip-1]}")  size/zip $(ratio "$(size tamberlo-big.zip)" "$(size infozip-big.zip)")"
fi

if [ -z "$only" ] || [ "$only" = unzip ]; then
    [ -f infozip-mixed.zip ] || zip -q -r infozip-mixed.zip mixed
    [ -f infozip-big.zip ] || zip -q -j infozip-big.zip one/big.bin
    mkdir -p u
    cp infozip-mixed.zip u/mixed.zip
    cp infozip-big.zip u/big.zip

    echo "unzip the Info-ZIP archive of the mixed folder"
    measure tamberlo-u "rm -rf u/mixed" "$job" unzip "$data/u/mixed.zip"
    diff -r mixed u/mixed/mixed > /dev/null || { echo "  extracted tree differs from the corpus" >&2; exit 1; }
    measure unzip "rm -rf u/x" unzip -q u/mixed.zip -d u/x
    measure 7zz-x "rm -rf u/x" 7zz x -bd -bso0 -ou/x u/mixed.zip
    measure bsdtar "rm -rf u/x && mkdir u/x" bsdtar -xf u/mixed.zip -C u/x
    measure cp-a "rm -rf u/x" cp -a mixed u/x
    echo "  ratios: /unzip $(ratio "${secs[tamberlo-u]}" "${secs[unzip]}")  /7zz $(ratio "${secs[tamberlo-u]}" "${secs[7zz-x]}")" \
        " /bsdtar $(ratio "${secs[tamberlo-u]}" "${secs[bsdtar]}")  /cp-a $(ratio "${secs[tamberlo-u]}" "${secs[cp-a]}")"

    echo "unzip the Info-ZIP archive of the 300 MiB file"
    measure tamberlo-u1 "rm -rf u/big" "$job" unzip "$data/u/big.zip"
    cmp one/big.bin u/big/big.bin || exit 1
    measure unzip-1 "rm -rf u/x" unzip -q u/big.zip -d u/x
    measure 7zz-x-1 "rm -rf u/x" 7zz x -bd -bso0 -ou/x u/big.zip
    echo "  ratios: /unzip $(ratio "${secs[tamberlo-u1]}" "${secs[unzip-1]}")  /7zz $(ratio "${secs[tamberlo-u1]}" "${secs[7zz-x-1]}")"
    rm -rf u/x
fi

if [ -z "$only" ] || [ "$only" = many ]; then
    echo "zip 100,000 small files in 100 folders"
    measure tamberlo-m "rm -f many.zip" "$job" zip "$data/many"
    cp many.zip tamberlo-many.zip
    measure zip-m "rm -f infozip-many.zip" zip -q -r infozip-many.zip many
    echo "  sizes: tamberlo $(size tamberlo-many.zip)  zip $(size infozip-many.zip)"
    echo "  ratios: time/zip $(ratio "${secs[tamberlo-m]}" "${secs[zip-m]}")"

    echo "unzip the Info-ZIP archive of the 100,000 files"
    mkdir -p u
    cp infozip-many.zip u/many.zip
    measure tamberlo-um "rm -rf u/many" "$job" unzip "$data/u/many.zip"
    diff -r many u/many/many > /dev/null || { echo "  extracted tree differs from the corpus" >&2; exit 1; }
    measure unzip-m "rm -rf u/x" unzip -q u/many.zip -d u/x
    measure cp-a-m "rm -rf u/x" cp -a many u/x
    echo "  ratios: /unzip $(ratio "${secs[tamberlo-um]}" "${secs[unzip-m]}")  /cp-a $(ratio "${secs[tamberlo-um]}" "${secs[cp-a-m]}")"
    rm -rf u/x u/many
fi

# --- the goals' table ------------------------------------------------------------------------
# One line per goal that this run measured: the ratio and the largest peak of tamberlo-job.
row() { [ -n "${secs[$2]:-}" ] && [ -n "${secs[$3]:-}" ] && printf '| %s | %s |\n' "$1" "$(ratio "${secs[$2]}" "${secs[$3]}")"; return 0; }
echo
echo "| ratio (tamberlo-job / peer, same run) | value |"
echo "|---|---|"
row "zip mixed / zip -r" tamberlo zip-r
row "zip mixed / 7zz -mx=1" tamberlo 7zz-mx1
[ -f tamberlo-mixed.zip ] && [ -f infozip-mixed.zip ] && printf '| zip mixed, size / zip -r | %s |\n' "$(ratio "$(size tamberlo-mixed.zip)" "$(size infozip-mixed.zip)")"
row "zip big.bin / zip" tamberlo-1 zip-1
[ -f tamberlo-big.zip ] && [ -f infozip-big.zip ] && printf '| zip big.bin, size / zip | %s |\n' "$(ratio "$(size tamberlo-big.zip)" "$(size infozip-big.zip)")"
row "unzip mixed / cp -a" tamberlo-u cp-a
row "unzip mixed / bsdtar" tamberlo-u bsdtar
row "unzip big / unzip" tamberlo-u1 unzip-1
row "zip many / zip -r" tamberlo-m zip-m
row "unzip many / unzip" tamberlo-um unzip-m
peak=0
for k in tamberlo tamberlo-1 tamberlo-u tamberlo-u1 tamberlo-m tamberlo-um; do
    [ -n "${rss[$k]:-}" ] && [ "${rss[$k]}" -gt "$peak" ] && peak=${rss[$k]}
done
echo "| peak resident memory of tamberlo-job | $((peak / 1024)) MiB |"
