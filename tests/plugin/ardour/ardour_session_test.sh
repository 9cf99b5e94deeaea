#!/bin/bash
# A project reopened in Ardour must sound as it was saved. Ardour (headless,
# through its Lua session tool, on JACK's dummy driver) inserts the plug-in,
# loads the factory preset "Gated 80s", sets Decay to 0.8 and Mix to 0.25,
# rolls, saves and quits; a second run reopens the session, rolls and saves
# again. The plug-in's own state in that session must still hold the edits.
# Usage: ardour_session_test.sh <VST3 bundle>
set -u

bundle="${1:?usage: ardour_session_test.sh <VST3 bundle>}"
here=$(cd "$(dirname "$0")" && pwd)
scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n 1)
for tool in ardour7-lua jackd Xvfb base64; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing (scripts/deps.sh installs it)"
        exit 1
    fi
done
if [ -z "$scanner" ] || [ ! -d "$bundle" ]; then
    echo "no VST3 scanner of Ardour's, or no bundle at $bundle"
    exit 1
fi

work=$(mktemp -d)
xvfb=""
jack=""
cleanup() {
    [ -n "$jack" ] && kill "$jack" 2>/dev/null && wait "$jack" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A private home (Ardour's settings and plug-in index), display and JACK server.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export JACK_DEFAULT_SERVER="oqtest$$"
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour trusts its index of a plug-in only when the index is newer than the
# module, to the second.
find "$HOME/.vst3" -exec touch -d '-1 minute' {} +

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
jack=$!
. "$here/../private_display.sh"
if ! start_private_display "$work/xvfb.log"; then
    echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
for _ in $(seq 100); do
    jack_lsp -s "$JACK_DEFAULT_SERVER" >/dev/null 2>&1 && break
    sleep 0.1
done

# Ardour loads only plug-ins that its scanner has indexed.
if ! LD_LIBRARY_PATH="$(dirname "$scanner")" "$scanner" -f -q "$HOME/.vst3/$(basename "$bundle")"; then
    echo "Ardour's scanner rejected the bundle"; exit 1
fi

# Ardour 7.3's headless tool itself crashes now and then (in its transport
# master set-up and its tempo map, never in a plug-in frame): a run that dies
# of a signal is run again, at most twice.
run() {
    local mode="$1" attempt status
    for attempt in 1 2 3; do
        timeout 120 ardour7-lua "$here/session.lua" "$mode" "$work/session" >"$work/$mode.log" 2>&1
        status=$?
        [ "$status" -lt 128 ] || [ "$status" -eq 124 ] && break
        echo "Ardour died of signal $((status - 128)) in its $mode run (attempt $attempt)"
        [ "$mode" = create ] && rm -rf "$work/session"
    done
    if [ "$status" -ne 0 ]; then
        echo "Ardour's $mode run failed (status $status):"
        tail -n 20 "$work/$mode.log"
        exit 1
    fi
    grep '^value ' "$work/$mode.log"
}

values=$(run create) || { echo "$values"; exit 1; }
values+=$'\n'$(run reopen) || { echo "$values"; exit 1; }
echo "$values"

# The plug-in's own stored state, as the reopened and saved session holds it.
chunk=$(sed -n 's:.*<chunk>\([^<]*\)</chunk>.*:\1:p' "$work/session/oq.ardour" | base64 -d 2>/dev/null | tr -d '\0' | grep -a -o '<PARAMS[^>]*>\|<PARAM id="\(decay\|mix\)" value="[^"]*"')
echo "$chunk"

failed=0
expect() {
    if ! grep -q -x -F "$2" <<<"$1"; then
        echo "expected: $2"
        failed=1
    fi
}
expect "$values" "value preset decay 0.450000 mix 0.400000"
expect "$values" "value edited decay 0.800000 mix 0.250000"
expect "$values" "value reopened decay 0.800000 mix 0.250000"
expect "$chunk" '<PARAMS program="77">'
expect "$chunk" '<PARAM id="decay" value="0.800000011920929"'
expect "$chunk" '<PARAM id="mix" value="0.25"'
exit "$failed"
