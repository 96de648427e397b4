#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The inhibitor part of a screen saver (org.freedesktop.ScreenSaver) on the session bus.

Usage: screen_saver.py LOG [--delay-ms N]
Appends one JSON line to LOG per event: {"event": "inhibit", "cookie", "application", "reason", "sender"},
{"event": "uninhibit", "cookie", "known"} and {"event": "dropped", "cookie", "sender"} when a client leaves
the bus while holding. Serves both /org/freedesktop/ScreenSaver and /ScreenSaver, as screen savers do.
With --delay-ms the hold is registered at once but its cookie is answered only N milliseconds later.
"""
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from peer_log import ClientHolds, EventLog, answer_later, arguments

IFACE = "org.freedesktop.ScreenSaver"


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, path, holds, log, delay_ms):
        super().__init__(bus, path)
        self.holds = holds
        self.log = log
        self.delay_ms = delay_ms

    @dbus.service.method(IFACE, in_signature="ss", out_signature="u", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, application, reason, sender=None, reply=None, error=None):
        cookie = self.holds.add(sender)
        self.log.record(event="inhibit", cookie=cookie, application=str(application), reason=str(reason),
                        sender=str(sender))
        answer_later(self.delay_ms, lambda: reply(dbus.UInt32(cookie)))

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        self.log.record(event="uninhibit", cookie=int(cookie), known=self.holds.remove(cookie))


def main():
    options = arguments(__doc__)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.freedesktop.ScreenSaver", bus)
    log = EventLog(options.log)
    holds = ClientHolds(bus, log)
    keep = [ScreenSaver(bus, path, holds, log, options.delay_ms)
            for path in ("/org/freedesktop/ScreenSaver", "/ScreenSaver")]
    print("ready", name.get_name(), len(keep), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
