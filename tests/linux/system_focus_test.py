#!/usr/bin/python3
"""System test of the focus timer: a phase started from the main window, its
notice, and the break announced at its end.

Runs in the session of system_test.py.
Usage: system_focus_test.py --exe PATH [unittest arguments]
"""

import time

import system_test
from system_test import ProgramTest, prepare_settings, wait_for


class FocusCycleTest(ProgramTest):
    def test_start_shows_the_notice_after_the_click_and_the_phase_runs_on(self):
        prepare_settings(self.s, {"focus_time": "1"})
        proc = self.start()
        self.s.click_tray()
        main = wait_for(lambda: self.s.shown("Zestwatch") and self.s.top_level("Zestwatch"),
                        what="the main window")
        geometry = main.get_geometry()
        idle = self.s.window_pixels(main)
        # The big button fills the window.
        self.s.xdotool("mousemove", "--window", str(main.id), str(geometry.width // 2),
                       str(geometry.height // 2), "click", "1")
        clicked = time.monotonic()

        def notice():
            boxes = [w for w in self.s.top_levels("Focus Time")
                     if w.id != main.id and self.s.viewable(w)]
            return boxes[0] if boxes else None

        box = wait_for(notice, what='the "Focus Time" notice')
        # The click was handled before the box came: the window already
        # names the phase.
        self.assertEqual(main.get_wm_name(), "Focus Time")
        self.assertTrue(self.s.viewable(main))
        self.s.answer_box(box)
        wait_for(lambda: not self.s.viewable(box), what="the notice answered")
        # The phase runs on: the remaining time on the button changes every
        # second, and the window keeps the phase's name.
        seen = [self.s.window_pixels(main)]
        self.assertNotEqual(seen[0], idle, "the button shows the remaining time")
        for _ in range(2):
            wait_for(lambda: self.s.window_pixels(main) != seen[-1], timeout=10,
                     interval=0.1, what="the remaining time to change")
            seen.append(self.s.window_pixels(main))
            self.assertEqual(main.get_wm_name(), "Focus Time")
        self.assertEqual(self.s.top_levels("Focus Time"), [main], "no second notice")
        self.assertIsNone(proc.poll())
        # The one full phase of the suite: one minute, as the file says, then
        # the short break is announced.
        wait_for(lambda: [w for w in self.s.top_levels("Short Break")
                          if w.id != main.id and self.s.viewable(w)],
                 timeout=100, interval=0.2, what='the "Short Break" notice')
        self.assertGreaterEqual(time.monotonic() - clicked, 59)
        self.assertEqual(main.get_wm_name(), "Short Break")


if __name__ == "__main__":
    system_test.main()
