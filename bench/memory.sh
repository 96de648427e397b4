#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Dorvo's resident memory beside a minimal Qt 6 tray's, in one run on the same private X server, buses and tray
# host (a StatusNotifierWatcher peer): each waiting in the tray with nothing shown, then Dorvo with his panel
# open, and a minute after it closed; then a first launch (no autostart entry), with the login suggestion on
# screen and 10 s after it was answered ("Not now", by Escape as a user would). Prints VmRSS in MiB and where
# Dorvo's resident pages are (smaps).
#   bench/memory.sh [DORVO_BINARY] [SETTLE_SECONDS] [AFTER_CLOSE_SECONDS]
# Build the release program first: cmake --preset release && cmake --build --preset release --target dorvo
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dorvo="${1:-$root/build/release/src/dorvo}"
settle="${2:-10}"
after="${3:-60}"
[[ -x "$dorvo" ]] || { echo "memory: build the release program first (cmake --build --preset release)" >&2; exit 1; }
work="$(mktemp -d /tmp/dorvo-memory.XXXXXX)"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME/autostart" "$work/first/.config"
# Launch at login already on: no first-launch suggestion on screen while Dorvo is measured in the tray.
printf '[Desktop Entry]\nType=Application\nName=Dorvo\nExec=%s\n' "$dorvo" >"$XDG_CONFIG_HOME/autostart/app.dorvo.Dorvo.desktop"

# shellcheck source=scripts/test-services.sh
source "$root/scripts/test-services.sh"
start_test_services "$work"
/usr/bin/python3 "$root/tests/peers/status_notifier_watcher.py" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true && break
    sleep 0.1
done

# The baseline: built here, so the script needs nothing but Qt's development files.
c++ -O2 -std=c++17 -fPIC "$root/bench/memory/BaselineTray.cpp" -o "$work/baseline-tray" \
    $(pkg-config --cflags --libs Qt6Widgets)

rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
times() { awk -v k="$1" -v b="$baseline_kib" 'BEGIN { printf "%.2f", k / b }'; }
# The first-launch suggestion's window (a dialog titled "Dorvo"), waited for up to 20 s.
alert_window() {
    local id
    for _ in $(seq 200); do
        id="$(xdotool search --onlyvisible --name '^Dorvo$' 2>/dev/null | head -n 1 || true)"
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
activate_item() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.dorvo.Test.ActivateItem int32:900 int32:10 >/dev/null
}
# Resident KiB per kind of mapping: the malloc heap and other anonymous memory, fonts, shared libraries, the rest.
breakdown() {
    awk '
        /^[0-9a-f]+-[0-9a-f]+ / { path = $6; kind = "other files";
            if (path == "") kind = "anonymous (malloc arenas, stacks)";
            else if (path == "[heap]") kind = "[heap] (main malloc arena)";
            else if (path ~ /^\[/) kind = "kernel " path;
            else if (path ~ /\.(ttf|otf|ttc|pcf)(\.gz)?$/) kind = "fonts";
            else if (path ~ /\.so/) kind = "shared libraries";
            else if (path ~ /memfd|SYSV|\/dev\/shm/) kind = "shared memory (X, D-Bus)";
            next }
        /^Rss:/ { rss[kind] += $2; if (kind == "shared libraries" || kind == "other files" || kind == "fonts") file[path] += $2 }
        END {
            for (k in rss) if (rss[k] >= 51) printf "    %-36s %7.1f MiB\n", k, rss[k] / 1024
            n = 0
            for (f in file) order[n++] = f
            for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (file[order[j]] > file[order[i]]) { t = order[i]; order[i] = order[j]; order[j] = t }
            for (i = 0; i < n && i < 8; i++) printf "      %-60s %6.1f MiB\n", order[i], file[order[i]] / 1024
        }' "/proc/$1/smaps"
}

"$work/baseline-tray" >/dev/null 2>&1 &
baseline=$!
pids+=($baseline)
sleep "$settle"
baseline_kib="$(rss_kib "$baseline")"
kill "$baseline"
wait "$baseline" 2>/dev/null || true

"$dorvo" >/dev/null 2>"$work/dorvo.log" &
dorvo_pid=$!
pids+=($dorvo_pid)
sleep "$settle"
idle_kib="$(rss_kib "$dorvo_pid")"
idle_breakdown="$(breakdown "$dorvo_pid")"
activate_item
sleep 5
open_kib="$(rss_kib "$dorvo_pid")"
activate_item
sleep "$after"
closed_kib="$(rss_kib "$dorvo_pid")"
closed_breakdown="$(breakdown "$dorvo_pid")"
kill "$dorvo_pid"
wait "$dorvo_pid" 2>/dev/null || true

# A first launch: no autostart entry, so the login suggestion comes up 0.7 s after launching.
HOME="$work/first" XDG_CONFIG_HOME="$work/first/.config" "$dorvo" >/dev/null 2>"$work/dorvo-first.log" &
first_pid=$!
pids+=($first_pid)
alert="$(alert_window)" || { echo "memory: the first-launch suggestion did not show" >&2; exit 1; }
sleep "$settle"
suggestion_kib="$(rss_kib "$first_pid")"
xdotool windowfocus --sync "$alert" key Escape
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Dorvo$' >/dev/null 2>&1 || break
    sleep 0.1
done
sleep 10
answered_kib="$(rss_kib "$first_pid")"
answered_breakdown="$(breakdown "$first_pid")"

echo "Resident memory (VmRSS), same X server, buses and tray host:"
printf '  minimal Qt 6 tray, in the tray:                    %6s MiB\n' "$(mib "$baseline_kib")"
printf '  Dorvo, in the tray, nothing shown:                 %6s MiB  %5s x\n' "$(mib "$idle_kib")" "$(times "$idle_kib")"
printf '  Dorvo, panel open (5 s):                           %6s MiB  %5s x\n' "$(mib "$open_kib")" "$(times "$open_kib")"
printf '  Dorvo, %3s s after the panel closed:               %6s MiB  %5s x\n' "$after" "$(mib "$closed_kib")" \
    "$(times "$closed_kib")"
printf '  Dorvo, first launch, login suggestion showing:     %6s MiB  %5s x\n' "$(mib "$suggestion_kib")" \
    "$(times "$suggestion_kib")"
printf '  Dorvo, first launch, 10 s after it was answered:   %6s MiB  %5s x\n' "$(mib "$answered_kib")" \
    "$(times "$answered_kib")"
echo "Dorvo in the tray, by mapping:"
echo "$idle_breakdown"
echo "Dorvo $after s after the panel closed, by mapping:"
echo "$closed_breakdown"
echo "Dorvo 10 s after the first launch's suggestion was answered, by mapping:"
echo "$answered_breakdown"
