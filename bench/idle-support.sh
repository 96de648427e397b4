# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the idle benches (sourced): their start, waiting for the rig, and counting a program's wake-ups.

# start_idle_bench NAME [SECONDS [BUILD_DIR]]: sets seconds, dorvo and tray (the release programs, which must
# be built), makes the work folder `work` with a private HOME and runtime folder, and stops `pids` at exit.
start_idle_bench() {
    local name="$1"
    seconds="${2:-60}"
    local build="${3:-$root/build/release}"
    dorvo="$build/src/dorvo"
    tray="$build/bench/bench_minimal_tray"
    local program
    for program in "$dorvo" "$tray"; do
        [[ -x "$program" ]] || { echo "$name: build the release programs first (cmake --build --preset release)" >&2; exit 1; }
    done
    work="$(mktemp -d "/tmp/dorvo-$name.XXXXXX")"
    pids=()
    trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME/dorvo" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# The peers every idle bench needs: a tray host (recording its items) on the session bus, logind on the system bus.
start_tray_host_and_logind() {
    /usr/bin/python3 "$root/tests/peers/status_notifier_watcher.py" >"$work/tray.log" 2>&1 &
    pids+=($!)
    wait_for "the tray host" has_name session org.kde.StatusNotifierWatcher
    /usr/bin/python3 -m dbusmock --template "$root/tests/peers/logind_session.py" >"$work/logind.log" 2>&1 &
    pids+=($!)
    wait_for "logind" has_name system org.freedesktop.login1
}
wait_for() { # wait_for WHAT COMMAND...: up to 20 s
    local what="$1"
    shift
    for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
    echo "$(basename "$0"): $what did not come" >&2
    exit 1
}
has_name() { # has_name BUS NAME
    dbus-send "--$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$2" 2>/dev/null | grep -q true
}
tray_items() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.dorvo.Test.Items 2>/dev/null | grep -c 'struct' || true
}
has_tray_items() { [[ "$(tray_items)" -ge 2 ]]; }
switches() { # switches PID: "thread count" lines, the context switches of each of its threads so far
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print tid, n + 0 }' \
            "$task/status" 2>/dev/null || true
    done
}
grown() { # grown BEFORE AFTER: the switches made in between, thread by thread (a thread born since counts whole)
    awk 'NR == FNR { before[$1] = $2; next } { total += $2 - before[$1] } END { print total + 0 }' \
        <(printf '%s\n' "$1") <(printf '%s\n' "$2")
}
# measure_wakeups CASE: Dorvo's ($dorvo) and the minimal tray's ($tray_pid) wake-ups per minute over the same
# $seconds, as one line; ends the bench when Dorvo ended meanwhile (his output is in $work/dorvo.log).
measure_wakeups() {
    local d0 t0 d1 t1
    d0=$(switches "$dorvo")
    t0=$(switches "$tray_pid")
    sleep "$seconds"
    d1=$(switches "$dorvo")
    t1=$(switches "$tray_pid")
    [[ -d /proc/$dorvo ]] || { echo "$(basename "$0"): Dorvo ended during the measurement" >&2; cat "$work/dorvo.log" >&2; exit 1; }
    awk -v what="$1" -v d="$(grown "$d0" "$d1")" -v t="$(grown "$t0" "$t1")" -v s="$seconds" 'BEGIN {
        printf "%-36s Dorvo %6.1f   minimal Qt tray %6.1f   wake-ups per minute\n", what, d * 60 / s, t * 60 / s }'
}
