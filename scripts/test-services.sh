# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the services the integration tests talk to, each private to this run:
# a virtual X server and two D-Bus buses (session and system) that start nothing on their own.
# Sourced by scripts/test (and the demo, the package check, the benches, the Wayland rig); the caller's `pids`
# array collects what to stop. Several runs may start at once on one machine: the X server picks a free
# display number itself, and each bus says its address once it listens.

# A private bus of type $1 (session or system) in folder $2 that starts nothing on its own; returns once it
# accepts connections, with its address in `private_bus_address`.
start_private_bus() {
    local type="$1" folder="$2"
    mkdir -p "$folder/services"
    cat >"$folder/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:path=$folder/socket</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$folder/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
CONF
    rm -f "$folder/address"
    # The daemon prints its address once it listens (the socket file appears a moment earlier).
    dbus-daemon --config-file="$folder/bus.conf" --nofork --nopidfile --print-address=1 \
        >"$folder/address" 2>"$folder/dbus.log" &
    pids+=($!)
    for _ in $(seq 200); do
        [[ -s "$folder/address" ]] && break
        sleep 0.1
    done
    [[ -s "$folder/address" ]] || { echo "the private $type bus in $folder did not start" >&2; cat "$folder/dbus.log" >&2; return 1; }
    private_bus_address="unix:path=$folder/socket"
}

# An X server started with -displayfd writes no lock file (/tmp/.X<n>-lock), and KWin chooses its XWayland's
# display by lock files alone: it would take such a server's display number and replace its socket, so that the
# server's clients reach KWin's XWayland instead (and hang, or are refused once it is gone). Writes the lock file,
# as X servers do themselves, for every listening X server that has none.
lock_x_displays() {
    local line display pid owner
    while read -r line; do
        [[ "$line" =~ \ /tmp/\.X11-unix/X([0-9]+)\ .*pid=([0-9]+) ]] || continue
        display="${BASH_REMATCH[1]}" pid="${BASH_REMATCH[2]}"
        # A lock file left by a server that is gone (its process no longer runs) is replaced.
        owner="$(tr -d ' \n' <"/tmp/.X$display-lock" 2>/dev/null || true)"
        [[ "$owner" =~ ^[0-9]+$ ]] && kill -0 "$owner" 2>/dev/null && continue
        printf '%10d\n' "$pid" >"/tmp/.X$display-lock" 2>/dev/null || true
    done < <(ss -xlpn 2>/dev/null)
}

start_test_services() {
    local work="$1"

    # A virtual X server on a display number it finds free itself, announced once it accepts connections.
    rm -f "$work/xvfb.display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 +extension XTEST +extension RANDR -nolisten tcp \
        3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        [[ -s "$work/xvfb.display" ]] && break
        sleep 0.1
    done
    local display
    display="$(head -n 1 "$work/xvfb.display" 2>/dev/null || true)"
    [[ "$display" =~ ^[0-9]+$ ]] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; return 1; }
    export DISPLAY=":$display"
    lock_x_displays

    start_private_bus session "$work/dbus-session" || return 1
    export DBUS_SESSION_BUS_ADDRESS="$private_bus_address"
    start_private_bus system "$work/dbus-system" || return 1
    export DBUS_SYSTEM_BUS_ADDRESS="$private_bus_address"
}
