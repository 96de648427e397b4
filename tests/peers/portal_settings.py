#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
'''A settings portal (org.freedesktop.portal.Settings) holding org.gnome.desktop.interface enable-animations.

Usage: portal_settings.py VERSION ANIMATIONS
  VERSION     1: only Read, which wraps the value in one more variant (as xdg-desktop-portal 1.16 does);
              2: ReadOne as well.
  ANIMATIONS  true, false, or absent (the setting does not exist).
The test changes the setting with app.dorvo.Test.SetSetting(s namespace, s key, v value), which sends
SettingChanged as the portal does.
'''

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SETTINGS = 'org.freedesktop.portal.Settings'


class Settings(dbus.service.Object):
    def __init__(self, bus, version, values):
        super().__init__(bus, '/org/freedesktop/portal/desktop')
        self.version = version
        self.values = values

    def lookup(self, namespace, key):
        if (namespace, key) not in self.values:
            raise dbus.exceptions.DBusException('Requested setting not found',
                                                name='org.freedesktop.portal.Error.NotFound')
        return self.values[(namespace, key)]

    @dbus.service.method(SETTINGS, in_signature='ss', out_signature='v')
    def Read(self, namespace, key):
        value = self.lookup(namespace, key)
        return dbus.Boolean(value, variant_level=1) if isinstance(value, bool) else dbus.String(value, variant_level=1)

    @dbus.service.method(SETTINGS, in_signature='ss', out_signature='v', connection_keyword='connection')
    def ReadOne(self, namespace, key, connection=None):
        if self.version < 2:
            raise dbus.exceptions.DBusException('No such method ReadOne',
                                                name='org.freedesktop.DBus.Error.UnknownMethod')
        return self.lookup(namespace, key)

    @dbus.service.signal(SETTINGS, signature='ssv')
    def SettingChanged(self, namespace, key, value):
        pass

    @dbus.service.method('app.dorvo.Test', in_signature='ssv', out_signature='')
    def SetSetting(self, namespace, key, value):
        self.values[(str(namespace), str(key))] = bool(value) if isinstance(value, dbus.Boolean) else value
        self.SettingChanged(namespace, key, value)


def main():
    version = int(sys.argv[1])
    animations = sys.argv[2]
    values = {}
    if animations != 'absent':
        values[('org.gnome.desktop.interface', 'enable-animations')] = animations == 'true'
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    settings = Settings(bus, version, values)  # noqa: F841 (kept alive by the main loop)
    name = dbus.service.BusName('org.freedesktop.portal.Desktop', bus)  # noqa: F841
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
