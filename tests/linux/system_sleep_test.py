#!/usr/bin/python3
"""Sleep prevention of the built program while the services behind it
restart: the stand-ins for the screen-saver service and logind are killed
and started again, and the program asks the new ones.

Usage: system_sleep_test.py --exe PATH [unittest arguments]
"""

import os
import threading

import system_test
from system_test import ProgramTest, prepare_settings, wait_exit, wait_for

STUBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktop", "inhibit_stubs.py")


class Stubs:
    """One run of the stub services, its events read as they come."""

    def __init__(self, session, system_bus):
        self.proc = session.start_helper(["/usr/bin/python3", STUBS, "--session",
                                          session.bus_address, "--system", system_bus])
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()
        wait_for(lambda: "ready" in self.kinds(), what="the stub services")

    def read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.events.append(line.rstrip("\n").split("\t"))

    def kinds(self):
        with self.lock:
            return [fields[0] for fields in self.events]

    def first(self, kind):
        with self.lock:
            return next(fields for fields in self.events if fields[0] == kind)

    def kill(self):
        self.proc.kill()
        self.proc.wait()


class SleepRestartTest(ProgramTest):
    def test_restarted_services_are_asked_again_while_on(self):
        system_bus = self.s.start_system_bus()
        stubs = Stubs(self.s, system_bus)
        prepare_settings(self.s, {"prevent_sleep": "-1"})
        proc = self.start()
        wait_for(lambda: {"inhibit", "lock"} <= set(stubs.kinds()), what="the first requests")
        stubs.kill()
        stubs = Stubs(self.s, system_bus)
        wait_for(lambda: {"inhibit", "lock"} <= set(stubs.kinds()), timeout=20,
                 what="the requests taken again from the restarted services")
        # Idle only: the user's own suspend is never refused.
        self.assertEqual(stubs.first("lock")[2], "idle")
        # Switched off, the new services are released, and a restart while
        # off asks nothing.
        self.s.choose_from_tray_menu("Prevent Sleep")
        wait_for(lambda: {"uninhibit", "lock-closed"} <= set(stubs.kinds()),
                 what="the requests released")
        stubs.kill()
        stubs = Stubs(self.s, system_bus)
        self.s.choose_from_tray_menu("Open")  # a round trip through the program's loop
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window")
        self.assertEqual(stubs.kinds(), ["ready"])
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)


class FocusSleepTest(ProgramTest):
    def choose_from_timer_menu(self, downs):
        """The tray menu's Timer submenu: its first entry, or the one `downs`
        further."""
        self.s.click_tray(3)
        wait_for(self.s.menu_shown, what="the tray menu")
        self.s.xdotool("key", "--delay", "30", "Down", "Down", "Down", "Right",
                       *(["Down"] * downs), "Return")

    def test_sleep_is_prevented_during_a_focus_phase_only(self):
        system_bus = self.s.start_system_bus()
        stubs = Stubs(self.s, system_bus)
        prepare_settings(self.s, {"prevent_sleep_in_focus": "-1"})
        proc = self.start()
        self.s.choose_from_tray_menu("Open")  # a round trip through the program's loop
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window")
        self.assertEqual(stubs.kinds(), ["ready"], "idle: nothing is asked")
        self.choose_from_timer_menu(0)  # Start/Continue
        wait_for(lambda: {"inhibit", "lock"} <= set(stubs.kinds()),
                 what="the requests taken at the focus phase's start")
        self.choose_from_timer_menu(1)  # Reset Timer
        wait_for(lambda: {"uninhibit", "lock-closed"} <= set(stubs.kinds()),
                 what="the requests released at the reset")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)


if __name__ == "__main__":
    system_test.main()
