# SPDX-License-Identifier: GPL-3.0-or-later
"""What the python peers in this folder share: an event log (one JSON object a line, in the file named on the
command line, echoed to stdout, each with the peer's "pid" so that a restarted peer's events can be told apart),
holds that end when their client's bus connection goes away, and the options that make a peer slow or unwilling."""
import argparse
import json
import os

import dbus


class EventLog:
    def __init__(self, path):
        self.path = path

    def record(self, **event):
        event["pid"] = os.getpid()
        with open(self.path, "a", encoding="utf-8") as log:
            log.write(json.dumps(event) + "\n")
        print(json.dumps(event), flush=True)


class ClientHolds:
    """Cookie-numbered holds by client; a client that leaves the bus loses them ("dropped" events)."""

    def __init__(self, bus, log):
        self.log = log
        self.next_cookie = 1
        self.holds = {}  # cookie -> unique name of the client
        bus.add_signal_receiver(self._owner_changed, "NameOwnerChanged", "org.freedesktop.DBus",
                                "org.freedesktop.DBus", "/org/freedesktop/DBus")

    def add(self, sender):
        cookie = self.next_cookie
        self.next_cookie += 1
        self.holds[cookie] = sender
        return cookie

    def remove(self, cookie):
        return self.holds.pop(int(cookie), None) is not None

    def _owner_changed(self, name, _old, new):
        if new:
            return
        for cookie in [c for c, sender in self.holds.items() if sender == name]:
            del self.holds[cookie]
            self.log.record(event="dropped", cookie=cookie, sender=str(name))


def arguments(doc, modes=()):
    """LOG [--delay-ms N] [--mode M]: the log file, how long the peer waits before answering a request to hold
    (0: at once), and for peers with several ways of answering, which one."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("log")
    parser.add_argument("--delay-ms", type=int, default=0)
    if modes:
        parser.add_argument("--mode", choices=modes, default=modes[0])
    return parser.parse_args()


def answer_later(delay_ms, answer):
    """Runs `answer` after `delay_ms` milliseconds from the main loop, or at once when 0."""
    from gi.repository import GLib

    if delay_ms <= 0:
        answer()
        return

    def fire():
        answer()
        return False

    GLib.timeout_add(delay_ms, fire)
