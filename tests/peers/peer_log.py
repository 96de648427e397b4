"""What the python peers in this folder share: an event log (one JSON object a line, in the file named on the
command line, echoed to stdout) and holds that end when their client's bus connection goes away."""
import json

import dbus


class EventLog:
    def __init__(self, path):
        self.path = path

    def record(self, **event):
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
