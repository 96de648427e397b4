# Shared by the idle benches (sourced): waiting for the rig, and counting a program's wake-ups.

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
