#!/usr/bin/python3
"""The focus timer of the built program while the session is locked: with
"pause_when_locked" chosen the running phase stands still from logind's Lock
signal, its LockedHint or the screen saver's ActiveChanged, and goes on from
where it stood at the unlock; without the choice a lock changes nothing.
Read through the command line and the D-Bus interface; the stand-ins for
logind and the screen saver run on private buses.

Usage: system_lock_test.py --exe PATH [unittest arguments]
"""

import json
import os
import subprocess
import threading
import time

import dbus
import dbus.bus

import system_test
from system_test import ProgramTest, prepare_settings, wait_exit, wait_for

STUBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktop", "lock_stubs.py")
TEST_INTERFACE = "org.zestwatch.test.Lock"
SESSION_PATH = "/org/freedesktop/login1/session/_31"


class LockTest(ProgramTest):
    def start_with_stubs(self, entries):
        """The stand-ins and the program, once it watches both of them."""
        system = self.s.start_system_bus()
        stubs = self.s.start_helper(["/usr/bin/python3", STUBS, "--session",
                                     self.s.bus_address, "--system", system])
        self.events = []
        lock = threading.Lock()

        def read():
            for line in stubs.stdout:
                with lock:
                    self.events.append(line.rstrip("\n").split("\t")[0])

        threading.Thread(target=read, daemon=True).start()
        wait_for(lambda: "ready" in self.events, what="the stand-ins")
        self.system_bus = dbus.bus.BusConnection(system)
        self.session_bus = dbus.bus.BusConnection(self.s.bus_address)
        self.addCleanup(self.system_bus.close)
        self.addCleanup(self.session_bus.close)
        prepare_settings(self.s, entries)
        proc = self.start()
        # Each read comes after the program's watch of the signals.
        wait_for(lambda: {"session", "locked-hint", "active"} <= set(self.events),
                 what="the program watching the session object and the screen saver")
        return proc

    def set_locked(self, how, locked):
        if how == "screen saver":
            saver = self.session_bus.get_object("org.freedesktop.ScreenSaver",
                                                "/org/freedesktop/ScreenSaver")
            saver.SetActive(locked, dbus_interface=TEST_INTERFACE)
        else:
            session = self.system_bus.get_object("org.freedesktop.login1", SESSION_PATH)
            session.SetLocked(locked, how, dbus_interface=TEST_INTERFACE)

    def cli(self, *args):
        done = subprocess.run([system_test.EXE, *args], env=self.s.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def status(self):
        return json.loads(self.cli("--status", "--json"))

    def properties(self):
        obj = self.session_bus.get_object("org.zestwatch.Zestwatch", "/org/zestwatch/Zestwatch")
        return obj.GetAll("org.zestwatch.Zestwatch1",
                          dbus_interface="org.freedesktop.DBus.Properties")

    def start_focus(self):
        self.cli("--start")
        wait_for(lambda: self.status()["state"] == "focus", what="the focus phase")
        # Running: the seconds go down.
        first = self.status()["remaining_seconds"]
        wait_for(lambda: self.status()["remaining_seconds"] < first, what="the countdown")

    def test_a_locked_session_holds_the_phase_and_the_unlock_goes_on(self):
        proc = self.start_with_stubs({"pause_when_locked": "-1", "focus_time": "10"})
        self.start_focus()
        for how in ("signal", "hint", "screen saver"):
            with self.subTest(how=how):
                self.set_locked(how, True)
                held = wait_for(lambda: (lambda s: s if s.get("paused") else None)(
                    self.status()), what="the paused status")
                left = held["remaining_seconds"]
                self.assertEqual(held["state"], "focus")
                line = self.cli("--status")
                self.assertRegex(line, r"^focus \d\d:\d\d paused cycle 1 ")
                props = self.properties()
                self.assertTrue(props["Paused"])
                self.assertEqual(props["PhaseEnds"], 0)
                self.assertEqual(props["RemainingSeconds"], left)
                # Standing still: over four seconds of the test's clock,
                # every reading is the one taken at the lock.
                since = time.monotonic()
                while time.monotonic() - since < 4:
                    now = self.status()
                    self.assertEqual((now["remaining_seconds"], now.get("paused")),
                                     (left, True))
                self.set_locked(how, False)
                going = wait_for(lambda: (lambda s: s if "paused" not in s else None)(
                    self.status()), what="the status without the pause")
                # From where it stood: the command line's own start may take
                # a second or two on a loaded machine, never the four seconds
                # it stood.
                self.assertLessEqual(going["remaining_seconds"], left)
                self.assertGreaterEqual(going["remaining_seconds"], left - 2)
                props = self.properties()
                self.assertFalse(props["Paused"])
                self.assertAlmostEqual(props["PhaseEnds"], time.time() + left, delta=3)
                wait_for(lambda: self.status()["remaining_seconds"] < going["remaining_seconds"],
                         what="the countdown going on")
        self.cli("--quit")
        self.assertEqual(wait_exit(proc), 0)

    def test_without_the_choice_a_lock_changes_nothing(self):
        proc = self.start_with_stubs({"focus_time": "10"})
        self.start_focus()
        self.set_locked("signal", True)
        self.set_locked("screen saver", True)
        at_lock = self.status()["remaining_seconds"]
        # It counts on while locked, and never says paused.
        wait_for(lambda: (lambda s: "paused" not in s and s["remaining_seconds"] <= at_lock - 2)(
            self.status()), what="the countdown going on while locked")
        self.assertFalse(self.properties()["Paused"])
        self.assertNotIn("paused", self.cli("--status"))
        self.cli("--quit")
        self.assertEqual(wait_exit(proc), 0)

    def test_locking_while_idle_changes_nothing(self):
        proc = self.start_with_stubs({"pause_when_locked": "-1", "focus_time": "10"})
        # The screen saver's signal and the command line's request share the
        # session bus, which hands them to the program in this order.
        self.set_locked("screen saver", True)
        self.assertEqual(self.cli("--status").split()[:3], ["idle", "cycle", "0"])
        # Started while locked (from the command line), the phase stands
        # still from its start, and runs once unlocked.
        self.cli("--start")
        started = wait_for(lambda: (lambda s: s if s["state"] == "focus" else None)(
            self.status()), what="the focus phase")
        self.assertEqual(started.get("paused"), True)
        self.assertEqual(started["remaining_seconds"], 10 * 60)
        self.set_locked("screen saver", False)
        wait_for(lambda: self.status()["remaining_seconds"] < 10 * 60,
                 what="the countdown after the unlock")
        self.cli("--quit")
        self.assertEqual(wait_exit(proc), 0)


if __name__ == "__main__":
    system_test.main()
