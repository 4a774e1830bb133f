#!/usr/bin/python3
"""Stand-ins for the screen-saver service and the power manager's inhibitor
(session bus) and logind's manager (system bus), for the sleep-prevention
tests.

Writes one tab-separated line per event to standard output:
  ready
  inhibit     <cookie> <application> <reason> <sender>
  uninhibit   <cookie> <sender>
  gone        <cookie> <sender>        (the holder left the bus)
  hung        <application>            (an Inhibit left unanswered)
  lock        <id> <what> <who> <why> <mode> <sender>
  lock-closed <id>                     (every copy of the lock's fd closed)
The power manager's events are those of the screen saver with "pm-" before
them (pm-inhibit, pm-uninhibit, pm-gone).

Like the real services, an inhibition ends when its holder leaves the bus
(screen saver) or closes the lock's descriptor (logind; the kernel closes it
when the holder dies).
"""
import argparse
import os
import sys

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib


# The test's own interface on each stand-in: a call answered, and logged, after
# every message that the caller's connection sent before it.
PING_INTERFACE = "org.zestwatch.test.Stub"


def log(*fields):
    print("\t".join(str(f) for f in fields), flush=True)


def cookie_service(interface, prefix):
    """A class of service that hands out cookies on `interface`, logging its
    events with `prefix` before their names."""

    class CookieService(dbus.service.Object):
        def __init__(self, bus, path, hang):
            super().__init__(bus, path)
            self.hang = hang
            self.cookies = {}
            self.next_cookie = 7001
            self.unanswered = []
            bus.add_signal_receiver(self.name_owner_changed, "NameOwnerChanged",
                                    "org.freedesktop.DBus", "org.freedesktop.DBus",
                                    "/org/freedesktop/DBus")

        @dbus.service.method(interface, in_signature="ss", out_signature="u",
                             sender_keyword="sender", async_callbacks=("reply", "error"))
        def Inhibit(self, application, reason, sender=None, reply=None, error=None):
            if self.hang:
                self.unanswered.append(reply)
                log(prefix + "hung", application)
                return
            cookie = self.next_cookie
            self.next_cookie += 1
            self.cookies[cookie] = sender
            log(prefix + "inhibit", cookie, application, reason, sender)
            reply(dbus.UInt32(cookie))

        @dbus.service.method(interface, in_signature="u", sender_keyword="sender")
        def UnInhibit(self, cookie, sender=None):
            if self.cookies.get(int(cookie)) != sender:
                raise dbus.exceptions.DBusException(
                    "no such inhibition", name="org.freedesktop.DBus.Error.InvalidArgs")
            del self.cookies[int(cookie)]
            log(prefix + "uninhibit", int(cookie), sender)

        @dbus.service.method(PING_INTERFACE)
        def Ping(self):
            log(prefix + "ping")

        def name_owner_changed(self, name, old_owner, new_owner):
            if new_owner or not name.startswith(":"):
                return
            for cookie, sender in list(self.cookies.items()):
                if sender == name:
                    del self.cookies[cookie]
                    log(prefix + "gone", cookie, sender)

    return CookieService


ScreenSaver = cookie_service("org.freedesktop.ScreenSaver", "")
PowerManagement = cookie_service("org.freedesktop.PowerManagement.Inhibit", "pm-")


class Login1Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        self.next_id = 1

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss",
                         out_signature="h", sender_keyword="sender")
    def Inhibit(self, what, who, why, mode, sender=None):
        lock_id = self.next_id
        self.next_id += 1
        read_end, write_end = os.pipe()

        def closed(fd, condition):
            log("lock-closed", lock_id)
            os.close(fd)
            return False

        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, read_end,
                              GLib.IOCondition.HUP | GLib.IOCondition.ERR, closed)
        log("lock", lock_id, what, who, why, mode, sender)
        handle = dbus.types.UnixFd(write_end)  # a copy; ours is closed now
        os.close(write_end)
        return handle

    @dbus.service.method(PING_INTERFACE)
    def Ping(self):
        log("login1-ping")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--session", required=True)
    parser.add_argument("--system", required=True)
    parser.add_argument("--no-screensaver", action="store_true")
    parser.add_argument("--no-login1", action="store_true")
    parser.add_argument("--screensaver-path", default="/org/freedesktop/ScreenSaver")
    parser.add_argument("--hang-screensaver", action="store_true")
    parser.add_argument("--power-management", action="store_true")
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    session = dbus.bus.BusConnection(args.session)
    system = dbus.bus.BusConnection(args.system)
    keep = []
    if not args.no_screensaver:
        keep.append(ScreenSaver(session, args.screensaver_path, args.hang_screensaver))
        keep.append(dbus.service.BusName("org.freedesktop.ScreenSaver", session))
    if args.power_management:
        keep.append(PowerManagement(session, "/org/freedesktop/PowerManagement/Inhibit", False))
        keep.append(dbus.service.BusName("org.freedesktop.PowerManagement", session))
    if not args.no_login1:
        keep.append(Login1Manager(system))
        keep.append(dbus.service.BusName("org.freedesktop.login1", system))
    log("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
