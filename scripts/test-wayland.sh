# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the headless Wayland compositors the Wayland tests talk to, each on a socket of its own, and tells
# the tests where they are:
#   DORVO_TEST_SWAY_DISPLAY    sway (wlroots), run as an unprivileged test user (sway refuses root)
#   DORVO_TEST_SWAY_SOCKET     sway's IPC socket (what $SWAYSOCK is in a sway session)
#   DORVO_TEST_KWIN_DISPLAY    kwin_wayland, with its own session bus DORVO_TEST_KWIN_BUS
#   DORVO_TEST_MUTTER_DISPLAY  mutter, with its own session bus DORVO_TEST_MUTTER_BUS
#   DORVO_TEST_WESTON_DISPLAY  weston, the compositor that offers none of the mechanisms
# Each display is the socket's absolute path. KWin offers its fake input only to the programs named after the
# work folder (their desktop entries are written before it starts). A compositor missing from the machine,
# or one that does not come up, fails the caller: nothing is skipped.
# Sourced by scripts/test; the caller's `pids` array collects what to stop.

# shellcheck source=scripts/test-services.sh
source "$(dirname "${BASH_SOURCE[0]}")/test-services.sh"

# The unprivileged user sway runs as; made on first use.
DORVO_WAYLAND_TEST_USER="${DORVO_WAYLAND_TEST_USER:-dorvo-wayland}"

# Waits up to 20 s for `test -S` on a socket path.
_wayland_wait_socket() {
    local socket="$1"
    for _ in $(seq 200); do
        [[ -S "$socket" ]] && return 0
        sleep 0.1
    done
    return 1
}

# Waits up to 20 s until `name` is owned on the bus at `address`.
_wayland_wait_name() {
    local address="$1" name="$2"
    local reply
    for _ in $(seq 200); do
        reply="$(DBUS_SESSION_BUS_ADDRESS="$address" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null || true)"
        [[ "$reply" == *"boolean true"* ]] && return 0
        sleep 0.1
    done
    return 1
}

_wayland_require() {
    local program
    for program in "$@"; do
        command -v "$program" >/dev/null || { echo "$program is missing: install it (scripts/bootstrap)" >&2; return 1; }
    done
}

