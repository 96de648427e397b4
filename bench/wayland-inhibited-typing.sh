#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How many nudges reach a Wayland window while another app holds an idle inhibitor (a video player, a browser
# call) and the user types a key every 2.5 s, on headless sway and KWin, whose idle notifications fall silent
# under such an inhibitor: the Wayland test that checks it, run for SECONDS of typing (default 60) instead of its
# short default. Prints one line per compositor ("… 0 in 60 s" is the figure wanted).
#   bench/wayland-inhibited-typing.sh [SECONDS]     (builds and runs through scripts/test, in build/debug-asan)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
DORVO_INHIBITED_TYPING_SECONDS="$seconds" "$root/scripts/test" -R 'WaylandInhibitedIdleTest' -V --timeout 600 |
    grep -E '\[ figure \]|\[  (PASSED|FAILED) |tests passed|tests failed' | sed 's/^[0-9]*: //'
