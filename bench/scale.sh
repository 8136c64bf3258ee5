#!/usr/bin/env bash
# How time and memory grow with the number of entries: 100,000 and 1,000,000 small files, zipped
# and unzipped by tamberlo-job and by the peers, in the same run.
#
#   bench/scale.sh [BUILD_DIR]            (default: build-perf beside this script's parent)
#
# Environment: BENCH_DATA (scratch folder, default /tmp/tamberlo-scale; needs about 20 GB and
# 3.5 million inodes), REPEAT (runs per measurement, default 3; the median time and the largest
# peak are reported), COUNTS (default "100000 1000000"), TOOLS (default "tamberlo infozip 7zz
# bsdtar tar"; fewer tools leave fewer million-file trees to remove between runs; the ratios are
# against Info-ZIP, so keep it; "none" for none), SHAPES (default "plain junk order names crypto
# wrap"; "none" for none).
#
# Each corpus is N files of 0 to 2 KiB of text (a fixed seed) in folders of 1,000. The archives
# unzipped are Info-ZIP's of the same folder. Runs of the tools are alternated, so a slow spell
# of the machine falls on all of them. Peak resident memory and wall time come from
# /usr/bin/time. Not part of the test suite: it takes tens of minutes, more where removing a tree
# of a million files is slow (on a busy virtual disk here, up to half an hour), which happens
# between the timed runs. Each run's result goes to stderr as it ends.
#
# SHAPES are archives of the same entries whose directory a reader may be tempted to read whole
# rather than a window at a time, each unzipped by tamberlo-job alone, alternated with the tools,
# for its peak memory (and time):
#   plain   Info-ZIP's archive itself, the run "unzip N tamberlo" (measured when either asks)
#   junk    one byte before it, the offsets not shifted (scale_shapes.py junk)
#   order   its central records shuffled, a fixed seed, offsets and end records as they were
#   names   N stored entries of a few bytes whose names are 200 bytes of CP866 Cyrillic and
#           ASCII, without the UTF-8 flag, made by MS-DOS (scale_shapes.py names)
#   crypto  Info-ZIP's archive with 8 small ZipCrypto entries added at its end by `zip -P`,
#           unzipped with the password from a file
#   wrap    its end record alone, counting the entries modulo 65,536, no Zip64 end records
# Each is built once into BENCH_DATA beside the corpus. The last run of each shape is checked:
# the tree against the corpus (`diff -r`), the names shape by its count of files.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-perf}" && pwd)
job=$build/tamberlo-job
data=${BENCH_DATA:-/tmp/tamberlo-scale}
repeat=${REPEAT:-3}
counts=${COUNTS:-"100000 1000000"}
tools=" ${TOOLS:-tamberlo infozip 7zz bsdtar tar} "
has() { [[ $tools == *" $1 "* ]]; }
shapes=" ${SHAPES:-plain junk order names crypto wrap} "
shape() { [[ $shapes == *" $1 "* ]]; }

[ -x "$job" ] || { echo "no $job: build first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing: apt-get install time" >&2; exit 2; }
for tool in zip unzip 7zz bsdtar tar; do
    command -v $tool >/dev/null || { echo "$tool missing" >&2; exit 2; }
done
mkdir -p "$data"
cd "$data"

