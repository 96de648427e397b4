#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The event loop's longest stall while each peer is stopped (SIGSTOP) for 5 s, beside the same run with it
# answering: a headless mutter on a private session bus, asked what Dorvo's movement tick asks; stand-ins for KDE's
# global shortcuts (same bus), sway's IPC socket and gsettings (a script first on PATH that stops itself while
# the stall lasts, then runs the real one on a keyfile of its own), asked for a hot key; the session manager's and
# the screen saver's stand-ins, logind's mock and the portal, each asked for a sleep hold.
#   bench/peer-stall.sh [BUILD_FOLDER [SECONDS]]   (default build/release, 8 s a run)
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
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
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
seconds="${2:-8}"
"$bench" mutter "$bus" "$mutter" "$seconds"
kill -CONT "$mutter" 2>/dev/null || true
kill "$mutter" 2>/dev/null || true

# Waits for a stand-in's "ready" line in its log.
ready() { for _ in $(seq 100); do grep -q ready "$1" 2>/dev/null && return 0; sleep 0.1; done; echo "$1 never got ready" >&2; return 1; }

DBUS_SESSION_BUS_ADDRESS="$bus" /usr/bin/python3 "$root/bench/peers/kglobalaccel.py" >"$work/kglobalaccel.log" 2>&1 &
pids+=("$!")
ready "$work/kglobalaccel.log"
"$bench" kglobalaccel "$bus" "${pids[-1]}" "$seconds"

/usr/bin/python3 "$root/bench/peers/sway_ipc.py" "$work/sway.sock" >"$work/sway.log" 2>&1 &
pids+=("$!")
ready "$work/sway.log"
XDG_RUNTIME_DIR="$work/runtime" "$bench" sway "$work/sway.sock" "${pids[-1]}" "$seconds"

mkdir -p "$work/bin" "$work/config"
cat >"$work/bin/gsettings" <<SCRIPT
#!/bin/sh
if [ -e "$work/stall" ]; then echo \$\$ >> "$work/gsettings.pids"; kill -STOP \$\$; fi
exec $(command -v gsettings) "\$@"
SCRIPT
chmod +x "$work/bin/gsettings"
PATH="$work/bin:$PATH" GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$work/config" \
    "$bench" gsettings "$work/stall" "$work/gsettings.pids" "$seconds"

DBUS_SESSION_BUS_ADDRESS="$bus" /usr/bin/python3 "$root/tests/peers/session_manager.py" "$work/session-manager.log" \
    >"$work/session-manager.out" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do
    if DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.gnome.SessionManager 2>/dev/null |
        grep -q "boolean true"; then
        break
    fi
    sleep 0.1
done
"$bench" session-manager "$bus" "${pids[-1]}" "$seconds"

# The other sleep-hold mechanisms, each the first one present on the bus (serving as session and system bus): the
# screen saver beside logind (a display hold), logind alone, then the portal with its test backend beside logind.
kill "${pids[-1]}" 2>/dev/null || true
owned() {
    for _ in $(seq 100); do
        if DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"; then
            return 0
        fi
        sleep 0.1
    done
    echo "$1 never came" >&2
    return 1
}
# Runs a peer on the bus in place of the (background) subshell, so that $! is the peer itself.
holdPeer() { exec env DBUS_SESSION_BUS_ADDRESS="$bus" DBUS_SYSTEM_BUS_ADDRESS="$bus" DBUS_STARTER_ADDRESS="$bus" "$@"; }
holdPeer /usr/bin/python3 -m dbusmock --template logind >"$work/logind.log" 2>&1 &
logind=$!
pids+=("$logind")
owned org.freedesktop.login1
holdPeer /usr/bin/python3 "$root/tests/peers/screen_saver.py" "$work/screen-saver.jsonl" >"$work/screen-saver.log" 2>&1 &
pids+=("$!")
owned org.freedesktop.ScreenSaver
"$bench" screen-saver "$bus" "${pids[-1]}" "$seconds"
"$bench" logind "$bus" "$logind" "$seconds"
holdPeer /usr/bin/python3 "$root/tests/peers/inhibit_portal_backend.py" "$work/portal.jsonl" >"$work/backend.log" 2>&1 &
pids+=("$!")
owned org.freedesktop.impl.portal.desktop.test
holdPeer env XDG_DESKTOP_PORTAL_DIR="$root/tests/peers/portals" XDG_CURRENT_DESKTOP=test \
    /usr/libexec/xdg-desktop-portal >"$work/portal.log" 2>&1 &
pids+=("$!")
owned org.freedesktop.portal.Desktop
"$bench" portal "$bus" "${pids[-1]}" "$seconds"
