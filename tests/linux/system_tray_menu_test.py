#!/usr/bin/python3
"""System tests of the program's tray icon, its menu and its windows on a
virtual X display: the main window shown and hidden, the settings window and
the About box, the orderly ends (menu, signals, a second start), the
program's priority, a tray host that restarts, and a real window manager.

Runs in the session of system_test.py.
Usage: system_tray_menu_test.py --exe PATH [unittest arguments]
"""

import json
import os
import signal
import subprocess
import time

import system_test
from system_test import ProgramTest, wait_exit, wait_for


# Motif hints: flags, functions, decorations.
MWM_HINTS_FUNCTIONS = 0x1
MWM_HINTS_DECORATIONS = 0x2
MWM_FUNC_ALL = 0x1
MWM_FUNC_MINIMIZE = 0x8
MWM_FUNC_MAXIMIZE = 0x10
MWM_DECOR_ALL = 0x1
MWM_DECOR_MINIMIZE = 0x20
MWM_DECOR_MAXIMIZE = 0x40


class SystemTest(ProgramTest):
    def test_tray_icon_toggles_the_main_window(self):
        proc = self.start()
        self.assertFalse(self.s.any_program_window_shown(), "only the tray icon at start")
        for round_ in range(2):
            self.s.click_tray()
            wait_for(lambda: self.s.shown("Zestwatch"), what="the main window shown")
            main = self.s.top_level("Zestwatch")
            # No minimize or maximize, and no taskbar entry, on every showing.
            flags, functions, decorations = self.s.motif_hints(main)[:3]
            self.assertTrue(flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS)
            self.assertFalse(functions & (MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE))
            self.assertFalse(
                decorations & (MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE))
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR",
                          self.s.atom_names(main, "_NET_WM_STATE"), "round %d" % round_)
            # Sized to the big button, centred on the screen.
            geometry = main.get_geometry()
            self.assertGreater(geometry.width, 400)
            self.assertGreater(geometry.height, 100)
            centre_x = geometry.x + geometry.width // 2
            self.assertLess(abs(centre_x - 640), 20)
            self.s.click_tray()
            wait_for(lambda: not self.s.shown("Zestwatch"), what="the main window hidden")
        # The close box hides it; the program and its tray icon stay.
        self.s.click_tray()
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window shown")
        self.s.close_window(self.s.top_level("Zestwatch"))
        wait_for(lambda: not self.s.shown("Zestwatch"), what="the main window closed")
        self.assertIsNone(proc.poll())
        self.s.click_tray()
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window shown again")
        # "Open" toggles like the icon.
        self.s.choose_from_tray_menu("Open")
        wait_for(lambda: not self.s.shown("Zestwatch"), what="hidden by Open")

    def test_settings_item_shows_the_settings_window_and_closing_hides_it(self):
        proc = self.start()
        self.s.choose_from_tray_menu("Settings")
        wait_for(lambda: self.s.shown("Settings"), what="the settings window")
        self.assertFalse(self.s.shown("Zestwatch"))
        self.s.close_window(self.s.top_level("Settings"))
        wait_for(lambda: not self.s.shown("Settings"), what="the settings window closed")
        self.assertIsNone(proc.poll(), "closing the settings window ends nothing")
        self.s.choose_from_tray_menu("Settings")
        wait_for(lambda: self.s.shown("Settings"), what="the settings window again")

    def test_quit_ends_in_order_with_windows_open(self):
        proc = self.start()
        self.s.click_tray()
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window")
        self.s.choose_from_tray_menu("Settings")
        wait_for(lambda: self.s.shown("Settings"), what="the settings window")
        self.s.choose_from_tray_menu("Quit")
        self.assert_orderly_end(proc, "Quit")

    def test_signals_end_in_order(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                proc = self.start()
                proc.send_signal(sig)
                self.assert_orderly_end(proc, sig.name)
                # The name is free again for the next start.
                wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")

    def test_about_box_leaves_the_tray_working_and_quit_ends_through_it(self):
        proc = self.start()
        self.s.choose_from_tray_menu("About")
        box = wait_for(lambda: self.s.shown("Information") and self.s.top_level("Information"),
                       what="the About box")
        # The box is modal in its own loop, yet the tray icon and menu work.
        self.s.click_tray()
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window behind the box")
        self.assertTrue(self.s.viewable(box))
        self.s.choose_from_tray_menu("Quit")
        self.assert_orderly_end(proc, "Quit with the About box open")

    def test_second_start_ends_by_itself_and_the_first_runs_on(self):
        first = self.start()
        icon = self.s.tray_icon().id
        # Twice: with the running instance's window hidden, and shown.
        for attempt in range(2):
            second = self.s.start_program()
            # It ends by itself, and never shows an icon meanwhile.
            deadline = time.monotonic() + 20
            while second.poll() is None and time.monotonic() < deadline:
                self.assertEqual(self.s.tray_icon().id, icon)
                time.sleep(0.02)
            self.assertEqual(wait_exit(second, timeout=1), 0)
            # The running instance shows its timer window, as its tray icon
            # would; the second start showed nothing of its own.
            def shown_pids():
                return [self.s.window_pid(w) for w in self.s.top_levels("Zestwatch")
                        if self.s.viewable(w)]
            wait_for(lambda: shown_pids() == [first.pid], what="the first instance's window")
            self.assertFalse(self.s.shown("Settings"))
        self.assertIsNone(first.poll())
        self.assertEqual(self.s.tray_icon().id, icon, "the running instance keeps its icon")
        # A crashed instance leaves no lock behind.
        first.kill()
        first.wait()
        wait_for(lambda: self.s.tray_icon() is None, what="the crashed instance's icon gone")
        third = self.start()
        self.assertIsNone(third.poll())

    def test_whole_process_runs_below_normal_priority(self):
        proc = self.start()

        def nice_values():
            values = []
            task = "/proc/%d/task" % proc.pid
            for tid in os.listdir(task):
                with open(os.path.join(task, tid, "stat")) as f:
                    # Fields after the command's closing parenthesis; nice is field 19.
                    fields = f.read().rsplit(")", 1)[1].split()
                values.append(int(fields[16]))
            return values

        values = nice_values()
        self.assertGreater(len(values), 1, "Qt runs more than one thread")
        self.assertTrue(all(v > 0 for v in values), values)
        self.assertEqual(int(subprocess.check_output(
            ["ps", "-o", "ni=", "-p", str(proc.pid)]).strip()), values[0])

    def test_tray_icon_returns_after_the_tray_host_restarts(self):
        proc = self.start()
        self.s.stop_trayer()
        wait_for(lambda: self.s.tray_icon() is None, what="the old icon gone")
        self.s.start_trayer()
        wait_for(self.s.tray_icon, what="the icon embedded again")
        self.s.click_tray()
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window")
        self.assertIsNone(proc.poll())


class WindowManagerTest(ProgramTest):
    """The same program under a real window manager (openbox)."""
    window_manager = True

    def allowed_actions(self, window):
        return self.s.atom_names(window, "_NET_WM_ALLOWED_ACTIONS")

    def test_main_window_stays_off_the_taskbar_and_cannot_be_maximized(self):
        self.start()
        for round_ in range(3):
            self.s.click_tray()
            wait_for(lambda: self.s.shown("Zestwatch"), what="the main window shown")
            main = self.s.top_level("Zestwatch")
            wait_for(lambda: self.allowed_actions(main), what="the manager's allowed actions")
            actions = self.allowed_actions(main)
            self.assertIn("_NET_WM_ACTION_CLOSE", actions)
            # Openbox takes the minimize and maximize buttons away as the Motif
            # hints ask, but keeps minimizing as an action on purpose; a window
            # of fixed size is never maximized.
            for action in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                           "_NET_WM_ACTION_RESIZE"):
                self.assertNotIn(action, actions, "round %d" % round_)
            # The manager drops _NET_WM_STATE when the window is hidden; the
            # program sets it again before every show.
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR",
                          self.s.atom_names(main, "_NET_WM_STATE"), "round %d" % round_)
            self.s.click_tray()
            wait_for(lambda: not self.s.shown("Zestwatch"), what="the main window hidden")


