#!/usr/bin/env bash
# The standalone application's CPU use while its editor is open and nothing
# moves: started on a virtual display with no audio device and fresh
# settings, left alone for 5 s, then its CPU time (user + system, all
# threads) read from /proc over 10 s. Prints one line per run.
# Usage: scripts/idle_cpu.sh [application] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

app="${1:-build/src/plugin/OrvikQ_artefacts/Release/Standalone/Orvik Q}"
runs="${2:-5}"
[ -x "$app" ] || { echo "no application at $app (build it with scripts/run.sh or cmake)"; exit 1; }
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

for run in $(seq 1 "$runs"); do
    home=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" 2>"$home/xvfb.log" &
    xvfb=$!
    while [ ! -s "$home/display" ]; do sleep 0.1; done
    DISPLAY=":$(cat "$home/display")" HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" >"$home/app.log" 2>&1 &
    pid=$!
    sleep 5
    before=$(cpu_ticks "$pid")
    sleep 10
    after=$(cpu_ticks "$pid")
    awk -v run="$run" -v t=$((after - before)) -v hz="$ticks" \
        'BEGIN { printf "run %d: %.2f s of CPU in 10 s (%.1f %% of a core)\n", run, t / hz, 10 * t / hz }'
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$home"
done
