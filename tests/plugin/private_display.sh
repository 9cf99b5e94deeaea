# Sourced by the tests that run a program on a virtual display of their own.
#
# start_private_display LOG: starts Xvfb on a free display, searched from :99
# up as xvfb-run -a does, and sets xvfb (its process) and DISPLAY; returns 1
# when no display starts. Never :0: a JUCE program that finds no DISPLAY opens
# :0, so a test running beside this one would take this server for its own
# and lose its display when this one ends. A number taken between the look and
# the start makes Xvfb give up; the next one is tried then.
start_private_display() {
    _display=99
    while [ "$_display" -lt 199 ]; do
        if [ -e "/tmp/.X$_display-lock" ] || [ -e "/tmp/.X11-unix/X$_display" ]; then
            _display=$((_display + 1))
            continue
        fi
        Xvfb ":$_display" -screen 0 1280x1024x24 -nolisten tcp 2>"$1" &
        xvfb=$!
        _tries=0
        while [ ! -S "/tmp/.X11-unix/X$_display" ] && kill -0 "$xvfb" 2>/dev/null && [ "$_tries" -lt 100 ]; do
            sleep 0.1
            _tries=$((_tries + 1))
        done
        if [ -S "/tmp/.X11-unix/X$_display" ] && kill -0 "$xvfb" 2>/dev/null; then
            DISPLAY=":$_display"
            export DISPLAY
            return 0
        fi
        kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
        xvfb=""
        _display=$((_display + 1))
    done
    return 1
}
