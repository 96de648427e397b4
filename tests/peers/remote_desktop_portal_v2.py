#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop portal's remote desktop as version 2 offers it (xdg-desktop-portal 1.18 and later; Debian 12 has
version 1), standing in for the portal itself (org.freedesktop.portal.Desktop), with the user's dialog in the
test's hands.

Usage: remote_desktop_portal_v2.py LOG [--consent grant|deny] [--keep yes|no]
CreateSession, SelectDevices and Start answer through their requests' Response signals, as the portal does. Start
shows the dialog (the user answers --consent) unless SelectDevices offered the restore token that the last granted
Start handed out with persist_mode 2 (--keep yes: the user let the answer be kept; no: Start hands out no token).
Each token is good once. One JSON line per event in LOG: {"event": "create", "session"}, {"event": "select",
"session", "options"} (every option, as JSON), {"event": "start", "session", "dialog", "granted", "token"} (the
token handed out, or ""), {"event": "motion", "session", "dx", "dy"} and {"event": "close", "session"}.
"""
import argparse
import uuid

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from peer_log import EventLog

SERVICE = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.RemoteDesktop"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
POINTER = 2


def plain(value):
    """A D-Bus value as JSON."""
    if isinstance(value, (dbus.Boolean,)):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte, dbus.Int16, dbus.UInt16)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    return str(value)


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, bus, path, log):
        super().__init__(bus, path)
        self.path = path
        self.log = log
        self.restore = None
        self.persist = 0
        self.started = False

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.log.record(event="close", session=self.path)
        self.remove_from_connection()

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus, log, consent, keep):
        super().__init__(bus, PATH)
        self.bus = bus
        self.log = log
        self.consent = consent
        self.keep = keep
        self.sessions = {}
        self.valid_token = None

    def _request(self, sender, options):
        name = str(sender)[1:].replace(".", "_")
        path = "%s/request/%s/%s" % (PATH, name, str(options.get("handle_token", "t")))
        return Request(self.bus, path), path

    def _answer(self, request, code, results):
        def fire():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.timeout_add(20, fire)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[str(name)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if str(interface) != IFACE:
            return dbus.Dictionary({}, signature="sv")
        return dbus.Dictionary({"AvailableDeviceTypes": dbus.UInt32(3), "version": dbus.UInt32(2)}, signature="sv")

    @dbus.service.method(IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        request, path = self._request(sender, options)
        name = str(sender)[1:].replace(".", "_")
        handle = "%s/session/%s/%s" % (PATH, name, str(options["session_handle_token"]))
        self.sessions[handle] = Session(self.bus, handle, self.log)
        self.log.record(event="create", session=handle)
        self._answer(request, 0, {"session_handle": handle})
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        request, path = self._request(sender, options)
        record = {str(k): plain(v) for k, v in options.items() if str(k) != "handle_token"}
        self.log.record(event="select", session=str(session), options=record)
        own = self.sessions[str(session)]
        own.persist = int(options.get("persist_mode", 0))
        own.restore = str(options["restore_token"]) if "restore_token" in options else None
        self._answer(request, 0, {})
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent_window, options, sender=None):
        request, path = self._request(sender, options)
        own = self.sessions[str(session)]
        restored = own.restore is not None and own.restore == self.valid_token
        # A token is good once, whatever comes of it.
        self.valid_token = None
        granted = restored or self.consent == "grant"
        token = ""
        if granted and own.persist == 2 and self.keep == "yes":
            token = str(uuid.uuid4())
            self.valid_token = token
        self.log.record(event="start", session=str(session), dialog=not restored, granted=granted, token=token)
        if granted:
            own.started = True
            results = {"devices": dbus.UInt32(POINTER)}
            if token:
                results["restore_token"] = token
            self._answer(request, 0, results)
        else:
            self._answer(request, 1, {})
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="oa{sv}dd", out_signature="")
    def NotifyPointerMotion(self, session, options, dx, dy):
        self.log.record(event="motion", session=str(session), dx=float(dx), dy=float(dy))


class Control(dbus.service.Object):
    def __init__(self, bus, portal):
        super().__init__(bus, "/org/dorvo/test")
        self.portal = portal

    @dbus.service.method("org.dorvo.test.RemoteDesktop", in_signature="s", out_signature="")
    def SetConsent(self, consent):
        self.portal.consent = str(consent)

    @dbus.service.method("org.dorvo.test.RemoteDesktop", in_signature="", out_signature="")
    def Revoke(self):
        """The user withdraws the kept answer in the desktop's settings."""
        self.portal.valid_token = None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("log")
    parser.add_argument("--consent", choices=("grant", "deny"), default="grant")
    parser.add_argument("--keep", choices=("yes", "no"), default="yes")
    options = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = EventLog(options.log)
    portal = Portal(bus, log, options.consent, options.keep)
    keep = [portal, Control(bus, portal)]
    name = dbus.service.BusName(SERVICE, bus)
    print("ready", name.get_name(), len(keep), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
