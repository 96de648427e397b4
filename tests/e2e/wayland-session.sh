#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a Wayland session of its own, against the real compositor, with the tests' tray host
# (tests/peers/status_notifier_watcher.py) and logind on private buses:
#   without-xwayland  sway with `xwayland disable`: Dorvo starts, shows his item, his panel opens from the tray as
#                     a window of its own, a click on "Activate Dorvo" starts a "Wiggle" shift and his nudges land
#                     on a Wayland window.
#   display-2         the same on a sway with two outputs (`create_output`) and "Allowed display 2" chosen: a
#                     Wayland client is not told where the pointer is, so the choice cannot apply; the nudges
#                     still land (the settings' greyed choices and their reason are checked by the UI tests).
#   xwayland-gone-sway, xwayland-gone-kwin
#                     XWayland is killed under a running Dorvo (his X11 parts use it): he says so in one line, goes
#                     on running, and his panel still opens.
#   compositor-gone   sway goes under a running Dorvo: he ends with status 1 and one line.
#   wayland-session.sh CASE DORVO_BINARY POINTER_LOG_WINDOW [SCREENSHOT_FOLDER]
# With a SCREENSHOT_FOLDER, the cases that click the panel leave pictures of it there (docs/screenshots/
# wayland-panel-working.png is one: the panel on the Wayland platform, as a window of its own).
set -euo pipefail
case_name="$1"
dorvo="$2"
log_window="$3"
shots="${4:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

