# SPDX-License-Identifier: GPL-3.0-or-later
"""A desktop's remote desktop portal backend (org.freedesktop.impl.portal.RemoteDesktop) for the real
xdg-desktop-portal, served by inhibit_portal_backend.py beside the Inhibit backend under the same bus name.

It offers the pointer and the keyboard and answers as the test chose (--consent): "grant" gives the pointer at
Start, "deny" answers Start with Response 1 (the user cancelled the dialog), after --consent-delay-ms milliseconds
(the dialog staying open meanwhile). Each event goes to the log as one JSON line: {"event": "rd-create",
"session"}, {"event": "rd-select", "session", "types"}, {"event": "rd-dialog", "session"} (Start asked: the dialog
opens), {"event": "rd-start", "session", "granted"} (the dialog answered),
{"event": "rd-motion", "session", "dx", "dy"}, {"event": "rd-close", "session"} (closed by the portal, for its
client), {"event": "rd-request-close", "handle"} (a question withdrawn while the dialog was open), and
{"event": "rd-ended", "session"} when the backend ends a session itself (method EndSessions of
org.dorvo.test.RemoteDesktop on /org/dorvo/test, as a user ending remote control from the desktop does). The
same object's SetConsent("grant" or "deny") changes the answer of the dialogs still to come, as a user who
answers differently the next time.
"""
import dbus
import dbus.service

from peer_log import answer_later

IMPL = "org.freedesktop.impl.portal.RemoteDesktop"
SESSION = "org.freedesktop.impl.portal.Session"
REQUEST = "org.freedesktop.impl.portal.Request"
PROPERTIES = "org.freedesktop.DBus.Properties"
KEYBOARD, POINTER = 1, 2


class Request(dbus.service.Object):
    """The backend's side of one open question; the portal closes it when its client withdraws the question."""

    def __init__(self, bus, handle, log, on_close):
        super().__init__(bus, handle)
        self.log = log
        self.on_close = on_close
        self.open = True

    def finish(self):
        if self.open:
            self.open = False
            self.remove_from_connection()

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        if self.open:
            self.log.record(event="rd-request-close", handle=str(self.__dbus_object_path__))
            self.finish()
            self.on_close()


class Session(dbus.service.Object):
    def __init__(self, bus, handle, log, sessions):
        super().__init__(bus, handle)
        self.handle = str(handle)
        self.log = log
        self.sessions = sessions
        self.started = False

    def end(self):
        self.sessions.pop(self.handle, None)
        self.remove_from_connection()

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.log.record(event="rd-close", session=self.handle)
        self.end()

    @dbus.service.signal(SESSION, signature="")
    def Closed(self):
        pass


class RemoteDesktop(dbus.service.Object):
    """The methods of the remote desktop backend, for a class that also derives from the backend object at
    /org/freedesktop/portal/desktop (one object per path); `serve_remote_desktop` sets it up. Its attributes
    carry an rd_ prefix so that they leave the other backend's alone."""

    def serve_remote_desktop(self, bus, log, consent, delay_ms):
        self.rd_bus = bus
        self.rd_log = log
        self.consent_answer = consent
        self.consent_delay_ms = delay_ms
        self.rd_sessions = {}
        self.rd_control = Control(bus, self)

    # Properties of the implementation, read by the portal when it starts.
    def _properties(self):
        return {"AvailableDeviceTypes": dbus.UInt32(KEYBOARD | POINTER), "version": dbus.UInt32(1)}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self._properties()[str(name)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._properties() if str(interface) == IMPL else {}

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        self.rd_sessions[str(session_handle)] = Session(self.rd_bus, session_handle, self.rd_log, self.rd_sessions)
        self.rd_log.record(event="rd-create", session=str(session_handle))
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def SelectDevices(self, handle, session_handle, app_id, options):
        self.rd_log.record(event="rd-select", session=str(session_handle), types=int(options.get("types", 0)))
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(IMPL, in_signature="oossa{sv}", out_signature="ua{sv}", async_callbacks=("reply", "error"))
    def Start(self, handle, session_handle, app_id, parent_window, options, reply=None, error=None):
        def withdrawn():
            reply(dbus.UInt32(2), dbus.Dictionary({}, signature="sv"))

        request = Request(self.rd_bus, handle, self.rd_log, withdrawn)
        self.rd_log.record(event="rd-dialog", session=str(session_handle))

        def answer():
            if not request.open:
                return
            request.finish()
            session = self.rd_sessions.get(str(session_handle))
            granted = self.consent_answer == "grant" and session is not None
            self.rd_log.record(event="rd-start", session=str(session_handle), granted=granted)
            if granted:
                session.started = True
                reply(dbus.UInt32(0), dbus.Dictionary({"devices": dbus.UInt32(POINTER)}, signature="sv"))
            else:
                reply(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))

        answer_later(self.consent_delay_ms, answer)

    @dbus.service.method(IMPL, in_signature="oa{sv}dd", out_signature="")
    def NotifyPointerMotion(self, session_handle, options, dx, dy):
        self.rd_log.record(event="rd-motion", session=str(session_handle), dx=float(dx), dy=float(dy))

    def end_sessions(self):
        for session in list(self.rd_sessions.values()):
            self.rd_log.record(event="rd-ended", session=session.handle)
            session.Closed()
            session.end()


class Control(dbus.service.Object):
    """What a test does in the user's place."""

    def __init__(self, bus, remote_desktop):
        super().__init__(bus, "/org/dorvo/test")
        self.remote_desktop = remote_desktop

    @dbus.service.method("org.dorvo.test.RemoteDesktop", in_signature="", out_signature="")
    def EndSessions(self):
        self.remote_desktop.end_sessions()

    @dbus.service.method("org.dorvo.test.RemoteDesktop", in_signature="s", out_signature="")
    def SetConsent(self, consent):
        if str(consent) not in ("grant", "deny"):
            raise dbus.exceptions.DBusException("consent is grant or deny", name="org.dorvo.test.Error")
        self.remote_desktop.consent_answer = str(consent)