def stamped_file_version():
    header = os.path.join(os.path.dirname(os.path.dirname(system_test.EXE)), "generated",
                          "ZestVersion.h")
    with open(header, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if parts[:2] == ["#define", "ZEST_FILE_VERSION"]:
                return json.loads(parts[2])
    raise AssertionError("no ZEST_FILE_VERSION in " + header)


def elf_file_version(path):
    """The FileVersion of the executable's version note, read by readelf."""
    out = subprocess.check_output(["readelf", "-n", "--wide", path], text=True)
    owner = None
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[1].startswith("0x") and not line.startswith(" " * 3):
            owner = fields[0]
        if owner == "Zestwatch" and "description data:" in line:
            data = bytes.fromhex("".join(line.split("description data:")[1].split()))
            name, value = data.rstrip(b"\0").split(b"\0")
            if name == b"FileVersion":
                return value.decode()
    raise AssertionError("no Zestwatch version note in readelf's output:\n" + out)


class AboutTest(ProgramTest):
    def test_about_box_comes_from_the_menu_and_ok_closes_it(self):
        version = stamped_file_version()
        self.assertRegex(version, r"^\d+\.\d+\.\d+\.\d+$")
        # The box's text is made from the executable's own version note.
        self.assertEqual(elf_file_version(system_test.EXE), version)
        proc = self.start()
        self.s.choose_from_tray_menu("About")
        box = wait_for(lambda: self.s.shown("Information") and self.s.top_level("Information"),
                       what="the About box")
        # Its text is selectable: a drag from inside the text to the box's
        # top left-hand corner selects from the start, which becomes the
        # PRIMARY selection, as a user would select and paste it.
        geometry = box.get_geometry()
        self.s.xdotool("mousemove", "--window", str(box.id), str(geometry.width * 3 // 4),
                       str(geometry.height * 2 // 5), "mousedown", "1")
        self.s.xdotool("mousemove", "--window", str(box.id), "40", "8")
        self.s.xdotool("mousemove", "--window", str(box.id), "1", "1", "mouseup", "1")
        text = wait_for(self.s.selection_text, what="the box's text selected")
        major, minor, release, build = version.split(".")
        self.assertIn("Zestwatch version %s.%s.%s build %s." % (major, minor, release, build),
                      text)
        # OK is the lowest thing drawn in the box.
        x, y = self.s.lowest_drawn_centre(box)
        self.s.xdotool("mousemove", "--window", str(box.id), str(x), str(y), "click", "1")
        wait_for(lambda: not self.s.viewable(box), what="the box closed by OK")
        self.assertIsNone(proc.poll())
        self.s.click_tray()
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window after the box")


if __name__ == "__main__":
    system_test.main()
