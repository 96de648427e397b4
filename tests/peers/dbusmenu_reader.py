#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A com.canonical.dbusmenu reader, as a tray host uses one, for tests of a tray item's menu.

  dbusmenu_reader.py layout SERVICE PATH       prints the menu as JSON: the interface's properties and each
                                               top-level item's id, type, label, visible and enabled
  dbusmenu_reader.py click SERVICE PATH LABEL  sends the event "clicked" to the shown item with that label
  dbusmenu_reader.py watch SERVICE PATH        prints "ready" once listening, then the first LayoutUpdated or
                                               ItemsPropertiesUpdated from SERVICE as JSON, and ends
PATH "item" stands for the Menu property of the StatusNotifierItem at /StatusNotifierItem of SERVICE.
Labels are shown without their access-key marks ("__" is one "_"). Exits 1 on a bus error.
"""
import json
import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


def unmark(label):
    out, i = [], 0
    while i < len(label):
        if label[i] == "_":
            if label[i + 1:i + 2] == "_":
                out.append("_")
                i += 1
        else:
            out.append(label[i])
        i += 1
    return "".join(out)


def menu_path(bus, service, path):
    if path != "item":
        return path
    item = bus.get_object(service, "/StatusNotifierItem")
    return str(item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=PROPERTIES))


def layout(menu):
    revision, (root_id, root_props, children) = menu.GetLayout(0, -1, dbus.Array([], signature="s"),
                                                               dbus_interface=MENU)
    items = []
    for child in children:
        child_id, props, _ = child
        items.append({
            "id": int(child_id),
            "type": str(props.get("type", "standard")),
            "label": unmark(str(props.get("label", ""))),
            "visible": bool(props.get("visible", True)),
            "enabled": bool(props.get("enabled", True)),
        })
    all_props = menu.GetAll(MENU, dbus_interface=PROPERTIES)
    return {
        "revision": int(revision),
        "root": {"id": int(root_id), "children-display": str(root_props.get("children-display", ""))},
        "version": int(all_props["Version"]),
        "textDirection": str(all_props["TextDirection"]),
        "status": str(all_props["Status"]),
        "iconThemePath": [str(p) for p in all_props["IconThemePath"]],
        "items": items,
    }


def main():
    command, service, path = sys.argv[1], sys.argv[2], sys.argv[3]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    path = menu_path(bus, service, path)
    menu = bus.get_object(service, path)
    if command == "layout":
        print(json.dumps(layout(menu)))
    elif command == "click":
        label = sys.argv[4]
        shown = [i for i in layout(menu)["items"] if i["label"] == label and i["visible"] and i["type"] != "separator"]
        if len(shown) != 1:
            print("no shown item labelled %r" % label, file=sys.stderr)
            sys.exit(2)
        menu.Event(shown[0]["id"], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU)
        print(shown[0]["id"])
    elif command == "watch":
        loop = GLib.MainLoop()
        seen = []

        def layout_updated(revision, parent):
            seen.append({"signal": "LayoutUpdated", "revision": int(revision), "parent": int(parent)})
            loop.quit()

        def properties_updated(updated, removed):
            seen.append({"signal": "ItemsPropertiesUpdated",
                         "updated": [{"id": int(i), "properties": {str(k): (unmark(str(v)) if k == "label" else
                                                                           bool(v) if isinstance(v, dbus.Boolean)
                                                                           else str(v))
                                                                  for k, v in props.items()}}
                                     for i, props in updated],
                         "removed": [[int(i), [str(n) for n in names]] for i, names in removed]})
            loop.quit()

        bus.add_signal_receiver(layout_updated, "LayoutUpdated", MENU, service, path)
        bus.add_signal_receiver(properties_updated, "ItemsPropertiesUpdated", MENU, service, path)
        # A round trip, so the match rules are in place before "ready" is said.
        bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").GetId(dbus_interface="org.freedesktop.DBus")
        print("ready", flush=True)
        GLib.timeout_add_seconds(60, loop.quit)
        loop.run()
        print(json.dumps(seen[0] if seen else None))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


try:
    main()
except dbus.exceptions.DBusException as error:
    print(error, file=sys.stderr)
    sys.exit(1)
