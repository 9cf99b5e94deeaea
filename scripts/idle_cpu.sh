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
    # xvfb-run picks a free display from :99 up and stops its server when
    # the application has quit.
    HOME="$home" XDG_CONFIG_HOME="$home/.config" xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        sh -c '"$1" >"$2/app.log" 2>&1 & echo $! >"$2/pid"; wait' sh "$app" "$home" &
    runner=$!
    while [ ! -s "$home/pid" ]; do sleep 0.1; done
    pid=$(cat "$home/pid")
    sleep 5
    before=$(cpu_ticks "$pid")
    sleep 10
    after=$(cpu_ticks "$pid")
    awk -v run="$run" -v t=$((after - before)) -v hz="$ticks" \
        'BEGIN { printf "run %d: %.2f s of CPU in 10 s (%.1f %% of a core)\n", run, t / hz, 10 * t / hz }'
    kill -TERM "$pid"
    wait "$runner" 2>/dev/null || true
    rm -rf "$home"
done
