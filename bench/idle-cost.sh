#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What Dorvo costs while he waits in the tray: how often he wakes up (voluntary and involuntary context
# switches of all his threads) over SECONDS (default 60), beside a minimal Qt 6 tray program
# (bench/tray/MinimalTray.cpp) running in the same rig at the same time. Two cases:
#   1. no shift (the settings Dorvo starts with, nothing armed);
#   2. a roster armed but not started (an enabled roster for another day; the session armed by a click in
#      the panel, as a user does).
# All the while another X client types and moves the pointer (xdotool, twice a second), so input that
# Dorvo need not watch shows up as wake-ups if he watches it anyway. Also prints CPU time and peak memory.
#   bench/idle-cost.sh [SECONDS] [BUILD_DIR]     (BUILD_DIR: the release build, default build/release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/idle-support.sh
source "$root/bench/idle-support.sh"
start_idle_bench idle-cost "$@"
export QT_QPA_PLATFORM=xcb
# shellcheck source=scripts/test-services.sh
source "$root/scripts/test-services.sh"
# shellcheck source=scripts/panel-button.sh
source "$root/scripts/panel-button.sh"
start_test_services "$work"
start_tray_host_and_logind

# Settings as Dorvo stores them: "Quiet keep awake" (an armed click must not move the pointer) and one
# enabled roster on the day after tomorrow, so it is armed but does not start.
weekday=$(( ($(date +%u) + 2) % 7 + 1 )) # 1 = Sunday ... 7 = Saturday
roster='{"id":"6F1C2B9A-3D4E-4F50-8A6B-7C8D9E0F1A2B","enabled":true,"days":['$weekday'],"start":540,"end":1020,"lunch":false,"lunchStart":720,"lunchEnd":780}'
preferences='{"mode":"Quiet keep awake","displayAwake":false,"idleSeconds":10,"pattern":"Horizontal","screen":"Cursor'"'"'s screen","customRegion":false,"regionX":0,"regionY":0,"regionWidth":600,"regionHeight":400,"acOnly":false,"batteryCutoff":15,"respectLowPower":true,"hotkey":"None","notify":false,"displayTrigger":false,"volumeTrigger":"","endWithApp":"","rules":[],"rosters":['"$roster"']}'
printf '{"dorvo.preferences.v5":{"type":"data","value":"%s"},"startupTipDismissed":{"type":"bool","value":true}}\n' \
    "$(printf '%s' "$preferences" | base64 -w0)" >"$XDG_CONFIG_HOME/dorvo/defaults.json"
chmod 600 "$XDG_CONFIG_HOME/dorvo/defaults.json"

# Someone at work in another X client: a key and a pointer move every half second.
(
    while :; do
        xdotool key a mousemove_relative 3 0 >/dev/null 2>&1 || true
        sleep 0.5
        xdotool key b mousemove_relative -- -3 0 >/dev/null 2>&1 || true
        sleep 0.5
    done
) &
pids+=($!)

/usr/bin/time -v -o "$work/dorvo-time.txt" "$dorvo" >"$work/dorvo.log" 2>&1 &
dorvo_time=$!
pids+=($dorvo_time)
"$tray" >"$work/tray-program.log" 2>&1 &
tray_pid=$!
pids+=($tray_pid)
dorvo_pid() { pgrep -P "$dorvo_time" -x dorvo; }
wait_for "Dorvo" eval 'dorvo_pid >/dev/null'
dorvo=$(dorvo_pid)
wait_for "both tray items" has_tray_items
sleep 8 # start-up settles: its last one-off job, giving back the pages the start touched, runs 5 s after launch

echo "Wake-ups over $seconds s while another X client types and moves the pointer:"
measure_wakeups "1. no shift"

# Arm the session with a click, as a user does: the tray host opens the panel, "Activate Dorvo" (the amber
# button) starts a shift, and a second click on it ends the shift; the session stays armed.
dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.dorvo.Test.ActivateItem int32:1700 int32:20 >/dev/null
panel_window() { xdotool search --onlyvisible --class dorvo 2>/dev/null | while read -r id; do
    geometry=$(xdotool getwindowgeometry "$id")
    [[ "$geometry" == *"Geometry: 400x660"* ]] && echo "$id"; done | head -n 1; }
has_panel() { [[ -n "$(panel_window)" ]]; }
wait_for "the panel" has_panel
eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"
# A window is visible once it is mapped, which on a busy machine can be well before its first paint: shoot it
# again until the button is there.
painted() {
    import -window root -crop "400x660+${X}+${Y}" +repage "$work/panel.png" &&
        button_y=$(amber_button_y "$work/panel.png") && [[ -n "$button_y" ]]
}
wait_for "the amber button in the panel" painted
xdotool mousemove $((X + 200)) $((Y + button_y)) click 1
sleep 2
xdotool mousemove $((X + 200)) $((Y + button_y)) click 1
sleep 1
xdotool key Escape # the popover closes
sleep 3
measure_wakeups "2. a roster armed but not started"

kill "$tray_pid" 2>/dev/null || true
kill -TERM "$dorvo" 2>/dev/null || true
wait "$dorvo_time" 2>/dev/null || true
echo "Dorvo over the whole run (start-up included):"
grep -E "User time|System time|Maximum resident set size" "$work/dorvo-time.txt" | sed 's/^\s*/  /'
