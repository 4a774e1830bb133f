#!/usr/bin/python3
"""System tests of the hot corner on a virtual X display: the chord seen by an
independent witness of the keys, the corner left early or entered with a
modifier held, the dwell time, a keymap without Super, two monitors.

Runs in the session of system_test.py.
Usage: system_hot_corner_test.py --exe PATH [unittest arguments]
"""

import json
import os
import subprocess

from Xlib import XK

import system_test
from system_test import DesktopTest, KeyListener, prepare_settings, wait_exit, wait_for


class HotCornerTest(DesktopTest):
    def two_monitors(self, left):
        """Splits the screen into a monitor of the `left` geometry (xrandr's
        WIDTH/MMxHEIGHT/MM+X+Y) and a 680x800 one right of it at the top."""
        for args in (("left", left, "screen"), ("right", "680/180x800/210+600+0", "none")):
            subprocess.run(["xrandr", "--setmonitor", *args], env=self.s.env(), check=True)

    def test_hot_corner_sends_the_chord_with_the_chosen_first_key(self):
        listener = KeyListener(self.s)
        for winkey, first_key in (("VK_LWIN", "Super_L"), ("VK_LMENU", "Alt_L"),
                                  ("VK_LCONTROL", "Control_L")):
            with self.subTest(winkey=winkey), self.one_run({"winkey": winkey}):
                self.enter_corner_and_expect(listener, first_key)
                # Unchecked, the corner sends nothing; checked again, it does.
                self.choose_and_settle(listener, "Hot Corner Active")
                listener.take()
                self.s.fake_motion(10, 10)
                # Seven times the dwell time.
                self.expect_no_keys(listener, 1.5, "a chord while unchecked")
                self.s.fake_motion(640, 400)
                self.choose_and_settle(listener, "Hot Corner Active")
                self.enter_corner_and_expect(listener, first_key)

    def test_hot_corner_sends_nothing_when_left_early_or_with_a_modifier_held(self):
        # A long dwell, so that leaving "early" stays early on a loaded machine.
        prepare_settings(self.s, {"hot_corner_delay": "3000"})
        listener = KeyListener(self.s)
        proc = self.start()
        listener.take()
        self.s.fake_motion(640, 400)
        before = self.own_threads(proc)
        self.s.fake_motion(10, 10)
        # Left once the program has seen the entry: its worker waits.
        worker = self.visit_worker(proc, before)
        self.s.fake_motion(640, 400)
        self.worker_ended(proc, worker)
        listener.catch_up(641, 400)
        self.assertEqual(listener.events, [], "a chord after leaving early")
        # Shift held as the dwell ends: nothing for this visit, also once it
        # is let go while the pointer stays.
        self.s.xdotool("keydown", "Shift_L")
        wait_for(lambda: listener.events == [("KeyPress", "Shift_L")], what="Shift held")
        listener.take()
        before = self.own_threads(proc)
        self.s.fake_motion(10, 10)
        self.worker_ended(proc, self.visit_worker(proc, before))
        listener.catch_up(11, 11)
        self.assertEqual(listener.events, [], "a chord with Shift held")
        self.s.xdotool("keyup", "Shift_L")
        wait_for(listener.settled, what="Shift let go")
        listener.take()
        self.expect_no_keys(listener, 1, "a chord on the same visit")
        # The next visit sends it, after the whole dwell.
        self.enter_corner_and_expect(listener, "Super_L", dwell=2.9)

    def test_a_dwell_time_typed_in_the_settings_window_applies_at_once(self):
        listener = KeyListener(self.s)
        self.start()
        self.s.choose_from_tray_menu("Settings")
        wait_for(lambda: self.s.shown("Settings"), what="the settings window")
        window = self.s.top_level("Settings")
        # From the first field, "Focus time (min):", on to "Hot corner delay (ms):".
        self.s.xdotool("windowfocus", "--sync", str(window.id))
        self.s.xdotool("key", "--delay", "30", "Tab", "Tab", "Tab", "Tab", "ctrl+a",
                       "3", "0", "0", "0")
        wait_for(listener.settled, what="the typed keys released")
        # Without "Apply", the hot corner waits the new time.
        self.enter_corner_and_expect(listener, "Super_L", dwell=2.9)
        # Settled, the edit is saved without "Apply".
        settings = os.path.join(self.s.config, "zestwatch", "settings.json")

        def saved_delay():
            try:
                with open(settings, encoding="utf-8") as f:
                    return json.load(f)["TApplication"]["MainZestwatch"]["hot_corner_delay"]
            except (OSError, ValueError, KeyError):
                return None
        wait_for(lambda: saved_delay() == "3000", what="the settled edit saved")

    def test_no_bare_tab_and_one_box_while_the_keymap_has_no_super(self):
        # A dwell long enough that its worker is seen however busy the machine.
        prepare_settings(self.s, {"hot_corner_delay": "1000"})
        listener = KeyListener(self.s)
        proc = self.start()
        self.enter_corner_and_expect(listener, "Super_L")
        # What `xmodmap -e "keycode 133 = Hyper_L"` does to the stock keymap,
        # which keeps a shifted Super_L on another key.
        keycode = self.s.dpy.keysym_to_keycode(XK.string_to_keysym("Super_L"))
        self.assertNotEqual(keycode, 0)

        def remap(keysym):
            subprocess.run(["xmodmap", "-e", "keycode %d = %s" % (keycode, keysym)],
                           env=self.s.env(), check=True)
        remap("Hyper_L")
        try:
            for visit in range(2):
                self.leave_corner()
                listener.take()
                before = self.own_threads(proc)
                self.s.fake_motion(10, 10)
                self.worker_ended(proc, self.visit_worker(proc, before))
                if visit == 0:
                    wait_for(lambda: [w for w in self.s.top_levels("Hot Corner")
                                      if self.s.viewable(w)], what="the box naming the key")
                listener.catch_up(11, 11)
                self.assertEqual(listener.events, [], "keys without Super in the keymap")
            boxes = [w for w in self.s.top_levels("Hot Corner") if self.s.viewable(w)]
            self.assertEqual(len(boxes), 1, "one box for the stretch")
            self.s.answer_box(boxes[0])
            wait_for(lambda: not [w for w in self.s.top_levels("Hot Corner")
                                  if self.s.viewable(w)], what="the box answered")
            wait_for(listener.settled, what="the answer's key released")
        finally:
            remap("Super_L")
        # The keymap has Super again: the corner works.
        self.enter_corner_and_expect(listener, "Super_L")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)
        stderr = proc.stderr.read().decode()
        self.assertEqual(stderr.count("has no key for the left Windows key"), 1, stderr)

    def test_the_corner_is_on_the_left_monitor_of_a_bottom_aligned_pair(self):
        # Two monitors of different heights aligned at the bottom: the root's
        # (0, 0) is on neither, and a real pointer could never get there.
        self.two_monitors("600/160x500/130+0+300")
        listener = KeyListener(self.s)
        self.start()
        listener.take()
        self.s.fake_motion(5, 5)
        self.expect_no_keys(listener, 1.5, "a chord at the root's corner, on no monitor")
        self.s.fake_motion(640, 400)
        self.leave_corner()
        listener.take()
        self.s.fake_motion(3, 303)
        wait_for(lambda: len(listener.events) >= 4 and listener.settled(), what="the chord")
        presses = [key for kind, key in listener.take() if kind == "KeyPress"]
        self.assertEqual(presses, ["Super_L", "Tab"])

    def test_the_chosen_corner_alone_is_hot(self):
        # A point of each corner's square on the 1280x800 screen.
        points = {"top-left": (10, 10), "top-right": (1270, 10), "bottom-left": (10, 790),
                  "bottom-right": (1270, 790)}
        listener = KeyListener(self.s)
        for corner, at in points.items():
            with self.subTest(corner=corner), self.one_run({"corner": corner}):
                listener.take()
                for other, point in points.items():
                    if other == corner:
                        continue
                    self.s.fake_motion(*point)
                    # Three times the dwell time in each of the others.
                    self.expect_no_keys(listener, 0.6, "a chord in the %s corner" % other)
                    self.s.fake_motion(640, 400)
                # One pixel past the square, along either edge.
                near_x = 1280 - 20 - 1 if at[0] > 640 else 20
                near_y = 800 - 20 - 1 if at[1] > 400 else 20
                self.s.fake_motion(near_x, at[1])
                self.expect_no_keys(listener, 0.6, "a chord beside the square")
                self.s.fake_motion(at[0], near_y)
                self.expect_no_keys(listener, 0.6, "a chord beside the square")
                self.enter_corner_and_expect(listener, "Super_L", at=at)

    def test_a_right_hand_corner_is_on_the_right_of_the_corner_monitor(self):
        # Two monitors side by side: the top-right corner is the left one's,
        # the one at the origin, not the screen's.
        self.two_monitors("600/160x800/210+0+0")
        prepare_settings(self.s, {"corner": "top-right"})
        listener = KeyListener(self.s)
        self.start()
        listener.take()
        self.s.fake_motion(1275, 5)
        self.expect_no_keys(listener, 1.5, "a chord at the screen's corner")
        self.s.fake_motion(640, 400)
        self.enter_corner_and_expect(listener, "Super_L", at=(595, 5))


if __name__ == "__main__":
    system_test.main()
