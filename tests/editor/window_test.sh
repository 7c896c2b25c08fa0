#!/bin/bash
# The plug-in's real window under an X server: clicks with the X pointer, checks by screenshots.
#
# Usage (from CTest): xvfb-run -a -s "-screen 0 640x480x24" window_test.sh <EditorWindowHost> <Velantor.vst3>
# Needs xdotool and ImageMagick (import, convert). The host places the editor at the screen's top
# left corner, so editor coordinates are screen coordinates.
set -euo pipefail

host=$1
plugin=$2
work=$(mktemp -d)
host_pid=

cleanup() {
    if [[ -n "$host_pid" ]] && kill -0 "$host_pid" 2>/dev/null; then
        kill "$host_pid"
        wait "$host_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- host output" >&2
    cat "$work/host.out" "$work/host.err" >&2 || true
    exit 1
}

screenshot() {
    import -window root "$work/shot.png"
}

# Mean colour of the picture below the logo and above the label, as "red green blue".
picture_mean() {
    convert "$work/shot.png" -crop 300x240+0+50 +repage -resize '1x1!' \
        -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}

# The on loop is turquoise (green well above red); the off loop violet-grey (green about red).
shown_loop() {
    screenshot
    read -r red green _ <<< "$(picture_mean)"
    if (( green > red + 40 )); then echo on
    elif (( green < red + 20 )); then echo off
    else echo unclear; fi
}

# Pixels of the overlay panel's colour within the overlay's rectangle (40, 110, 220, 180).
panel_pixels() {
    screenshot
    convert "$work/shot.png" -crop 220x180+40+110 +repage -fuzz 1% \
        -fill black +opaque '#6874F6' -fill white -opaque '#6874F6' -colorspace gray \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Waits for a command's output to equal the expected text. The limit (two minutes or more) only
# ends the wait for a window that never shows it, however busy the machine.
wait_for() {
    local expected=$1; shift
    local actual=
    for _ in $(seq 600); do
        actual=$("$@" || true)
        [[ "$actual" == "$expected" ]] && return 0
        sleep 0.2
    done
    fail "$* gave '$actual', expected '$expected'"
}

last_enabled() {
    grep '^enabled ' "$work/host.out" | tail -n 1 | cut -d' ' -f2
}

overlay_state() {
    if (( $(panel_pixels) > 15000 )); then echo open; else echo closed; fi
}

click() {
    xdotool mousemove "$1" "$2" click 1
}

# The host's own lifetime only ends a host left behind; the script ends it when done.
"$host" "$plugin" 900 > "$work/host.out" 2> "$work/host.err" &
host_pid=$!

wait_for yes bash -c "grep -q '^window 0 0 300 400$' '$work/host.out' && echo yes"
wait_for 1 last_enabled
wait_for on shown_loop
wait_for closed overlay_state

click 150 200
wait_for 0 last_enabled
wait_for off shown_loop

click 150 200
wait_for 1 last_enabled
wait_for on shown_loop

click 275 25
wait_for open overlay_state

# With the overlay open a click on the picture changes nothing. The window handles clicks in
# their order, so once the overlay has closed on the next click, the one before it was handled.
changes_before=$(grep -c '^enabled ' "$work/host.out")
click 20 380
wait_for open overlay_state

click 275 25
wait_for closed overlay_state
[[ $(grep -c '^enabled ' "$work/host.out") == "$changes_before" ]] || fail "a click beside the open overlay changed enabled"
wait_for on shown_loop

kill -0 "$host_pid" 2>/dev/null || fail "the host ended early"
echo "window test passed"
