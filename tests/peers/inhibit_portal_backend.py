#!/usr/bin/python3
"""A desktop's Inhibit portal backend (org.freedesktop.impl.portal.Inhibit) for the real xdg-desktop-portal.

Usage: inhibit_portal_backend.py LOG [BUS_NAME]
Owns BUS_NAME (default org.freedesktop.impl.portal.desktop.test) on the session bus and appends one JSON line
to LOG per event: {"event": "inhibit", "handle", "app_id", "window", "flags", "reason"} when the portal asks
for a hold, {"event": "close", "handle"} when it releases one.
Start xdg-desktop-portal after it with XDG_DESKTOP_PORTAL_DIR=<portals folder beside this script> (its
test.portal names this backend for the desktop "test") and XDG_CURRENT_DESKTOP=test:
    XDG_DESKTOP_PORTAL_DIR=tests/peers/portals XDG_CURRENT_DESKTOP=test /usr/libexec/xdg-desktop-portal
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from peer_log import EventLog


class Hold(dbus.service.Object):
    """One held inhibition: the backend's request object, closed by the portal to release it."""

    def __init__(self, bus, handle, log):
        super().__init__(bus, handle)
        self.log = log

    @dbus.service.method("org.freedesktop.impl.portal.Request", in_signature="", out_signature="")
    def Close(self):
        self.log.record(event="close", handle=str(self.__dbus_object_path__))
        self.remove_from_connection()


class Inhibit(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.log = log

    @dbus.service.method("org.freedesktop.impl.portal.Inhibit", in_signature="ossua{sv}", out_signature="")
    def Inhibit(self, handle, app_id, window, flags, options):
        Hold(self.connection, handle, self.log)
        self.log.record(event="inhibit", handle=str(handle), app_id=str(app_id), window=str(window),
                        flags=int(flags), reason=str(options.get("reason", "")))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = sys.argv[2] if len(sys.argv) > 2 else "org.freedesktop.impl.portal.desktop.test"
    owned = dbus.service.BusName(name, bus)
    Inhibit(bus, EventLog(sys.argv[1]))
    print("ready", owned.get_name(), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
