#!/usr/bin/python3
"""A desktop notification service for tests, run on a bus of its own under dbus-run-session.

It prints the bus address on its first line, takes the name org.freedesktop.Notifications
(unless started with --no-service, which leaves the bus without one) and prints "ready".
Every Notify call is appended as one JSON line to the file named by its first argument.
"""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

LOG = sys.argv[1]
NAME = "org.freedesktop.Notifications"


class Recorder(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.next_id = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.next_id += 1
        with open(LOG, "a") as log:
            log.write(json.dumps({"app": str(app_name), "summary": str(summary), "body": str(body)}) + "\n")
        return dbus.UInt32(self.next_id)

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("recorder", "vantelo-tests", "1", "1.2")


DBusGMainLoop(set_as_default=True)
print(os.environ["DBUS_SESSION_BUS_ADDRESS"], flush=True)
bus = dbus.SessionBus()
if "--no-service" not in sys.argv:
    name = dbus.service.BusName(NAME, bus)
    recorder = Recorder(bus)
print("ready", flush=True)
GLib.MainLoop().run()
