#!/usr/bin/env bash
# Sets up and builds, then runs the whole test suite through ctest.
#   scripts/test.sh                      the suite in build/
#   scripts/test.sh --sanitize address,undefined   the suite built with those sanitizers
#   scripts/test.sh --sanitize thread --target threaded_suites --labels threads
#   --labels/--skip-labels REGEX  only (or all but) the suites with these ctest labels
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
purpose=test
cmake_args=()
ctest_args=()
while (($#)); do
  case $1 in
    --sanitize)
      san=${2:?which sanitizers}
      build_dir="build-${san//,/-}"
      cmake_args=(-DTAMBERLO_SANITIZE="${san//,/;}" -DCMAKE_BUILD_TYPE=Sanitize)
      # The sanitizer trees are built with clang: it builds them in about two thirds of gcc's time,
      # and the address tree also builds the fuzzer (scripts/fuzz.sh runs it). The plain tree keeps
      # the system's compiler, the one the program is shipped with.
      # (Named only when the tree is new: CMake takes a compiler named again as a change, and
      # starts the tree's cache afresh.)
      [[ -f $build_dir/CMakeCache.txt ]] ||
        cmake_args+=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
      [[ $san == *address* ]] && cmake_args+=(-DTAMBERLO_FUZZ=ON)
      purpose=ci
      shift 2 ;;
    # Only the tests with these labels (kit, jobs, faults, gui, packaging, layers, threads, slow;
    # cmake/TestLabels.cmake says what each means; a regular expression).
    --labels) ctest_args+=(-L "${2:?which labels}"); shift 2 ;;
    --skip-labels) ctest_args+=(-LE "${2:?which labels}"); shift 2 ;;
    # Build only this target (threaded_suites: the suites that run threads).
    --target) export TAMBERLO_BUILD_TARGET=${2:?which target}; shift 2 ;;
    *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

# The suite runs the tools that setup.sh installs, Debian's, even where another python3 comes
# first on PATH: a version manager's python3 (a pyenv shim) starts some forty shell processes a
# call, half a second, and the suite calls python3 hundreds of times.
export PATH=/usr/bin:/bin:$PATH
scripts/setup.sh --for "$purpose" "$build_dir" "${cmake_args[@]}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Qt and glibc synchronise in code TSan cannot see; tests/tsan.supp says what is left out and why.
# Its entries match the stack of the earlier access, so TSan keeps the longest history it can to
# restore that stack.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:history_size=7:suppressions=$PWD/tests/tsan.supp}
# Leaks inside the toolkit's and the system libraries' own start-up are not ours to fix.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" --timeout 600 "${ctest_args[@]}"
