#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The inhibition part of KDE's PowerDevil on the session bus: its policy agent
(org.kde.Solid.PowerManagement.PolicyAgent) and the freedesktop power management inhibitor
(org.freedesktop.PowerManagement, /org/freedesktop/PowerManagement/Inhibit), both over one list of holds.

Usage: power_devil.py LOG [--no-policy-agent]
Appends one JSON line to LOG per event: {"event": "inhibit", "cookie", "types", "app", "reason", "sender"} for
AddInhibition or Inhibit, {"event": "uninhibit", "cookie", "known"} for ReleaseInhibition or UnInhibit, and
{"event": "list"} / {"event": "has"} when asked what it holds (ListInhibitions; HasInhibition or HasInhibit).
ListInhibitions answers (app, reason) per hold in force. With --no-policy-agent only the freedesktop name is
owned (an older or other power manager), and the policy agent's name stays unowned.
Holds given through Inhibit count as policy-agent types 1 (the session is not interrupted: no suspend).
"""
import argparse

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from peer_log import ClientHolds, EventLog

AGENT = "org.kde.Solid.PowerManagement.PolicyAgent"
FREEDESKTOP = "org.freedesktop.PowerManagement.Inhibit"


class Holds:
    def __init__(self, bus, log):
        self.log = log
        self.clients = ClientHolds(bus, log)
        self.details = {}  # cookie -> (types, app, reason)

    def add(self, types, app, reason, sender):
        cookie = self.clients.add(sender)
        self.details[cookie] = (int(types), str(app), str(reason))
        self.log.record(event="inhibit", cookie=cookie, types=int(types), app=str(app), reason=str(reason),
                        sender=str(sender))
        return dbus.UInt32(cookie)

    def remove(self, cookie):
        self.details.pop(int(cookie), None)
        self.log.record(event="uninhibit", cookie=int(cookie), known=self.clients.remove(cookie))

    def in_force(self):
        return [self.details[c] for c in self.clients.holds if c in self.details]


class PolicyAgent(dbus.service.Object):
    def __init__(self, bus, holds):
        super().__init__(bus, "/org/kde/Solid/PowerManagement/PolicyAgent")
        self.holds = holds

    @dbus.service.method(AGENT, in_signature="uss", out_signature="u", sender_keyword="sender")
    def AddInhibition(self, types, app, reason, sender=None):
        return self.holds.add(types, app, reason, sender)

    @dbus.service.method(AGENT, in_signature="u", out_signature="")
    def ReleaseInhibition(self, cookie):
        self.holds.remove(cookie)

    @dbus.service.method(AGENT, in_signature="", out_signature="a(ss)")
    def ListInhibitions(self):
        self.holds.log.record(event="list")
        return dbus.Array([dbus.Struct((app, reason), signature="ss") for _, app, reason in self.holds.in_force()],
                          signature="(ss)")

    @dbus.service.method(AGENT, in_signature="u", out_signature="b")
    def HasInhibition(self, types):
        self.holds.log.record(event="has")
        return any(held & types for held, _, _ in self.holds.in_force())


class Inhibit(dbus.service.Object):
    def __init__(self, bus, holds):
        super().__init__(bus, "/org/freedesktop/PowerManagement/Inhibit")
        self.holds = holds

    @dbus.service.method(FREEDESKTOP, in_signature="ss", out_signature="u", sender_keyword="sender")
    def Inhibit(self, app, reason, sender=None):
        return self.holds.add(1, app, reason, sender)

    @dbus.service.method(FREEDESKTOP, in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        self.holds.remove(cookie)

    @dbus.service.method(FREEDESKTOP, in_signature="", out_signature="b")
    def HasInhibit(self):
        self.holds.log.record(event="has")
        return bool(self.holds.in_force())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("log")
    parser.add_argument("--no-policy-agent", action="store_true")
    options = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    holds = Holds(bus, EventLog(options.log))
    names = [dbus.service.BusName("org.freedesktop.PowerManagement", bus)]
    Inhibit(bus, holds)
    if not options.no_policy_agent:
        PolicyAgent(bus, holds)
        names.append(dbus.service.BusName(AGENT, bus))
    print("ready", " ".join(name.get_name() for name in names), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
