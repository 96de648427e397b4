#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long Dorvo takes from exec to his tray item, beside the minimal Qt 6 tray (bench/tray/MinimalTray.cpp), on
# the same private X server, buses and tray (a StatusNotifierWatcher peer and a host, bench/peers/tray_host.py):
#   registered: from the program's exec to its RegisterStatusNotifierItem call reaching the session bus (seen by
#               dbus-monitor);
#   answered:   from exec to the item answering the host's first question (its picture), when a host can draw it.
# Then Dorvo alone, started as the first time in a session (an empty runtime folder), against the same medians.
# The two are started in turn, RUNS times each after one unmeasured warm-up of each (it fills the page cache and
# leaves Dorvo's icon theme written, as after the first start in a session), and each is ended before the next
# starts. Prints every run, the medians and their ratio, and the machine's load.
#   bench/tray-start.sh [RUNS] [BUILD_DIR]     (BUILD_DIR: the release build, default build/release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-15}"
# shellcheck source=bench/idle-support.sh
source "$root/bench/idle-support.sh"
start_idle_bench tray-start 0 "${2:-$root/build/release}"
export QT_QPA_PLATFORM=xcb
# shellcheck source=scripts/test-services.sh
source "$root/scripts/test-services.sh"
start_test_services "$work"
start_tray_host_and_logind

# A Dorvo that has run before: launching at login is on and the start-up tip was dismissed, so nothing but the
# tray item comes up.
mkdir -p "$XDG_CONFIG_HOME/autostart"
printf '[Desktop Entry]\nType=Application\nName=Dorvo\nExec=%s\n' "$dorvo" \
    >"$XDG_CONFIG_HOME/autostart/app.dorvo.Dorvo.desktop"
printf '{"startupTipDismissed":{"type":"bool","value":true}}\n' >"$XDG_CONFIG_HOME/dorvo/defaults.json"
chmod 600 "$XDG_CONFIG_HOME/dorvo/defaults.json"

# The runtime folders of first starts, in memory where the machine has /dev/shm.
fresh_root=$(mktemp -d "$( [[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo "$work")/dorvo-tray-start.XXXXXX")
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work" "$fresh_root"' EXIT

# Every registration with the watcher, stamped with the wall-clock time dbus-monitor received it.
dbus-monitor --session \
    "type='method_call',interface='org.kde.StatusNotifierWatcher',member='RegisterStatusNotifierItem'" \
    >"$work/registrations.log" 2>&1 &
pids+=($!)
/usr/bin/python3 "$root/bench/peers/tray_host.py" >"$work/host.log" 2>&1 &
pids+=($!)
wait_for "the tray host's reader" grep -q ready "$work/host.log"
sleep 1
registrations() { grep -c 'member=RegisterStatusNotifierItem' "$work/registrations.log" || true; }

# start_once PROGRAM: the milliseconds from its exec to its first registration and to its first answer to the
# host, as "REGISTERED ANSWERED"; the program is ended afterwards.
answers() { grep -c '^[0-9.]* [0-9.]*$' "$work/host.log" || true; }
start_once() {
    local before answered stamp answer pid seen=""
    before=$(registrations)
    answered=$(answers)
    # The stamp is taken in the shell that then becomes the program. With "fresh", the program gets a runtime
    # folder of its own, empty as at the first start after logging in (in memory, as a session's is).
    local runtime="$XDG_RUNTIME_DIR"
    if [[ "${2:-}" == fresh ]]; then
        runtime=$(mktemp -d "$fresh_root/runtime.XXXXXX")
    fi
    XDG_RUNTIME_DIR="$runtime" bash -c 'printf "%s\n" "$EPOCHREALTIME" >"$1"; exec "$2" >/dev/null 2>&1' _ \
        "$work/exec-time" "$1" &
    pid=$!
    for _ in $(seq 400); do
        if [[ "$(registrations)" -gt "$before" && "$(answers)" -gt "$answered" ]]; then
            seen=1
            break
        fi
        sleep 0.05
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [[ -n "$seen" ]] || { echo "tray-start: $1 showed no tray item within 20 s" >&2; exit 1; }
    stamp=$(grep 'member=RegisterStatusNotifierItem' "$work/registrations.log" | sed -n "$((before + 1))p" |
        sed -E 's/.* time=([0-9.]+) .*/\1/')
    answer=$(grep '^[0-9.]* [0-9.]*$' "$work/host.log" | sed -n "$((answered + 1))p" | cut -d' ' -f2)
    awk -v a="$(cat "$work/exec-time")" -v b="$stamp" -v c="$answer" 'BEGIN {
        printf "%.1f %.1f\n", (b - a) * 1000, (c - a) * 1000 }'
    # The next start must not meet this one's bus names (Dorvo's one-instance check) or its X windows.
    sleep 0.5
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

start_once "$tray" >/dev/null
start_once "$dorvo" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
dorvo_ms=()
tray_ms=()
for run in $(seq "$runs"); do
    # Alternating which goes first spreads a burst of load from other programs over both.
    if ((run % 2)); then
        tray_ms+=("$(start_once "$tray")")
        dorvo_ms+=("$(start_once "$dorvo")")
    else
        dorvo_ms+=("$(start_once "$dorvo")")
        tray_ms+=("$(start_once "$tray")")
    fi
done
# The first start in a session: Dorvo's runtime folder is empty (it is a fresh tmpfs at each login), so his
# icon theme is drawn and written before the item shows. Beside the same runs of the minimal tray.
first_ms=()
for run in $(seq "$runs"); do
    first_ms+=("$(start_once "$dorvo" fresh)")
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# report COLUMN WHAT: each run's figure, the medians and their ratio.
report() {
    local t d f
    t=$(printf '%s\n' "${tray_ms[@]}" | cut -d' ' -f"$1")
    d=$(printf '%s\n' "${dorvo_ms[@]}" | cut -d' ' -f"$1")
    f=$(printf '%s\n' "${first_ms[@]}" | cut -d' ' -f"$1")
    echo "Time from exec to $2, $runs runs each (ms):"
    echo "  minimal Qt 6 tray:                   ${t//$'\n'/ }"
    echo "  Dorvo:                               ${d//$'\n'/ }"
    echo "  Dorvo, first start in a session:     ${f//$'\n'/ }"
    awk -v t="$(median <<<"$t")" -v d="$(median <<<"$d")" -v f="$(median <<<"$f")" 'BEGIN {
        printf "  median: minimal Qt 6 tray %.1f ms, Dorvo %.1f ms (%.2f x), first start in a session %.1f ms (%.2f x)\n",
            t, d, d / t, f, f / t }'
}
report 1 "the tray item registered with the watcher"
report 2 "the item answering the host (its picture)"
echo "Load average (1, 5, 15 min) before: $load_before, after: $load_after ($(nproc) cores)"
