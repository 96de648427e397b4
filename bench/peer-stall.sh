#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The event loop's longest stall while each peer is stopped (SIGSTOP) for 5 s, beside the same run with it
# answering: a headless mutter on a private session bus, asked what Dorvo's movement tick asks; stand-ins for KDE's
# global shortcuts (same bus), sway's IPC socket and gsettings (a script first on PATH that stops itself while
# the stall lasts, then runs the real one on a keyfile of its own), asked for a hot key; the real xdg-desktop-portal
# (with the tests' backend), asked for the pointer's remote desktop, the animation setting and a sleep hold; the
# session manager's and the screen saver's stand-ins and logind's mock, each asked for a sleep hold as the first
# mechanism on the bus. Each row: the longest gap with the peer answering, and with it stopped; dropping a service
# (what quitting does, after the event loop) is timed on its own.
#   bench/peer-stall.sh [BUILD_FOLDER [SECONDS [PEER...]]]   (default build/release, 8 s a run, every peer:
#   mutter kglobalaccel sway gsettings portal session-manager screen-saver logind)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-$root/build/release}")"
bench="$build/bench/bench_WaylandPeerStall"
[[ -x "$bench" ]] || { echo "build $bench first" >&2; exit 1; }
work="$(mktemp -d /tmp/dorvo-stall.XXXXXX)"
pids=()
trap 'for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
# shellcheck source=scripts/test-services.sh
source "$root/scripts/test-services.sh"
start_private_bus session "$work/bus"
bus="$private_bus_address"
seconds="${2:-8}"
chosen=("${@:3}")
# Whether the run includes PEER.
want() { [[ ${#chosen[@]} -eq 0 || " ${chosen[*]} " == *" $1 "* ]]; }
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
echo "The event loop's longest gap between ticks of a 10 ms timer over ${seconds} s, with the peer answering and with"
echo "it stopped (SIGSTOP) for 5 s of the run; in brackets the same less the loop's waits for a CPU (other programs'"
echo "turns on a busy machine), and the ticks that came:"
if want mutter; then
    (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS="$bus" XDG_RUNTIME_DIR="$work/runtime" \
        HOME="$work" mutter --headless --wayland --no-x11 --sm-disable --virtual-monitor 1280x720 \
        --wayland-display wayland-stall >"$work/mutter.log" 2>&1) &
    mutter=$!
    pids+=("$mutter")
    for _ in $(seq 200); do
        if DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.gnome.Mutter.IdleMonitor 2>/dev/null |
            grep -q "boolean true"; then
            break
        fi
        sleep 0.1
    done
    "$bench" mutter "$bus" "$mutter" "$seconds" | tail -n 1
    kill -CONT "$mutter" 2>/dev/null || true
    kill "$mutter" 2>/dev/null || true
fi

# Waits until NAME has an owner on the bench's bus.
owned() {
    for _ in $(seq 100); do
        if DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"; then
            return 0
        fi
        sleep 0.1
    done
    echo "$1 never came on the bus" >&2
    return 1
}

# Waits for a stand-in's "ready" line in its log.
ready() { for _ in $(seq 100); do grep -q ready "$1" 2>/dev/null && return 0; sleep 0.1; done; echo "$1 never got ready" >&2; return 1; }

if want kglobalaccel; then
    DBUS_SESSION_BUS_ADDRESS="$bus" /usr/bin/python3 "$root/bench/peers/kglobalaccel.py" >"$work/kglobalaccel.log" 2>&1 &
    pids+=("$!")
    ready "$work/kglobalaccel.log"
    "$bench" kglobalaccel "$bus" "${pids[-1]}" "$seconds"
fi

if want sway; then
    /usr/bin/python3 "$root/bench/peers/sway_ipc.py" "$work/sway.sock" >"$work/sway.log" 2>&1 &
    pids+=("$!")
    ready "$work/sway.log"
    XDG_RUNTIME_DIR="$work/runtime" "$bench" sway "$work/sway.sock" "${pids[-1]}" "$seconds"
fi

if want gsettings; then
    mkdir -p "$work/bin" "$work/config"
    cat >"$work/bin/gsettings" <<SCRIPT
#!/bin/sh
if [ -e "$work/stall" ]; then echo \$\$ >> "$work/gsettings.pids"; kill -STOP \$\$; fi
exec $(command -v gsettings) "\$@"
SCRIPT
    chmod +x "$work/bin/gsettings"
    PATH="$work/bin:$PATH" GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$work/config" \
        "$bench" gsettings "$work/stall" "$work/gsettings.pids" "$seconds"
fi

# The portal with the tests' backend (which grants the remote desktop); stopped is the portal itself.
if want portal; then
    DBUS_SESSION_BUS_ADDRESS="$bus" /usr/bin/python3 "$root/tests/peers/inhibit_portal_backend.py" "$work/portal.log" \
        --consent grant >"$work/portal-backend.out" 2>&1 &
    backend=$!
    pids+=("$backend")
    owned org.freedesktop.impl.portal.desktop.test
    DBUS_SESSION_BUS_ADDRESS="$bus" DBUS_SYSTEM_BUS_ADDRESS="$bus" XDG_CURRENT_DESKTOP=test \
        XDG_DESKTOP_PORTAL_DIR="$root/tests/peers/portals" \
        /usr/libexec/xdg-desktop-portal >"$work/portal.out" 2>&1 &
    portal=$!
    pids+=("$portal")
    owned org.freedesktop.portal.Desktop
    "$bench" portal "$bus" "$portal" "$seconds"
    "$bench" portal-hold "$bus" "$portal" "$seconds"
    # Gone before the session manager's run, whose hold would otherwise go to the portal.
    kill -CONT "$portal" 2>/dev/null || true
    kill "$portal" "$backend" 2>/dev/null || true
    wait "$portal" "$backend" 2>/dev/null || true
fi

if want session-manager; then
    DBUS_SESSION_BUS_ADDRESS="$bus" /usr/bin/python3 "$root/tests/peers/session_manager.py" "$work/session-manager.log" \
        >"$work/session-manager.out" 2>&1 &
    pids+=("$!")
    owned org.gnome.SessionManager
    "$bench" session-manager "$bus" "${pids[-1]}" "$seconds"
    # Gone before the next runs, whose holds would otherwise go to it.
    kill "${pids[-1]}" 2>/dev/null || true
    wait "${pids[-1]}" 2>/dev/null || true
fi

# logind's mock on the bus (which serves as the system bus too), with the screen saver beside it for a display hold,
# then logind alone asked for a system hold. Each peer runs in place of its background subshell, so that $! is the
# peer itself.
if want screen-saver || want logind; then
    holdPeer() { exec env DBUS_SESSION_BUS_ADDRESS="$bus" DBUS_SYSTEM_BUS_ADDRESS="$bus" DBUS_STARTER_ADDRESS="$bus" "$@"; }
    holdPeer /usr/bin/python3 -m dbusmock --template logind >"$work/logind.log" 2>&1 &
    logind=$!
    pids+=("$logind")
    owned org.freedesktop.login1
    if want screen-saver; then
        holdPeer /usr/bin/python3 "$root/tests/peers/screen_saver.py" "$work/screen-saver.jsonl" \
            >"$work/screen-saver.log" 2>&1 &
        pids+=("$!")
        owned org.freedesktop.ScreenSaver
        "$bench" screen-saver "$bus" "${pids[-1]}" "$seconds"
    fi
    if want logind; then
        "$bench" logind "$bus" "$logind" "$seconds"
    fi
fi
