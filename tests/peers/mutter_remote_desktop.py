#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""GNOME's remote desktop service (org.gnome.Mutter.RemoteDesktop) and GNOME's screen saver (org.gnome.ScreenSaver)
on the session bus, as far as a client that moves the pointer sees them, with what the user and GNOME Shell do
to them in a test's hands.

Usage: mutter_remote_desktop.py LOG
CreateSession makes a session object under /org/gnome/Mutter/RemoteDesktop/Session; its Start, Stop and
NotifyPointerMotionRelative work as Mutter's do (Stop closes the session and emits Closed). One JSON line per event
in LOG: {"event": "create", "session"}, {"event": "start", "session"}, {"event": "stop", "session"},
{"event": "motion", "session", "dx", "dy"} and {"event": "closed", "session", "why"} when the test closes the
sessions. The test's own object /org/dorvo/test (interface org.dorvo.test.Mutter) has CloseSessions() (the user
presses Stop on the sharing indicator: every session emits Closed and goes) and Lock() (the screen locks: the screen
saver turns active, tells ActiveChanged(true), then the sessions close, as GNOME Shell inhibits remote desktop
at a lock), LockClosingFirst() (the same, the sessions closing a moment before the screen saver turns active)
and Unlock().
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from peer_log import EventLog

SERVICE = "org.gnome.Mutter.RemoteDesktop"
PATH = "/org/gnome/Mutter/RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
SAVER = "org.gnome.ScreenSaver"


class Session(dbus.service.Object):
    def __init__(self, bus, path, log, sessions):
        super().__init__(bus, path)
        self.path = path
        self.log = log
        self.sessions = sessions
        self.started = False

    def close(self, why):
        self.log.record(event="closed", session=self.path, why=why)
        self.Closed()
        self.sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Start(self):
        if self.started:
            raise dbus.exceptions.DBusException("Already started", name="org.freedesktop.DBus.Error.Failed")
        self.started = True
        self.log.record(event="start", session=self.path)

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Stop(self):
        self.log.record(event="stop", session=self.path)
        self.Closed()
        self.sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.method(SESSION, in_signature="dd", out_signature="")
    def NotifyPointerMotionRelative(self, dx, dy):
        if not self.started:
            raise dbus.exceptions.DBusException("Session not started", name="org.freedesktop.DBus.Error.Failed")
        self.log.record(event="motion", session=self.path, dx=float(dx), dy=float(dy))

    @dbus.service.signal(SESSION, signature="")
    def Closed(self):
        pass


class RemoteDesktop(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.bus = bus
        self.log = log
        self.sessions = {}
        self.next = 1
        self.inhibited = False

    @dbus.service.method("org.gnome.Mutter.RemoteDesktop", in_signature="", out_signature="o")
    def CreateSession(self):
        if self.inhibited:
            raise dbus.exceptions.DBusException("Session creation inhibited", name="org.freedesktop.DBus.Error.Failed")
        path = "%s/Session/u%d" % (PATH, self.next)
        self.next += 1
        self.sessions[path] = Session(self.bus, path, self.log, self.sessions)
        self.log.record(event="create", session=path)
        return dbus.ObjectPath(path)

    def close_all(self, why):
        for session in list(self.sessions.values()):
            session.close(why)


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/ScreenSaver")
        self.active = False

    @dbus.service.method(SAVER, in_signature="", out_signature="b")
    def GetActive(self):
        return self.active

    @dbus.service.signal(SAVER, signature="b")
    def ActiveChanged(self, active):
        pass


class Control(dbus.service.Object):
    def __init__(self, bus, remote_desktop, saver):
        super().__init__(bus, "/org/dorvo/test")
        self.remote_desktop = remote_desktop
        self.saver = saver

    @dbus.service.method("org.dorvo.test.Mutter", in_signature="", out_signature="")
    def CloseSessions(self):
        self.remote_desktop.close_all("user")

    @dbus.service.method("org.dorvo.test.Mutter", in_signature="", out_signature="")
    def Lock(self):
        self.saver.active = True
        self.saver.ActiveChanged(True)
        self.remote_desktop.inhibited = True
        self.remote_desktop.close_all("lock")

    @dbus.service.method("org.dorvo.test.Mutter", in_signature="", out_signature="")
    def LockClosingFirst(self):
        """A lock whose sessions close a moment before the screen saver turns active."""
        self.remote_desktop.inhibited = True
        self.remote_desktop.close_all("lock")

        def activate():
            self.saver.active = True
            self.saver.ActiveChanged(True)
            return False

        GLib.timeout_add(300, activate)

    @dbus.service.method("org.dorvo.test.Mutter", in_signature="", out_signature="")
    def Unlock(self):
        self.remote_desktop.inhibited = False
        self.saver.active = False
        self.saver.ActiveChanged(False)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = EventLog(sys.argv[1])
    remote_desktop = RemoteDesktop(bus, log)
    saver = ScreenSaver(bus)
    keep = [remote_desktop, saver, Control(bus, remote_desktop, saver)]
    saver_name = dbus.service.BusName(SAVER, bus)
    name = dbus.service.BusName(SERVICE, bus)
    print("ready", name.get_name(), saver_name.get_name(), len(keep), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
