#!/usr/bin/python3
"""System tests of the desktop services the tray menu switches: sleep
prevention against stub services on private buses, and the autostart entry.

Runs in the session of system_test.py.
Usage: system_desktop_services_test.py --exe PATH [unittest arguments]
"""

import os
import shlex

import system_test
from system_test import DesktopTest, prepare_settings, wait_exit, wait_for


class DesktopServicesTest(DesktopTest):
    def test_prevent_sleep_takes_the_power_managers_inhibitor(self):
        # XFCE's power manager alone (no screen-saver service, no logind).
        lines = self.start_stubs("--no-screensaver", "--no-login1", "--power-management")

        def kinds():
            return [fields[0] for fields in lines()]
        proc = self.start()
        self.s.choose_from_tray_menu("Prevent Sleep")
        wait_for(lambda: kinds() == ["ready", "pm-inhibit"], what="the power manager asked")
        self.s.choose_from_tray_menu("Prevent Sleep")
        wait_for(lambda: kinds() == ["ready", "pm-inhibit", "pm-uninhibit"],
                 what="the inhibition given back")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)

    def test_prevent_sleep_takes_and_releases_both_inhibitors(self):
        lines = self.start_stubs()

        def kinds():
            return [fields[0] for fields in lines()]

        proc = self.start()
        expected = ["ready"]
        for round_, (caption, events) in enumerate((
                ("Prevent Sleep", ["inhibit", "lock"]),
                ("Prevent Sleep", ["uninhibit", "lock-closed"]),
                ("Prevent Sleep", ["inhibit", "lock"]),
                ("Quit", ["uninhibit", "lock-closed"]))):
            self.s.choose_from_tray_menu(caption)
            expected += events
            wait_for(lambda: sorted(kinds()) == sorted(expected), timeout=20,
                     what="%s (round %d): %s" % (caption, round_, events))
        self.assertEqual(wait_exit(proc), 0)
        holders = {fields[-1] for fields in lines() if fields[0] in ("inhibit", "uninhibit")}
        self.assertEqual(len(holders), 1, lines())
        # Saved on at the exit, so taken at the next start; a killed program
        # leaves the bus and closes the lock, which releases both.
        wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")
        proc = self.start()
        expected += ["inhibit", "lock"]
        wait_for(lambda: sorted(kinds()) == sorted(expected), timeout=20,
                 what="the inhibitors taken at start")
        proc.kill()
        proc.wait()
        expected += ["gone", "lock-closed"]
        wait_for(lambda: sorted(kinds()) == sorted(expected), timeout=20,
                 what="the inhibitors released by the killed program's end")

    def test_run_on_startup_makes_and_removes_the_autostart_entry(self):
        entry = os.path.join(self.s.config, "autostart", "Zestwatch.desktop")
        exe = os.path.realpath(system_test.EXE)
        prepare_settings(self.s, {"run_on_startup": "-1"})
        proc = self.start()
        self.assertTrue(os.path.isfile(entry), "made at start")
        values = {}
        with open(entry, encoding="utf-8") as f:
            for line in f:
                name, _, value = line.rstrip("\n").partition("=")
                values[name] = value
        self.assertEqual(shlex.split(values["Exec"]), [exe])
        self.assertEqual(values["TryExec"], exe)
        self.s.choose_from_tray_menu("Run on startup")
        wait_for(lambda: not os.path.exists(entry), what="the entry removed from the menu")
        self.s.choose_from_tray_menu("Run on startup")
        wait_for(lambda: os.path.exists(entry), what="the entry made from the menu")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)
        self.assertTrue(os.path.isfile(entry))
        wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")
        # Off in the settings, an entry left behind goes during start-up.
        prepare_settings(self.s, {"run_on_startup": "0"})
        proc = self.start()
        self.assertFalse(os.path.exists(entry), "removed during start-up")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)


if __name__ == "__main__":
    system_test.main()
