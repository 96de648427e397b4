#!/usr/bin/env bash
# What Dorvo costs while he waits in the tray: runs the release program for SECONDS (default 60) on a private
# X server with a tray host and private buses (the test rig), then prints its CPU time and peak memory from
# /usr/bin/time -v. Nothing in Dorvo polls, so the CPU time is start-up plus the few wake-ups of its caches.
#   bench/idle-cost.sh [SECONDS] [DORVO_BINARY]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
dorvo="${2:-$root/build/release/src/dorvo}"
[[ -x "$dorvo" ]] || { echo "idle-cost: build the release program first (cmake --build --preset release)" >&2; exit 1; }
work="$(mktemp -d /tmp/dorvo-idle.XXXXXX)"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
# shellcheck source=scripts/test-services.sh
source "$root/scripts/test-services.sh"
start_test_services "$work"
/usr/bin/python3 "$root/tests/peers/status_notifier_watcher.py" >/dev/null 2>&1 &
pids+=($!)
sleep 1
/usr/bin/time -v timeout -s TERM "$seconds" "$dorvo" 2>"$work/time.txt" >/dev/null || true
echo "Dorvo idle in the tray for $seconds s:"
grep -E "User time|System time|Maximum resident set size" "$work/time.txt"
