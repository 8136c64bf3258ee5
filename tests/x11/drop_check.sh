#!/bin/sh
# Drags a file from a real drag source (drag_source, a second process) onto the real program's
# window on an X server with a window manager, and prints what the source was answered.
#   drop_check.sh TAMBERLO DRAG_SOURCE FILE   (inside xvfb-run; needs xdotool and openbox)
set -eu
tamberlo=$1 source=$2 file=$3
export QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 &
wm=$!
# The program's window is mapped once the window manager holds the screen (it announces its
# desktops then), so that it is managed from its first frame.
for _ in $(seq 200); do
    xdotool get_num_desktops >/dev/null 2>&1 && break
    sleep 0.1
done
"$tamberlo" >/dev/null 2>&1 &
app=$!
out=$(mktemp)
answers=$(mktemp)
"$source" "$file" >"$out" 2>"$answers" &
src=$!
trap 'kill "$src" "$app" "$wm" 2>/dev/null || true; rm -f "$out" "$answers"' EXIT
# Every wait is bounded, all together within the test's time limit: a window that never shows or
# a drag that never ends is a failure with a name, not a test that hangs until ctest kills it.
target=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tamberlo$' | head -n1)
from=$(timeout 30 xdotool search --sync --onlyvisible --name '^drag source$' | head -n1)
[ -n "$target" ] && [ -n "$from" ] || { echo "no window"; exit 0; }
xdotool windowmove --sync "$from" 0 0
xdotool windowmove --sync "$target" 300 50
# A press starts the drag; the pointer then crosses into the window in steps, as a hand moves,
# so that both sides see the drag enter and move before the release drops it. The button is let
# go only once the source has heard the window's answer (or after 30 s without one): a release
# that comes before it is a drop nobody accepted, and a target slowed by load or by the
# sanitizers answers its first position late (its first drag reads the file's type).
xdotool mousemove --window "$from" 80 80 mousedown 1 sleep 0.3
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$from" $((80 + step * 40)) 80 sleep 0.05
done
xdotool mousemove --window "$target" 200 20 sleep 0.2 mousemove --window "$target" 210 24
for _ in $(seq 300); do
    grep -qxE 'copy|move|link' "$answers" && break
    sleep 0.1
done
xdotool mouseup 1
for _ in $(seq 300); do
    kill -0 "$src" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$src" 2>/dev/null; then
    echo "no answer"
else
    cat "$out"
fi
