#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for KDE's global shortcut service (org.kde.kglobalaccel) on a private session bus, for
bench/peer-stall.sh: it keeps each action's keys and answers what Dorvo's KDE hot key asks, nothing more.

Usage: kglobalaccel.py
"""
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

IFACE = "org.kde.KGlobalAccel"
COMPONENT_IFACE = "org.kde.kglobalaccel.Component"


class Component(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)

    @dbus.service.method(COMPONENT_IFACE, in_signature="", out_signature="b")
    def isActive(self):
        return True


class GlobalAccel(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/kglobalaccel")
        self.bus = bus
        self.keys = {}
        self.defaults = {}
        self.components = {}

    @staticmethod
    def name(action):
        return (str(action[0]), str(action[1]))

    @dbus.service.method(IFACE, in_signature="as", out_signature="")
    def doRegister(self, action):
        self.keys.setdefault(self.name(action), [])

    @dbus.service.method(IFACE, in_signature="s", out_signature="o")
    def getComponent(self, component):
        path = "/component/" + "".join(c if c.isalnum() else "_" for c in str(component))
        if path not in self.components:
            self.components[path] = Component(self.bus, path)
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="as", out_signature="ai")
    def shortcut(self, action):
        return dbus.Array(self.keys.get(self.name(action), []), signature="i")

    @dbus.service.method(IFACE, in_signature="as", out_signature="a(ai)")
    def defaultShortcutKeys(self, action):
        return dbus.Array([dbus.Struct([dbus.Array([k, 0, 0, 0], signature="i")], signature=None)
                           for k in self.defaults.get(self.name(action), [])], signature="(ai)")

    @dbus.service.method(IFACE, in_signature="asaiu", out_signature="ai")
    def setShortcut(self, action, keys, flags):
        if int(flags) & 8:
            self.defaults[self.name(action)] = [int(k) for k in keys]
        else:
            self.keys[self.name(action)] = [int(k) for k in keys]
        return dbus.Array(self.keys.get(self.name(action), []), signature="i")

    @dbus.service.method(IFACE, in_signature="as", out_signature="b")
    def setInactive(self, action):
        return True

    @dbus.service.method(IFACE, in_signature="as", out_signature="b")
    def unRegister(self, action):
        self.keys.pop(self.name(action), None)
        return True


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = GlobalAccel(bus)
    name = dbus.service.BusName("org.kde.kglobalaccel", bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
