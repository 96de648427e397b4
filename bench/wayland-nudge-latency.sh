#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long a nudge takes to reach a window on each headless compositor of the test rig (sway, KWin, mutter):
# from the post to the motion event a fullscreen client receives, over 50 nudges each.
#   bench/wayland-nudge-latency.sh [BUILD_FOLDER]   (default build/release; the tests' log window comes from
#   the same folder)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-$root/build/release}")"
bench="$build/bench/bench_WaylandNudgeLatency"
window="$build/tests/dorvo_pointer_log_window"
[[ -x "$bench" && -x "$window" ]] || { echo "build $bench and $window first" >&2; exit 1; }
work="$(mktemp -d /tmp/dorvo-nudge.XXXXXX)"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
# shellcheck source=scripts/test-wayland.sh
source "$root/scripts/test-wayland.sh"
start_wayland_compositors "$work" "$bench"
"$bench" "$window" "sway=$DORVO_TEST_SWAY_DISPLAY" "kwin=$DORVO_TEST_KWIN_DISPLAY,$DORVO_TEST_KWIN_BUS" \
    "mutter=$DORVO_TEST_MUTTER_DISPLAY,$DORVO_TEST_MUTTER_BUS"
