#!/usr/bin/env bash
# The event loop's longest stall while mutter is stopped (SIGSTOP) for 5 s, beside the same run with mutter
# answering: a headless mutter on a private session bus, and bench_WaylandPeerStall asking it what Dorvo's movement
# tick asks.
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
"$bench" "$bus" "$mutter" "${2:-8}"
