# Starts the services the integration tests talk to, each private to this run:
# a virtual X server and two D-Bus buses (session and system) that start nothing on their own.
# Sourced by scripts/test; the caller's `pids` array collects what to stop.

start_test_services() {
    local work="$1"

    # Virtual X server on the first free display number.
    local display=99
    while [[ -e "/tmp/.X11-unix/X$display" || -e "/tmp/.X$display-lock" ]]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1920x1080x24 +extension XTEST +extension RANDR -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    export DISPLAY=":$display"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; return 1; }

    # Private session and system buses.
    local bus
    for bus in session system; do
        mkdir -p "$work/dbus-$bus/services"
        cat >"$work/dbus-$bus/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$bus</type>
  <listen>unix:path=$work/dbus-$bus/socket</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$work/dbus-$bus/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
CONF
        dbus-daemon --config-file="$work/dbus-$bus/bus.conf" --nofork --nopidfile >"$work/dbus-$bus.log" 2>&1 &
        pids+=($!)
    done
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/dbus-session/socket"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/dbus-system/socket"
    for _ in $(seq 100); do
        [[ -S "$work/dbus-session/socket" && -S "$work/dbus-system/socket" ]] && break
        sleep 0.1
    done
}