work="$(mktemp -d /tmp/dorvo-wayland-e2e.XXXXXX)"
pids=()
dorvo_pid=""
cleanup() {
    [[ -n "$dorvo_pid" ]] && kill "$dorvo_pid" 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$case_name: $*" >&2
    for log in "$work"/*.log "$work"/*/*.log; do
        [[ -f "$log" ]] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }
    done
    exit 1
}
wait_for() { # wait_for WHAT COMMAND...: up to 30 s
    local what="$1"
    shift
    for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
    fail "timed out waiting for $what"
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/dorvo" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR" "$work"
unset DORVO_RESOURCES_DIR QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY SWAYSOCK
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
# Whole stacks for the leaks at exit, so that Qt's Wayland plugin's are told from our own (scripts/lsan.supp).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"

# shellcheck source=scripts/test-services.sh
source "$root/scripts/test-services.sh"
# shellcheck source=scripts/test-wayland.sh
source "$root/scripts/test-wayland.sh"
# shellcheck source=scripts/panel-button.sh
source "$root/scripts/panel-button.sh"

start_private_bus session "$work/dbus-session" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS="$private_bus_address"
start_private_bus system "$work/dbus-system" || fail "no system bus"
export DBUS_SYSTEM_BUS_ADDRESS="$private_bus_address"
has_name() { # has_name session|system NAME
    dbus-send --"$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$2" 2>/dev/null | grep -q "boolean true"
}
peers="$root/tests/peers"
/usr/bin/python3 "$peers/status_notifier_watcher.py" >"$work/tray.log" 2>&1 &
pids+=($!)
/usr/bin/python3 -m dbusmock --template "$peers/logind_session.py" >"$work/logind.log" 2>&1 &
pids+=($!)
wait_for "the tray host" has_name session org.kde.StatusNotifierWatcher
wait_for "logind" has_name system org.freedesktop.login1

# "Wiggle" on the chosen display: a nudge every 5 seconds once the user has been idle for 2.
write_preferences() { # write_preferences SCREEN
    local preferences
    preferences='{"mode":"Wiggle","displayAwake":false,"idleSeconds":2,"pattern":"Horizontal","screen":"'"$1"'","customRegion":false,"regionX":0,"regionY":0,"regionWidth":600,"regionHeight":400,"acOnly":false,"batteryCutoff":15,"respectLowPower":true,"hotkey":"None","notify":false,"displayTrigger":false,"volumeTrigger":"","endWithApp":"","rules":[],"rosters":[]}'
    printf '{"dorvo.preferences.v5":{"type":"data","value":"%s"},"interval":{"type":"integer","value":5},"distance":{"type":"integer","value":4},"startupTipDismissed":{"type":"bool","value":true}}\n' \
        "$(printf '%s' "$preferences" | base64 -w0)" >"$XDG_CONFIG_HOME/dorvo/defaults.json"
    chmod 600 "$XDG_CONFIG_HOME/dorvo/defaults.json"
}

# Starts Dorvo on the Wayland display $1 (and the X display $2, XWayland, when given); the toolkit's platform
# is his own choice.
start_dorvo() {
    local wayland="$1" x="${2:-}"
    local environment=(WAYLAND_DISPLAY="$wayland" XDG_SESSION_TYPE=wayland QT_LOGGING_RULES="dorvo.*.debug=true")
    [[ -n "$x" ]] && environment+=(DISPLAY="$x")
    [[ -n "${sway_ipc:-}" ]] && environment+=(SWAYSOCK="$sway_ipc")
    env "${environment[@]}" "$dorvo" >"$work/dorvo.log" 2>&1 &
    dorvo_pid=$!
    item_pid() {
        local sender
        sender=$(dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
            org.dorvo.Test.Items 2>/dev/null | grep -o '"[^"]*"' | tail -n 1 | tr -d '"')
        [[ -n "$sender" ]] && dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$sender" 2>/dev/null | awk '/uint32/ { print $2 }'
    }
    has_item() { [[ "$(item_pid)" == "$dorvo_pid" ]]; }
    wait_for "Dorvo's tray item" has_item
}
running() { kill -0 "$dorvo_pid" 2>/dev/null; }
# Kills the XWayland that serves the X display $1 (this run's own: the number is its alone) and waits until it
# is gone.
kill_xwayland() {
    local xwayland
    xwayland="$(pgrep -f "^(/usr/bin/)?Xwayland $1( |\$)" || true)"
    [[ "$xwayland" =~ ^[0-9]+$ ]] || fail "no single XWayland for $1: '$xwayland'"
    kill -KILL "$xwayland"
    gone() { [[ ! -e "/proc/$xwayland" ]] || grep -q '^State:[[:space:]]*Z' "/proc/$xwayland/status" 2>/dev/null; }
    wait_for "XWayland to go" gone
}

# The panel, a window of sway's tree that sway floats (its size is fixed; Dorvo's windows carry his application
# id): "X Y" of its content's top-left corner.
sway() { SWAYSOCK="$sway_ipc" swaymsg "$@" >/dev/null; }
panel_place() {
    SWAYSOCK="$sway_ipc" swaymsg -t get_tree 2>/dev/null | /usr/bin/python3 -c '
import json, sys
def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
for node in walk(json.load(sys.stdin)):
    rect, inner = node.get("rect", {}), node.get("window_rect", {})
    if node.get("app_id") == "app.dorvo.Dorvo" and node.get("visible") and inner.get("width") == 400:
        print(rect["x"] + inner["x"], rect["y"] + inner["y"])
        break
'
}
has_panel() { [[ -n "$(panel_place)" ]]; }
open_panel() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.dorvo.Test.ActivateItem int32:0 int32:0 >/dev/null
    wait_for "the panel" has_panel
    read -r panel_x panel_y <<<"$(panel_place)"
}
# Clicks "Activate Dorvo" in the open panel, found in a picture of it as a user finds it.
activate_shift() {
    shot="$work/panel.png"
    painted() {
        WAYLAND_DISPLAY="$sway_socket" grim -g "$panel_x,$panel_y 400x660" "$shot" 2>/dev/null &&
            button_y=$(amber_button_y "$shot") && [[ -n "$button_y" ]]
    }
    wait_for "the amber button in the panel" painted
    [[ -n "$shots" ]] && cp "$shot" "$shots/wayland-panel-on-break.png"
    sway seat seat0 cursor set $((panel_x + 200)) $((panel_y + button_y))
    sway seat seat0 cursor press button1
    sway seat seat0 cursor release button1
    sleep 1 # the mascot's walk to work
    [[ -n "$shots" ]] && WAYLAND_DISPLAY="$sway_socket" grim -g "$panel_x,$panel_y 400x660" "$shots/wayland-panel-working.png"
    return 0
}
# A Wayland window on the first output that logs the pointer's motion, with the pointer resting on it at ($1, $2):
# two nudges land.
nudges_land() {
    sway focus output HEADLESS-1
    WAYLAND_DISPLAY="$sway_socket" "$log_window" >"$work/pointer-log.txt" 2>"$work/pointer-log.log" &
    pids+=($!)
    log_ready() { grep -q '^ready' "$work/pointer-log.txt"; }
    wait_for "the pointer-logging window" log_ready
    sway seat seat0 cursor set "$1" "$2"
    nudged() { [[ $(grep -c '^motion' "$work/pointer-log.txt") -ge 2 ]]; }
    wait_for "two nudges" nudged
}
ends_cleanly() {
    kill -TERM "$dorvo_pid"
    local status=0
    wait "$dorvo_pid" || status=$?
    dorvo_pid=""
    [[ $status -eq 0 ]] || fail "Dorvo exited with $status after SIGTERM"
}

