#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A StatusNotifierWatcher with a registered host, for tests of a tray item.

Owns org.kde.StatusNotifierWatcher on the session bus, records each RegisterStatusNotifierItem call (the
item's service as given, and its sender), and on request clicks an item: Test.ActivateItem(x, y) calls
Activate(x, y) on the last registered item, as a tray host does when the user clicks it.

The host can leave and come back while the watcher stays (Test.SetHostRegistered(b), announced with
StatusNotifierHostUnregistered / StatusNotifierHostRegistered), and the watcher can refuse registrations
(Test.SetRefusing(b), or "--refuse" on the command line: RegisterStatusNotifierItem then answers an error).
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
TEST = "org.dorvo.Test"
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []  # (service, sender)
        self.host = True
        self.refusing = "--refuse" in sys.argv[1:]

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([s for s, _ in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if self.refusing:
            raise dbus.exceptions.DBusException("the watcher takes no items", name="org.dorvo.Test.Refused")
        self.items.append((str(service), str(sender)))
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostUnregistered(self):
        pass

    @dbus.service.method(TEST, in_signature="b")
    def SetHostRegistered(self, registered):
        self.host = bool(registered)
        if self.host:
            self.StatusNotifierHostRegistered()
        else:
            self.StatusNotifierHostUnregistered()

    @dbus.service.method(TEST, in_signature="b")
    def SetRefusing(self, refusing):
        self.refusing = bool(refusing)

    @dbus.service.method(TEST, out_signature="a(ss)")
    def Items(self):
        return dbus.Array(self.items, signature="(ss)")

    @dbus.service.method(TEST, in_signature="ii")
    def ActivateItem(self, x, y):
        service, sender = self.items[-1]
        # An item registers either a bus name or an object path on its sender's connection.
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        item = self.bus.get_object(name, path)
        item.Activate(x, y, dbus_interface="org.kde.StatusNotifierItem", reply_handler=lambda: None,
                      error_handler=lambda e: None)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
watcher = Watcher(bus)
name = dbus.service.BusName(WATCHER, bus)
GLib.MainLoop().run()
