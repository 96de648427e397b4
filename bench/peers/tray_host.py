#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A tray host for bench/tray-start.sh: when the watcher announces an item (StatusNotifierItemRegistered), it
asks the item for its picture (IconPixmap), as a host does before it draws the item. Prints one line per item:
the wall-clock time the announcement came and the time the item answered, in seconds since the epoch.

Usage: tray_host.py (on the session bus, beside the watcher peer tests/peers/status_notifier_watcher.py)
"""
import sys
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


def registered(service):
    announced = time.time()
    # An item registers either a bus name (its picture at the default path) or an object path on its sender's
    # connection; both programs measured here register a name.
    name, path = (str(service), "/StatusNotifierItem")

    def answered(_pixmaps):
        print(f"{announced:.6f} {time.time():.6f}", flush=True)

    def failed(error):
        print(f"{announced:.6f} failed {error.get_dbus_name()}", flush=True)

    bus.call_async(name, path, "org.freedesktop.DBus.Properties", "Get", "ss",
                   ("org.kde.StatusNotifierItem", "IconPixmap"), answered, failed)


bus.add_signal_receiver(registered, signal_name="StatusNotifierItemRegistered",
                        dbus_interface="org.kde.StatusNotifierWatcher")
print("ready", flush=True)
sys.stdout.flush()
GLib.MainLoop().run()
