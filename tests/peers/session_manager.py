#!/usr/bin/python3
"""The inhibitor part of the GNOME session manager (org.gnome.SessionManager) on the session bus.

Usage: session_manager.py LOG
Appends one JSON line to LOG per event: {"event": "inhibit", "cookie", "app_id", "toplevel_xid", "reason",
"flags", "sender"}, {"event": "uninhibit", "cookie", "known"} and {"event": "dropped", "cookie", "sender"}
when a client leaves the bus while holding. IsInhibited(flags) answers from the holds in force.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from peer_log import ClientHolds, EventLog

IFACE = "org.gnome.SessionManager"


class SessionManager(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/gnome/SessionManager")
        self.log = log
        self.holds = ClientHolds(bus, log)
        self.flags = {}

    @dbus.service.method(IFACE, in_signature="susu", out_signature="u", sender_keyword="sender")
    def Inhibit(self, app_id, toplevel_xid, reason, flags, sender=None):
        cookie = self.holds.add(sender)
        self.flags[cookie] = int(flags)
        self.log.record(event="inhibit", cookie=cookie, app_id=str(app_id), toplevel_xid=int(toplevel_xid),
                        reason=str(reason), flags=int(flags), sender=str(sender))
        return cookie

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def Uninhibit(self, cookie):
        self.log.record(event="uninhibit", cookie=int(cookie), known=self.holds.remove(cookie))

    @dbus.service.method(IFACE, in_signature="u", out_signature="b")
    def IsInhibited(self, flags):
        return any(self.flags[cookie] & flags for cookie in self.holds.holds)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.gnome.SessionManager", bus)
    SessionManager(bus, EventLog(sys.argv[1]))
    print("ready", name.get_name(), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
