#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The inhibitor part of the GNOME session manager (org.gnome.SessionManager) on the session bus.

Usage: session_manager.py LOG [--delay-ms N]
Appends one JSON line to LOG per event: {"event": "inhibit", "cookie", "app_id", "toplevel_xid", "reason",
"flags", "sender"}, {"event": "uninhibit", "cookie", "known"} and {"event": "dropped", "cookie", "sender"}
when a client leaves the bus while holding. IsInhibited(flags) answers from the holds in force.
With --delay-ms the hold is registered at once but its cookie is answered only N milliseconds later, as a busy
session manager does.
"""
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from peer_log import ClientHolds, EventLog, answer_later, arguments

IFACE = "org.gnome.SessionManager"


class SessionManager(dbus.service.Object):
    def __init__(self, bus, log, delay_ms):
        super().__init__(bus, "/org/gnome/SessionManager")
        self.log = log
        self.delay_ms = delay_ms
        self.holds = ClientHolds(bus, log)
        self.flags = {}

    @dbus.service.method(IFACE, in_signature="susu", out_signature="u", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, app_id, toplevel_xid, reason, flags, sender=None, reply=None, error=None):
        cookie = self.holds.add(sender)
        self.flags[cookie] = int(flags)
        self.log.record(event="inhibit", cookie=cookie, app_id=str(app_id), toplevel_xid=int(toplevel_xid),
                        reason=str(reason), flags=int(flags), sender=str(sender))
        answer_later(self.delay_ms, lambda: reply(dbus.UInt32(cookie)))

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def Uninhibit(self, cookie):
        self.log.record(event="uninhibit", cookie=int(cookie), known=self.holds.remove(cookie))

    @dbus.service.method(IFACE, in_signature="u", out_signature="b")
    def IsInhibited(self, flags):
        return any(self.flags[cookie] & flags for cookie in self.holds.holds)


def main():
    options = arguments(__doc__)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.gnome.SessionManager", bus)
    SessionManager(bus, EventLog(options.log), options.delay_ms)
    print("ready", name.get_name(), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
