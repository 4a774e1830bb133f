#!/usr/bin/python3
"""System tests of the built program when the desktop changes under it.

- The focus timer against changes of the wall clock: the program runs under
  libfaketime with TZ set to a zone that has summer time, and the test steps
  its wall clock while a phase runs, the way a daylight-saving change, NTP or
  a user setting the clock would. The program's monotonic and boot-time
  clocks are left alone (FAKETIME_DONT_FAKE_MONOTONIC).
- The hot corner on a locked or grabbed desktop: a test client holds the
  keyboard or switches the screen saver on.

Runs with Debian's /usr/bin/python3 (python3-xlib).
Usage: system_desktop_change_test.py --exe PATH [unittest arguments]
"""

import calendar
import os
import subprocess
import time
import unittest

from Xlib import X, display

import system_test
from system_test import DesktopTest, KeyListener, ProgramTest, prepare_settings, wait_for

FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
ZONE = "Europe/Berlin"
# Summer time begins there at 01:00 UTC: 02:00 local becomes 03:00.
SUMMER_TIME_BEGINS = calendar.timegm((2026, 3, 29, 1, 0, 0))


class ClockChangeTest(ProgramTest):
    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.exists(FAKETIME_LIBRARY),
                        "libfaketime is missing (scripts/install-deps.sh test installs it)")
        self.timestamp_file = os.path.join(self.s.tmp, "faketime")

    def set_offset(self, offset):
        """The program's wall clock runs offset seconds ahead of the real one
        from now on."""
        self.offset = offset
        with open(self.timestamp_file + ".new", "w", encoding="ascii") as f:
            f.write("%+.3f\n" % offset)
        os.replace(self.timestamp_file + ".new", self.timestamp_file)

    def set_wall_clock(self, epoch_seconds):
        """The program's wall clock reads epoch_seconds now and runs on."""
        self.set_offset(epoch_seconds - time.time())

    def step_wall_clock(self, seconds):
        self.set_offset(self.offset + seconds)

    def start_under_faketime(self):
        env = self.s.env()
        env.update({"LD_PRELOAD": FAKETIME_LIBRARY, "TZ": ZONE,
                    "FAKETIME_TIMESTAMP_FILE": self.timestamp_file,
                    # Read at every call, so that steps take effect at once.
                    "FAKETIME_NO_CACHE": "1",
                    "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
        proc = subprocess.Popen([system_test.EXE], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.s.procs.append(proc)
        wait_for(self.s.tray_icon, what="the tray icon")
        self.assertIsNone(proc.poll())
        with open("/proc/%d/maps" % proc.pid, encoding="ascii") as f:
            self.assertIn("libfaketime", f.read(), "the program runs under libfaketime")
        return proc

    def notice(self, title, main):
        return [w for w in self.s.top_levels(title) if w.id != main.id and self.s.viewable(w)]

    def test_a_phase_neither_ends_early_nor_stretches_when_the_wall_clock_changes(self):
        prepare_settings(self.s, {"focus_time": "1"})
        self.set_wall_clock(SUMMER_TIME_BEGINS - 60)
        proc = self.start_under_faketime()
        main = self.s.start_cycle_from_main_window()
        started = time.monotonic()
        box = wait_for(lambda: self.notice("Focus Time", main), what='the "Focus Time" notice')[0]
        self.s.answer_box(box)
        wait_for(lambda: not self.s.viewable(box), what="the notice answered")

        # Summer time begins two seconds later (the local clock leaps an
        # hour ahead); then the clock is put forward an hour by hand, and then
        # set back two hours.
        self.set_wall_clock(SUMMER_TIME_BEGINS - 2)
        for step in (0, 3600, -7200):
            self.step_wall_clock(step)
            # No event tells that the phase will not end early: four seconds
            # after each step without the notice are its absence.
            deadline = time.monotonic() + 4
            while time.monotonic() < deadline:
                self.assertEqual(self.notice("Short Break", main), [],
                                 "the phase ended early after a clock step of %d s" % step)
                self.assertEqual(main.get_wm_name(), "Focus Time")
                time.sleep(0.2)
        self.assertIsNone(proc.poll())

        # The phase ends after its minute, as measured by a clock that the
        # steps did not move.
        # Stretched, it would take an hour or more; a busy machine may make
        # the end's tick and its notice late by some seconds.
        wait_for(lambda: self.notice("Short Break", main), timeout=120, interval=0.2,
                 what='the "Short Break" notice (the phase was stretched)')
        took = time.monotonic() - started
        self.assertGreaterEqual(took, 59)
        self.assertEqual(main.get_wm_name(), "Short Break")



class HotCornerLockTest(DesktopTest):
    def setUp(self):
        super().setUp()
        # A client of the test's own: a screen locker or a password prompt.
        self.client = display.Display(self.s.display_name)
        self.addCleanup(self.client.close)

    def enter_corner(self, proc):
        """Enters the corner; returns the thread id of the visit's worker."""
        self.s.fake_motion(640, 400)
        before = self.own_threads(proc)
        self.s.fake_motion(10, 10)
        return self.visit_worker(proc, before)

    def expect_no_chord_from(self, proc, worker, listener, why):
        """Once the visit's worker has ended, its chance gone, and the
        listener has caught up with the server, nothing has come."""
        self.worker_ended(proc, worker)
        listener.catch_up(11, 11)
        self.assertEqual(listener.events, [], why)

    def test_hot_corner_types_nothing_into_another_clients_keyboard_grab(self):
        # A dwell long enough that its worker is seen however busy the machine.
        prepare_settings(self.s, {"hot_corner_delay": "1000"})
        listener = KeyListener(self.s)
        proc = self.start()
        listener.take()
        root = self.client.screen().root
        self.assertEqual(root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync,
                                            X.CurrentTime), X.GrabSuccess)
        self.client.sync()
        worker = self.enter_corner(proc)
        self.expect_no_chord_from(proc, worker, listener, "a chord into another client's grab")
        self.client.ungrab_keyboard(X.CurrentTime)
        self.client.sync()
        self.expect_no_keys(listener, 1, "a chord on the same visit")
        # The grab is gone: the next visit sends the chord.
        self.enter_corner_and_expect(listener, "Super_L", dwell=0.95)

    def test_hot_corner_types_nothing_while_the_screen_saver_is_on(self):
        # Motion ends the screen saver: it comes on during the dwell.
        prepare_settings(self.s, {"hot_corner_delay": "2000"})
        listener = KeyListener(self.s)
        proc = self.start()
        listener.take()
        worker = self.enter_corner(proc)
        # What `xset s activate` does.
        self.client.force_screen_saver(X.ScreenSaverActive)
        self.client.sync()
        self.expect_no_chord_from(proc, worker, listener, "a chord while the screen saver is on")
        self.client.force_screen_saver(X.ScreenSaverReset)
        self.client.sync()
        self.enter_corner_and_expect(listener, "Super_L", dwell=1.9)


def load_tests(loader, standard_tests, pattern):
    """This file's own cases, not those that HotCornerLockTest inherits."""
    return unittest.TestSuite(case(name) for case in (ClockChangeTest, HotCornerLockTest)
                              for name in vars(case) if name.startswith("test_"))


if __name__ == "__main__":
    system_test.main()
