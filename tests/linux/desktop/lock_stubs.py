#!/usr/bin/python3
"""Stand-ins for logind's session object (private system bus) and the screen
saver's active state (session bus), for the tests of the timer that stands
still while the session is locked.

Writes one tab-separated line per event to standard output:
  ready
  session       <method> <argument>   (the program asked for its session)
  locked-hint   <sender>              (LockedHint read: its signals are watched)
  active        <sender>              (GetActive called: its signal is watched)

The test drives them through the interface org.zestwatch.test.Lock on each
stand-in's object: SetLocked(b, s how) on the session object sends Lock or
Unlock ("signal") or changes LockedHint ("hint"); SetActive(b) on the screen
saver sends ActiveChanged. Each answers after its signal is sent.
"""
import argparse
import sys

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

TEST_INTERFACE = "org.zestwatch.test.Lock"
SESSION_PATH = "/org/freedesktop/login1/session/_31"
SESSION_INTERFACE = "org.freedesktop.login1.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"


def log(*fields):
    print("\t".join(str(f) for f in fields), flush=True)


class Login1Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="s",
                         out_signature="o")
    def GetSession(self, session_id):
        log("session", "GetSession", session_id)
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="u",
                         out_signature="o")
    def GetSessionByPID(self, pid):
        log("session", "GetSessionByPID", int(pid))
        return dbus.ObjectPath(SESSION_PATH)


class Login1Session(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, SESSION_PATH)
        self.locked_hint = False

    @dbus.service.signal(SESSION_INTERFACE)
    def Lock(self):
        pass

    @dbus.service.signal(SESSION_INTERFACE)
    def Unlock(self):
        pass

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v",
                         sender_keyword="sender")
    def Get(self, interface, name, sender=None):
        if interface != SESSION_INTERFACE or name != "LockedHint":
            raise dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        log("locked-hint", sender)
        return dbus.Boolean(self.locked_hint)

    @dbus.service.method(TEST_INTERFACE, in_signature="bs")
    def SetLocked(self, locked, how):
        if how == "signal":
            (self.Lock if locked else self.Unlock)()
        else:
            self.locked_hint = bool(locked)
            self.PropertiesChanged(SESSION_INTERFACE,
                                   {"LockedHint": dbus.Boolean(self.locked_hint)},
                                   dbus.Array([], signature="s"))


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.active = False

    @dbus.service.signal("org.freedesktop.ScreenSaver", signature="b")
    def ActiveChanged(self, active):
        pass

    @dbus.service.method("org.freedesktop.ScreenSaver", out_signature="b",
                         sender_keyword="sender")
    def GetActive(self, sender=None):
        log("active", sender)
        return dbus.Boolean(self.active)

    @dbus.service.method(TEST_INTERFACE, in_signature="b")
    def SetActive(self, active):
        self.active = bool(active)
        self.ActiveChanged(dbus.Boolean(self.active))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--session", required=True)
    parser.add_argument("--system", required=True)
    parser.add_argument("--screensaver-path", default="/org/freedesktop/ScreenSaver")
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    session = dbus.bus.BusConnection(args.session)
    system = dbus.bus.BusConnection(args.system)
    keep = [Login1Manager(system), Login1Session(system),
            dbus.service.BusName("org.freedesktop.login1", system),
            ScreenSaver(session, args.screensaver_path),
            dbus.service.BusName("org.freedesktop.ScreenSaver", session)]
    log("ready")
    GLib.MainLoop().run()
    del keep


if __name__ == "__main__":
    sys.exit(main())
