#!/bin/sh
# Starts the standalone application on a virtual display, with no audio
# device and a fresh settings folder, checks that it is still running after
# a few seconds, asks it to quit with SIGTERM and checks that it exits
# cleanly (status 0) within a few seconds.
# Usage: standalone_smoke.sh <path to the application>
set -u

app="${1:?usage: standalone_smoke.sh <application>}"
if [ ! -x "$app" ]; then
    echo "no application at $app"
    exit 1
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is missing (Debian package xvfb)"
    exit 1
fi

home=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

. "$(dirname "$0")/private_display.sh"
if ! start_private_display "$home/xvfb.log"; then
    echo "Xvfb did not start"
    cat "$home/xvfb.log"
    exit 1
fi

HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" >"$home/app.log" 2>&1 &
pid=$!

sleep 4
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the application stopped by itself (status $?)"
    pid=""
    cat "$home/app.log"
    exit 2
fi

kill -TERM "$pid"
waited=0
while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the application did not quit within 10 s of SIGTERM"
    exit 3
fi
wait "$pid"
status=$?
pid=""
if [ "$status" -ne 0 ]; then
    echo "the application exited with status $status after SIGTERM"
    cat "$home/app.log"
    exit 4
fi
if [ ! -s "$home/.config/Orvik Q.settings" ]; then
    echo "the application quit without saving its settings"
    exit 5
fi
echo "the application ran, quit cleanly and saved its settings"
