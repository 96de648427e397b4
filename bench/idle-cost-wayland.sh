#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What Dorvo costs while he waits in the tray of a Wayland session: how often he wakes up (voluntary and
# involuntary context switches of all his threads) over SECONDS (default 60), with no shift, on headless sway
# (its virtual pointer, idle notifications and IPC are what Dorvo uses there; his windows are on XWayland),
# beside a minimal Qt 6 tray program (bench/tray/MinimalTray.cpp) on the same XWayland at the same time, while
# sway's cursor moves twice a second.
#   bench/idle-cost-wayland.sh [SECONDS] [BUILD_DIR]     (BUILD_DIR: the release build, default build/release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/idle-support.sh
source "$root/bench/idle-support.sh"
start_idle_bench idle-cost-wayland "$@"
# shellcheck source=scripts/test-wayland.sh
source "$root/scripts/test-wayland.sh"
start_private_bus session "$work/dbus-session"
export DBUS_SESSION_BUS_ADDRESS="$private_bus_address"
start_private_bus system "$work/dbus-system"
export DBUS_SYSTEM_BUS_ADDRESS="$private_bus_address"
start_sway "$work/sway" xwayland
export DISPLAY="$sway_x_display" WAYLAND_DISPLAY="$sway_socket" SWAYSOCK="$sway_ipc" XDG_SESSION_TYPE=wayland
export QT_QPA_PLATFORM=xcb
start_tray_host_and_logind
printf '{"startupTipDismissed":{"type":"bool","value":true}}\n' >"$XDG_CONFIG_HOME/dorvo/defaults.json"

# Someone at work: sway's own cursor moves twice a second (input Dorvo need not watch with no shift).
(
    while :; do
        swaymsg seat seat0 cursor move 3 0 >/dev/null 2>&1 || true
        sleep 0.5
        swaymsg seat seat0 cursor move -- -3 0 >/dev/null 2>&1 || true
        sleep 0.5
    done
) &
pids+=($!)

"$dorvo" >"$work/dorvo.log" 2>&1 &
dorvo=$!
pids+=($dorvo)
"$tray" >"$work/tray-program.log" 2>&1 &
tray_pid=$!
pids+=($tray_pid)
wait_for "both tray items" has_tray_items
sleep 8 # start-up settles: its last one-off job runs 5 s after launch

echo "Wake-ups over $seconds s on headless sway:"
measure_wakeups "no shift"