case "$case_name" in
without-xwayland | display-2)
    start_sway "$work/sway" || fail "sway did not start"
    if [[ "$case_name" == display-2 ]]; then
        # A second output, right of the first (sway places it there).
        sway create_output
        outputs() { [[ $(SWAYSOCK="$sway_ipc" swaymsg -t get_outputs | grep -c '"name"') -ge 2 ]]; }
        wait_for "the second output" outputs
        write_preferences "Display 2"
    else
        write_preferences "Cursor's screen"
    fi
    start_dorvo "$sway_socket"
    grep -q 'dorvo.wayland: pointer moves through zwlr_virtual_pointer_manager_v1' "$work/dorvo.log" ||
        fail "Dorvo does not move the pointer through sway's virtual pointer"
    open_panel
    activate_shift
    # The pointer rests on the first output's window, whatever display was chosen.
    nudges_land 100 360
    echo "$case_name: Dorvo started without XWayland, showed his item, and his nudges landed:"
    grep '^motion' "$work/pointer-log.txt" | head -n 2 | sed 's/^/  /'
    ends_cleanly
    ;;
xwayland-gone-sway)
    start_sway "$work/sway" xwayland || fail "sway did not start"
    write_preferences "Cursor's screen"
    start_dorvo "$sway_socket" "$sway_x_display"
    kill_xwayland "$sway_x_display"
    told() { grep -q '^Dorvo: XWayland went away' "$work/dorvo.log"; }
    wait_for "Dorvo's line about XWayland" told
    sleep 2
    running || fail "Dorvo ended with XWayland"
    open_panel
    running || fail "Dorvo ended with XWayland"
    echo "$case_name: XWayland killed; Dorvo said \"$(grep '^Dorvo: XWayland' "$work/dorvo.log")\" and runs on"
    ends_cleanly
    ;;
xwayland-gone-kwin)
    _wayland_require kwin_wayland || fail "no kwin_wayland"
    kwin="$work/kwin"
    mkdir -p "$kwin/bin" "$kwin/runtime" "$kwin/config" "$kwin/cache"
    chmod 700 "$kwin/runtime"
    cp "$(command -v kwin_wayland)" "$kwin/bin/kwin_wayland"
    # KWin runs XWayland and tells the programs it starts where it is: this one writes the display down.
    printf '#!/bin/sh\necho "$DISPLAY $XAUTHORITY" >"$XDG_RUNTIME_DIR/x-display"\nexec sleep 600\n' >"$kwin/report-x"
    chmod +x "$kwin/report-x"
    # The X servers beside this run (the tests' own) keep their displays: KWin's XWayland takes a free one.
    lock_x_displays
    (cd "$kwin" && exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$kwin/runtime" XDG_CONFIG_HOME="$kwin/config" \
        XDG_CACHE_HOME="$kwin/cache" HOME="$kwin" \
        "$kwin/bin/kwin_wayland" --virtual --xwayland --no-lockscreen --socket wayland-kwin --width 1280 --height 720 \
        "$kwin/report-x" >"$kwin/kwin.log" 2>&1) &
    pids+=($!)
    x_display_known() { [[ "$(head -n 1 "$kwin/runtime/x-display" 2>/dev/null)" =~ ^:[0-9]+\  ]]; }
    wait_for "KWin's XWayland" x_display_known
    read -r x_display xauthority <"$kwin/runtime/x-display"
    # Dorvo reaches KWin's runtime folder by the socket's full path, and XWayland with KWin's authority file.
    write_preferences "Cursor's screen"
    XAUTHORITY="$xauthority" start_dorvo "$kwin/runtime/wayland-kwin" "$x_display"
    kill_xwayland "$x_display"
    told() { grep -q '^Dorvo: XWayland went away' "$work/dorvo.log"; }
    wait_for "Dorvo's line about XWayland" told
    sleep 2
    running || fail "Dorvo ended with XWayland"
    echo "$case_name: XWayland killed; Dorvo said \"$(grep '^Dorvo: XWayland' "$work/dorvo.log")\" and runs on"
    ends_cleanly
    ;;
compositor-gone)
    start_sway "$work/sway" || fail "sway did not start"
    sway_pid="${pids[-1]}"
    write_preferences "Cursor's screen"
    start_dorvo "$sway_socket"
    kill -TERM "$sway_pid"
    status=0
    wait "$dorvo_pid" || status=$?
    dorvo_pid=""
    [[ $status -eq 1 ]] || fail "Dorvo ended with status $status when sway went"
    grep -qx 'Dorvo: the Wayland compositor went away.' "$work/dorvo.log" ||
        fail "Dorvo did not say that the compositor went away"
    echo "$case_name: sway went; Dorvo ended with status 1 and said so"
    ;;
*)
    fail "no such case"
    ;;
esac
