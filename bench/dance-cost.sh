#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What Dorvo's dance costs, side by side in one run:
#   1. the share of a core Dorvo takes over SECONDS (default 10) with his panel open while he works and dances, on a
#      private X server, beside a minimal Qt window animating one QPainter path at 60 frames a second
#      (bench/animation/MinimalAnimation.cpp) on the same server at the same time (CPU time of all threads, from
#      /proc/<pid>/stat);
#   2. the cost of a mascot frame at 2× (bench/RenderBench.cpp) beside the reference workload, 300 antialiased
#      path fills at 312 × 312, both on the same core, and the frame as a share of the reference.
#   bench/dance-cost.sh [SECONDS] [BUILD_DIR]     (BUILD_DIR: the release build, default build/release)
# DORVO_PROGRAM=path measures another build of Dorvo beside the same floor (a before-and-after comparison).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/idle-support.sh
source "$root/bench/idle-support.sh"
start_idle_bench dance-cost "${1:-10}" "${2:-$root/build/release}"
build="${2:-$root/build/release}"
dorvo="${DORVO_PROGRAM:-$dorvo}"
animation="$build/bench/bench_minimal_animation"
render="$build/bench/bench_RenderBench"
for program in "$animation" "$render"; do
    [[ -x "$program" ]] || { echo "dance-cost: build the release programs first (cmake --build --preset release)" >&2; exit 1; }
done
export QT_QPA_PLATFORM=xcb
# shellcheck source=scripts/test-services.sh
source "$root/scripts/test-services.sh"
# shellcheck source=scripts/panel-button.sh
source "$root/scripts/panel-button.sh"
start_test_services "$work"
start_tray_host_and_logind

# "Quiet keep awake": a shift that moves no pointer and needs no permission.
preferences='{"mode":"Quiet keep awake","displayAwake":false,"idleSeconds":10,"pattern":"Horizontal","screen":"Cursor'"'"'s screen","customRegion":false,"regionX":0,"regionY":0,"regionWidth":600,"regionHeight":400,"acOnly":false,"batteryCutoff":15,"respectLowPower":true,"hotkey":"None","notify":false,"displayTrigger":false,"volumeTrigger":"","endWithApp":"","rules":[],"rosters":[]}'
printf '{"dorvo.preferences.v5":{"type":"data","value":"%s"},"startupTipDismissed":{"type":"bool","value":true}}\n' \
    "$(printf '%s' "$preferences" | base64 -w0)" >"$XDG_CONFIG_HOME/dorvo/defaults.json"
chmod 600 "$XDG_CONFIG_HOME/dorvo/defaults.json"

"$dorvo" >"$work/dorvo.log" 2>&1 &
dorvo_pid=$!
pids+=($dorvo_pid)
has_dorvo_item() { [[ "$(tray_items)" -ge 1 ]]; }
wait_for "Dorvo's tray item" has_dorvo_item

# The tray host opens the panel; "Activate Dorvo" (the amber button) starts a shift, and he dances.
dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.dorvo.Test.ActivateItem int32:1700 int32:20 >/dev/null
panel_window() { xdotool search --onlyvisible --class dorvo 2>/dev/null | while read -r id; do
    geometry=$(xdotool getwindowgeometry "$id")
    [[ "$geometry" == *"Geometry: 400x660"* ]] && echo "$id"; done | head -n 1; }
has_panel() { [[ -n "$(panel_window)" ]]; }
wait_for "the panel" has_panel
eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"
painted() {
    import -window root -crop "400x660+${X}+${Y}" +repage "$work/panel.png" &&
        button_y=$(amber_button_y "$work/panel.png") && [[ -n "$button_y" ]]
}
wait_for "the amber button in the panel" painted
xdotool mousemove $((X + 200)) $((Y + button_y)) click 1
xdotool mousemove $((X + 390)) $((Y + 650)) # off the button, still in the panel

"$animation" >"$work/animation.log" 2>&1 &
animation_pid=$!
pids+=($animation_pid)
sleep 6 # the flick and stomp end (at most 3.95 s) and the dance begins; the floor's window is up

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
d0=$(cpu_ticks "$dorvo_pid")
a0=$(cpu_ticks "$animation_pid")
sleep "$seconds"
d1=$(cpu_ticks "$dorvo_pid")
a1=$(cpu_ticks "$animation_pid")
has_panel || { echo "dance-cost: the panel closed during the measurement" >&2; exit 1; }
ticks=$(getconf CLK_TCK)
awk -v d=$((d1 - d0)) -v a=$((a1 - a0)) -v s="$seconds" -v hz="$ticks" 'BEGIN {
    printf "Panel open, dancing, %d s:   Dorvo %5.2f %% of a core   minimal Qt window, one path at 60 fps %5.2f %%\n",
        s, 100 * d / hz / s, 100 * a / hz / s }'
kill "$animation_pid" "$dorvo_pid" 2>/dev/null || true

# The frames at 2× beside the reference workload, on one core.
taskset -c 0 "$render" --benchmark_filter='Reference|/2x' --benchmark_format=json 2>/dev/null >"$work/render.json"
python3 - "$work/render.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"]: r["cpu_time"] for r in runs if r.get("aggregate_name") == "median"}
reference = next(v for k, v in median.items() if k.startswith("Reference"))
print(f"Reference workload (300 antialiased path fills at 312 x 312): {reference:8.1f} us per run")
for name, cpu in median.items():
    if "/2x" in name:
        scene = name.split("/")[0]
        print(f"  {scene + ' frame at 2x':34} {cpu:8.1f} us   {cpu / reference:5.2f} of the reference")
PY
