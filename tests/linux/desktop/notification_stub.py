#!/usr/bin/python3
"""A stand-in for the desktop's notification server
(org.freedesktop.Notifications) on the given session bus, for the tests of
the notices shown as desktop notifications.

Writes one tab-separated line per event to standard output, texts as JSON:
  ready
  capabilities
  notify  <id> <app name> <replaces id> <summary> <body> <actions> <expire ms>
  close   <id>                  (CloseNotification called)
Reads one command a line from standard input, as the user's doing:
  invoke  <id> <action key>     (ActionInvoked, then NotificationClosed 2)
  dismiss <id>                  (NotificationClosed 2, no action)
"""
import argparse
import json
import sys

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


def log(*fields):
    print("\t".join(str(f) for f in fields), flush=True)


class Server(dbus.service.Object):
    def __init__(self, bus, actions):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.actions = actions
        self.next_id = 41

    @dbus.service.method(INTERFACE, out_signature="as")
    def GetCapabilities(self):
        log("capabilities")
        return ["body"] + (["actions"] if self.actions else [])

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, expire):
        number = self.next_id
        self.next_id += 1
        log("notify", number, json.dumps(str(app_name)), int(replaces_id),
            json.dumps(str(summary)), json.dumps(str(body)),
            json.dumps([str(a) for a in actions]), int(expire))
        return dbus.UInt32(number)

    @dbus.service.method(INTERFACE, in_signature="u")
    def CloseNotification(self, number):
        log("close", int(number))
        self.NotificationClosed(number, 3)

    @dbus.service.method(INTERFACE, out_signature="ssss")
    def GetServerInformation(self):
        return "stub", "test", "1", "1.2"

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, number, key):
        pass

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, number, reason):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--session", required=True)
    parser.add_argument("--no-actions", action="store_true")
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(args.session)
    server = Server(bus, not args.no_actions)
    name = dbus.service.BusName("org.freedesktop.Notifications", bus)

    def command(source, condition):
        line = sys.stdin.readline()
        if not line:
            return False
        fields = line.split()
        if fields[0] == "invoke":
            server.ActionInvoked(dbus.UInt32(int(fields[1])), fields[2])
        if fields[0] in ("invoke", "dismiss"):
            server.NotificationClosed(dbus.UInt32(int(fields[1])), dbus.UInt32(2))
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    log("ready")
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    sys.exit(main())