# Starts headless sway in the folder `dir` (made here) and waits until it listens. With `xwayland` as the second
# argument it also runs XWayland (from the start) and waits for it. Sets sway_socket (the Wayland socket's
# path), sway_ipc (its IPC socket) and, with XWayland, sway_x_display (":N"). Adds sway to `pids`.
start_sway() {
    local sway="$1" xwayland="${2:-}"
    # sway refuses root: as root it runs as the test user, in a runtime folder only that user can enter (root,
    # running the tests, can); as anyone else it runs as that user.
    mkdir -p "$sway/runtime"
    local as_user=()
    if [[ $(id -u) -eq 0 ]]; then
        id "$DORVO_WAYLAND_TEST_USER" >/dev/null 2>&1 ||
            useradd --system --no-create-home --shell /usr/sbin/nologin "$DORVO_WAYLAND_TEST_USER" ||
            { echo "cannot create the test user $DORVO_WAYLAND_TEST_USER for sway" >&2; return 1; }
        # The test user may pass through the folders above (not list them) to reach its own, and write the
        # file that names its X display.
        local up
        up="$(dirname "$sway")"
        chmod 711 "$up"
        chmod 755 "$sway"
        chown "$DORVO_WAYLAND_TEST_USER" "$sway/runtime"
        as_user=(setpriv --reuid="$DORVO_WAYLAND_TEST_USER" --regid="$DORVO_WAYLAND_TEST_USER" --clear-groups)
    fi
    chmod 700 "$sway/runtime"
    rm -f "$sway/runtime/x-display"
    if [[ "$xwayland" == xwayland ]]; then
        # XWayland from the start. sway tells the programs it starts where it is: one of them lets the caller's
        # user in (XWayland admits only sway's own user) and then writes the display down.
        local caller
        caller="$(id -un)"
        cat >"$sway/sway.conf" <<CONF
xwayland force
output HEADLESS-1 resolution 1280x720 position 0 0
exec sh -c 'xhost +si:localuser:$caller >/dev/null; echo "\$DISPLAY" > "\$XDG_RUNTIME_DIR/x-display"'
CONF
    else
        cat >"$sway/sway.conf" <<'CONF'
xwayland disable
output HEADLESS-1 resolution 1280x720 position 0 0
CONF
    fi
    chmod 644 "$sway/sway.conf"
    (cd "$sway" && exec "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$sway" XDG_RUNTIME_DIR="$sway/runtime" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$sway/sway.conf" >"$sway/sway.log" 2>&1) &
    pids+=($!)

    # sway names its sockets itself (the first free wayland-N, and sway-ipc.*, in its runtime folder).
    sway_socket="" sway_ipc="" sway_x_display=""
    local candidate
    for _ in $(seq 200); do
        for candidate in "$sway/runtime"/wayland-*; do
            [[ -S "$candidate" ]] && { sway_socket="$candidate"; break; }
        done
        for candidate in "$sway/runtime"/sway-ipc.*.sock; do
            [[ -S "$candidate" ]] && { sway_ipc="$candidate"; break; }
        done
        if [[ -n "$sway_socket" && -n "$sway_ipc" ]]; then
            [[ "$xwayland" != xwayland ]] && break
            sway_x_display="$(head -n 1 "$sway/runtime/x-display" 2>/dev/null || true)"
            [[ "$sway_x_display" =~ ^:[0-9]+$ ]] && break
        fi
        sleep 0.1
    done
    if [[ -z "$sway_socket" || -z "$sway_ipc" || ( "$xwayland" == xwayland && ! "$sway_x_display" =~ ^:[0-9]+$ ) ]]; then
        echo "sway did not start" >&2
        cat "$sway/sway.log" >&2
        return 1
    fi
}

# $1: the work folder; the rest: absolute paths of programs KWin lets use org_kde_kwin_fake_input and
# org_kde_plasma_window_management.
start_wayland_compositors() {
    local work="$1"
    shift
    local granted=("$@")
    _wayland_require sway kwin_wayland mutter weston dbus-daemon dbus-send || return 1

    start_sway "$work/wayland-sway" || return 1

    # kwin_wayland: the installed binary carries a file capability that cannot be raised in a container; a
    # copy (still named kwin_wayland, which KWin checks) runs. Its desktop entries grant fake input and the window list.
    local kwin="$work/wayland-kwin"
    mkdir -p "$kwin/bin" "$kwin/runtime" "$kwin/data/applications" "$kwin/config" "$kwin/cache"
    chmod 700 "$kwin/runtime"
    cp "$(command -v kwin_wayland)" "$kwin/bin/kwin_wayland"
    local program index=0
    for program in "${granted[@]}"; do
        index=$((index + 1))
        cat >"$kwin/data/applications/test.dorvo.granted$index.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Granted test program $index
Exec=$program
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,org_kde_plasma_window_management
ENTRY
    done
    start_private_bus session "$kwin/bus" || return 1
    local kwin_bus="$private_bus_address"
    (cd "$kwin" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS="$kwin_bus" \
        XDG_RUNTIME_DIR="$kwin/runtime" XDG_DATA_HOME="$kwin/data" XDG_CONFIG_HOME="$kwin/config" \
        XDG_CACHE_HOME="$kwin/cache" HOME="$kwin" \
        "$kwin/bin/kwin_wayland" --virtual --no-lockscreen --socket wayland-kwin --width 1280 --height 720 \
        >"$kwin/kwin.log" 2>&1) &
    pids+=($!)

    # mutter, headless, on a session bus of its own (its remote desktop and idle monitor live there).
    local mutter="$work/wayland-mutter"
    mkdir -p "$mutter/runtime"
    chmod 700 "$mutter/runtime"
    start_private_bus session "$mutter/bus" || return 1
    local mutter_bus="$private_bus_address"
    (cd "$mutter" && exec env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS="$mutter_bus" \
        XDG_RUNTIME_DIR="$mutter/runtime" HOME="$mutter" \
        mutter --headless --wayland --no-x11 --sm-disable --virtual-monitor 1280x720 --wayland-display wayland-mutter \
        >"$mutter/mutter.log" 2>&1) &
    pids+=($!)

    # weston, headless: no virtual pointer, no fake input, no idle notifications, no seat.
    local weston="$work/wayland-weston"
    mkdir -p "$weston/runtime"
    chmod 700 "$weston/runtime"
    (cd "$weston" && exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$weston/runtime" HOME="$weston" \
        weston --backend=headless-backend.so --socket=wayland-weston --idle-time=0 --no-config \
        >"$weston/weston.log" 2>&1) &
    pids+=($!)

    _wayland_wait_socket "$kwin/runtime/wayland-kwin" ||
        { echo "kwin_wayland did not start" >&2; cat "$kwin/kwin.log" >&2; return 1; }
    _wayland_wait_socket "$mutter/runtime/wayland-mutter" &&
        _wayland_wait_name "$mutter_bus" org.gnome.Mutter.RemoteDesktop &&
        _wayland_wait_name "$mutter_bus" org.gnome.Mutter.IdleMonitor ||
        { echo "mutter did not start" >&2; cat "$mutter/mutter.log" >&2; return 1; }
    _wayland_wait_socket "$weston/runtime/wayland-weston" ||
        { echo "weston did not start" >&2; cat "$weston/weston.log" >&2; return 1; }

    export DORVO_TEST_SWAY_DISPLAY="$sway_socket" DORVO_TEST_SWAY_SOCKET="$sway_ipc"
    export DORVO_TEST_KWIN_DISPLAY="$kwin/runtime/wayland-kwin" DORVO_TEST_KWIN_BUS="$kwin_bus"
    export DORVO_TEST_MUTTER_DISPLAY="$mutter/runtime/wayland-mutter" DORVO_TEST_MUTTER_BUS="$mutter_bus"
    export DORVO_TEST_WESTON_DISPLAY="$weston/runtime/wayland-weston"
}