corpus() {
    local n=$1
    [ -f "files$n.done" ] && return
    rm -rf "files$n"
    python3 - "$n" <<'PY'
import os, random, sys
n = int(sys.argv[1])
rng = random.Random(1)
words = ["".join(rng.choice("etaoinshrdlucmfwypvbgkjqxz") for _ in range(rng.randrange(2, 10)))
         for _ in range(5000)]
root = f"files{n}"
for i in range(n):
    if i % 1000 == 0:
        folder = f"{root}/d{i // 1000:04}"
        os.makedirs(folder)
    size = rng.randrange(0, 2048)
    text = " ".join(rng.choice(words) for _ in range(size // 5 + 1))[:size]
    with open(f"{folder}/f{i % 1000:03}.txt", "w") as f:
        f.write(text)
PY
    (cd "files$n" && zip -q -r "../infozip$n.zip" .)
    tar -cf "plain$n.tar" -C "files$n" .
    touch "files$n.done"
}

# The eight files the crypto shape adds, and the password they are encrypted with. zip takes a
# password from the command line or a terminal only; it is a fixture's, read by the job from a
# file.
locked() {
    [ -f locked.done ] && return
    rm -rf locked
    mkdir locked
    for k in 1 2 3 4 5 6 7 8; do
        python3 -c "import sys; sys.stdout.write(f'locked entry {sys.argv[1]}\n' * 40)" $k \
            > locked/k$k.txt
    done
    touch -d '2024-01-01 12:00:00' locked/*
    printf 'scale-bench-password\n' > password
    touch locked.done
}

# Builds shape S of N entries as S$N.zip, once.
build_shape() {
    local s=$1 n=$2
    case $s in
        plain) return ;;
        junk | order | wrap) [ -f "$s$n.zip" ] || python3 "$here/scale_shapes.py" "$s" "infozip$n.zip" "$s$n.zip" ;;
        names) [ -f "$s$n.zip" ] || python3 "$here/scale_shapes.py" names "$n" "$s$n.zip" ;;
        crypto)
            [ -f "$s$n.zip" ] && return
            locked
            rm -f "$s$n.tmp.zip"
            cp "infozip$n.zip" "$s$n.tmp.zip"
            zip -q -P "$(head -1 password)" "$s$n.tmp.zip" locked/k*.txt
            mv "$s$n.tmp.zip" "$s$n.zip"
            ;;
        *) echo "unknown shape $s" >&2; exit 2 ;;
    esac
}

# Checks the tree the last run of shape S of N entries left in s/a.
check_shape() {
    local s=$1 n=$2 src=$data/files$2
    case $s in
        junk | order | wrap)
            diff -r "$src" s/a > /dev/null || { echo "shape $s $n: the tree differs from the corpus" >&2; exit 1; } ;;
        crypto)
            { diff -r -x locked "$src" s/a && diff -r locked s/a/locked; } > /dev/null ||
                { echo "shape $s $n: the tree differs from the corpus and the locked files" >&2; exit 1; } ;;
        names)
            local files
            files=$(find s/a -type f | wc -l)
            [ "$files" -eq "$n" ] || { echo "shape names $n: $files files, not $n" >&2; exit 1; }
            # Which charset the names came out in is the kit's choice; noted, not required.
            [ -n "$(find s/a -maxdepth 1 -name 'Архив*' -print -quit)" ] &&
                echo "shape names $n: $files files, the names read as CP866" >&2 ||
                echo "shape names $n: $files files, the names not read as CP866" >&2 ;;
    esac
}

declare -A times peaks failed
# run KEY SETUP COMMAND...: SETUP untimed, then COMMAND under /usr/bin/time; collects the time
# and the peak of each run under KEY. A shape the job refuses is noted with its message (the
# peak is still what reading it took); any other failure ends the script.
run() {
    local key=$1 setup=$2; shift 2
    eval "$setup"
    # The last run's removed tree is written back before the clock starts, not during the next
    # tool's run.
    sync
    if ! /usr/bin/time -f '%e %M' -o time.out "$@" > run.out 2>&1; then
        [[ $key == shape* ]] || { echo "$key failed:"; cat run.out; exit 1; }
        failed[$key]=$(grep -v '^[[:space:]]*$' run.out | tail -1)
    fi
    read -r t m < <(tail -1 time.out)
    # Each run as it ends, so that a run cut short still leaves what it measured.
    echo "$(date +%T) $key: $t s, $((m / 1024)) MiB${failed[$key]:+, refused: ${failed[$key]}}" >&2
    times[$key]="${times[$key]:-} $t"
    [ "$m" -gt "${peaks[$key]:-0}" ] && peaks[$key]=$m
    return 0
}
median() { printf '%s\n' $1 | sort -g | sed -n "$(((repeat + 1) / 2))p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

for n in $counts; do
    corpus "$n"
    src=$data/files$n
    for s in $shapes; do
        [ "$s" = none ] || build_shape "$s" "$n"
    done
    for ((r = 0; r < repeat; r++)); do
        has tamberlo && run "zip $n tamberlo" "rm -f files$n.zip" "$job" zip "$src"
        has infozip && run "zip $n zip" "rm -f z.zip" sh -c "cd '$src' && zip -q -r '$data/z.zip' ."
        has 7zz && run "zip $n 7zz" "rm -f z.zip" 7zz a -tzip -mx=1 -bd -bso0 z.zip "$src/."
        { has tamberlo || shape plain; } &&
            run "unzip $n tamberlo" "rm -rf u && mkdir u && cp infozip$n.zip u/a.zip" "$job" unzip "$data/u/a.zip"
        has infozip && run "unzip $n unzip" "rm -rf x" unzip -q "infozip$n.zip" -d x
        has 7zz && run "unzip $n 7zz" "rm -rf x" 7zz x -bd -bso0 -ox "infozip$n.zip"
        has bsdtar && run "unzip $n bsdtar" "rm -rf x && mkdir x" bsdtar -xf "infozip$n.zip" -C x
        has tar && run "unzip $n tar" "rm -rf x && mkdir x" tar -xf "plain$n.tar" -C x
        # Into a folder of their own: the plain run's tree is checked after the last round.
        for s in $shapes; do
            case $s in plain | none) continue ;; esac
            pass=()
            [ "$s" = crypto ] && pass=(--password-file "$data/password")
            run "shape $n $s" "rm -rf s && mkdir s && cp $s$n.zip s/a.zip" "$job" unzip "$data/s/a.zip" "${pass[@]}"
            [ $((r + 1)) -lt "$repeat" ] || [ -n "${failed[shape $n $s]:-}" ] || check_shape "$s" "$n"
        done
    done
    if has tamberlo || shape plain; then
        diff -r "$src" u/a > /dev/null || { echo "unzip $n: the tree differs from the corpus" >&2; exit 1; }
    fi
    rm -rf u x s z.zip
done

echo "cores: $(nproc); runs per measurement: $repeat (median time, largest peak)"
echo
echo "| case | time s | peak MiB | time / Info-ZIP |"
echo "|---|---|---|---|"
for n in $counts; do
    for dir in zip unzip; do
        base=$(median "${times[$dir $n zip]:-}")
        [ "$dir" = unzip ] && base=$(median "${times[unzip $n unzip]:-}")
        for tool in tamberlo zip unzip 7zz bsdtar tar; do
            key="$dir $n $tool"
            [ -n "${times[$key]:-}" ] || continue
            t=$(median "${times[$key]}")
            printf '| %s | %s | %d | %s |\n' "$key" "$t" $((peaks[$key] / 1024)) "$(ratio "$t" "$base")"
        done
    done
done
set -- $counts
if [ $# -ge 2 ]; then
    # Growth from the first count to the second, for every tool measured at both.
    for dir in zip unzip; do
        for tool in tamberlo zip unzip 7zz bsdtar tar; do
            [ -n "${times[$dir $1 $tool]:-}" ] && [ -n "${times[$dir $2 $tool]:-}" ] || continue
            a=$(median "${times[$dir $1 $tool]}")
            b=$(median "${times[$dir $2 $tool]}")
            echo "$dir $tool: time $2/$1 entries $(ratio "$b" "$a")x," \
                "peak $(ratio "${peaks[$dir $2 $tool]}" "${peaks[$dir $1 $tool]}")x"
        done
    done
fi
# The shapes beside the plain archive: the peak is what they are measured for.
if [[ $shapes != " none " ]]; then
    echo
    echo "| shape | entries | time s | peak MiB | peak / plain | tree |"
    echo "|---|---|---|---|---|---|"
    for n in $counts; do
        plain=${peaks[unzip $n tamberlo]:-0}
        [ -n "${times[unzip $n tamberlo]:-}" ] &&
            printf '| plain | %s | %s | %d | 1.00 | checked |\n' "$n" "$(median "${times[unzip $n tamberlo]}")" $((plain / 1024))
        for s in $shapes; do
            key="shape $n $s"
            [ -n "${times[$key]:-}" ] || continue
            printf '| %s | %s | %s | %d | %s | %s |\n' "$s" "$n" "$(median "${times[$key]}")" \
                $((peaks[$key] / 1024)) "$(ratio "${peaks[$key]}" "$plain")" \
                "${failed[$key]:+refused: }${failed[$key]:-checked}"
        done
    done
    set -- $counts
    if [ $# -ge 2 ]; then
        for s in $shapes; do
            [ -n "${times[shape $1 $s]:-}" ] && [ -n "${times[shape $2 $s]:-}" ] || continue
            echo "shape $s: time $2/$1 entries $(ratio "$(median "${times[shape $2 $s]}")" "$(median "${times[shape $1 $s]}")")x," \
                "peak $(ratio "${peaks[shape $2 $s]}" "${peaks[shape $1 $s]}")x"
        done
    fi
fi
