#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A desktop's Inhibit portal backend (org.freedesktop.impl.portal.Inhibit) for the real xdg-desktop-portal,
with the remote desktop backend of remote_desktop_backend.py beside it under the same name.

Usage: inhibit_portal_backend.py LOG [--bus-name NAME] [--mode agree|refuse|silent] [--delay-ms N]
                                 [--desktop none|gnome|kde] [--consent grant|deny] [--consent-delay-ms N]
Owns NAME (default org.freedesktop.impl.portal.desktop.test) on the session bus and appends one JSON line
to LOG per event: {"event": "inhibit", "handle", "app_id", "window", "flags", "reason"} when the portal asks
for a hold, {"event": "close", "handle"} when it releases one, {"event": "refused", "handle"} when it refuses.
How it answers the portal's Inhibit (after --delay-ms milliseconds): "agree" holds, "refuse" answers with an
error (as a backend that cannot inhibit these flags does; the portal turns it into Response 2), "silent" never
answers. The request object exists from the moment of asking, so the portal can close it in every case.
With --desktop a held inhibition is passed on as the desktops' own backends do: "gnome" to the session manager
(org.gnome.SessionManager.Inhibit, and the portal is answered once it has), "kde" to PowerDevil's policy agent
(AddInhibition, and the portal is answered at once, without waiting for PowerDevil); Close gives it back there.
"none" (the default) keeps it here alone.
Start xdg-desktop-portal after it with XDG_DESKTOP_PORTAL_DIR=<portals folder beside this script> (its
test.portal names this backend for the desktop "test") and XDG_CURRENT_DESKTOP=test:
    XDG_DESKTOP_PORTAL_DIR=tests/peers/portals XDG_CURRENT_DESKTOP=test /usr/libexec/xdg-desktop-portal
"""
import argparse

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from peer_log import EventLog, answer_later
from remote_desktop_backend import RemoteDesktop


class Hold(dbus.service.Object):
    """One held inhibition: the backend's request object, closed by the portal to release it."""

    def __init__(self, bus, handle, log):
        super().__init__(bus, handle)
        self.log = log
        self.release = None  # gives the inhibition back to the desktop, once passed on

    @dbus.service.method("org.freedesktop.impl.portal.Request", in_signature="", out_signature="")
    def Close(self):
        self.log.record(event="close", handle=str(self.__dbus_object_path__))
        if self.release:
            self.release()
        self.remove_from_connection()


def pass_on(bus, desktop, hold, app_id, flags, reason, reply):
    """Passes the held inhibition on to the desktop's own service, as its portal backend does."""
    def fail(exception):
        print("passing the hold on failed:", exception, flush=True)
        reply()

    if desktop == "gnome":
        manager = bus.get_object("org.gnome.SessionManager", "/org/gnome/SessionManager")

        def held(cookie):
            hold.release = lambda: manager.Uninhibit(cookie, dbus_interface="org.gnome.SessionManager",
                                                     ignore_reply=True)
            reply()

        manager.Inhibit(app_id, dbus.UInt32(0), reason, dbus.UInt32(flags), dbus_interface="org.gnome.SessionManager",
                        reply_handler=held, error_handler=fail)
    elif desktop == "kde":
        agent_name = "org.kde.Solid.PowerManagement.PolicyAgent"
        agent = bus.get_object(agent_name, "/org/kde/Solid/PowerManagement/PolicyAgent")
        # The policy agent's kinds: 1 no suspend (InterruptSession), 4 no screen blanking (ChangeScreenSettings).
        policies = (1 if flags & 4 else 0) | (4 if flags & 8 else 0)

        def held(cookie):
            hold.release = lambda: agent.ReleaseInhibition(cookie, dbus_interface=agent_name, ignore_reply=True)

        agent.AddInhibition(dbus.UInt32(policies), app_id, reason, dbus_interface=agent_name, reply_handler=held,
                            error_handler=lambda e: print("AddInhibition failed:", e, flush=True))
        reply()
    else:
        reply()


class Inhibit(dbus.service.Object):
    def __init__(self, bus, log, mode, delay_ms, desktop):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.log = log
        self.mode = mode
        self.delay_ms = delay_ms
        self.desktop = desktop

    @dbus.service.method("org.freedesktop.impl.portal.Inhibit", in_signature="ossua{sv}", out_signature="",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, handle, app_id, window, flags, options, reply=None, error=None):
        hold = Hold(self.connection, handle, self.log)
        self.log.record(event="inhibit", handle=str(handle), app_id=str(app_id), window=str(window),
                        flags=int(flags), reason=str(options.get("reason", "")))
        if self.mode == "agree":
            reason = str(options.get("reason", ""))
            answer_later(self.delay_ms,
                         lambda: pass_on(self.connection, self.desktop, hold, str(app_id), int(flags), reason, reply))
        elif self.mode == "refuse":
            def refuse():
                if any(True for _ in hold.locations):  # not closed meanwhile
                    hold.remove_from_connection()
                    self.log.record(event="refused", handle=str(handle))
                error(dbus.exceptions.DBusException("inhibiting these flags is not supported",
                                                    name="org.freedesktop.DBus.Error.NotSupported"))

            answer_later(self.delay_ms, refuse)


class Backend(Inhibit, RemoteDesktop):
    """Both backends on the one object path the portal calls."""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("log")
    parser.add_argument("--bus-name", default="org.freedesktop.impl.portal.desktop.test")
    parser.add_argument("--mode", choices=("agree", "refuse", "silent"), default="agree")
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--desktop", choices=("none", "gnome", "kde"), default="none")
    parser.add_argument("--consent", choices=("grant", "deny"), default="grant")
    parser.add_argument("--consent-delay-ms", type=int, default=0)
    options = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    owned = dbus.service.BusName(options.bus_name, bus)
    log = EventLog(options.log)
    backend = Backend(bus, log, options.mode, options.delay_ms, options.desktop)
    backend.serve_remote_desktop(bus, log, options.consent, options.consent_delay_ms)
    print("ready", owned.get_name(), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
