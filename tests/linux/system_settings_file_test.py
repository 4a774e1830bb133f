#!/usr/bin/python3
"""System tests of the settings file as the program reads and writes it: the
written form, the file written back at the end, the second instance, and a
typed value applied at once.

Runs in the session of system_test.py.
Usage: system_settings_file_test.py --exe PATH [unittest arguments]
"""

import json
import os
import signal

import system_test
from system_test import (ENTRY_DEFAULTS, ProgramTest, settings_document, wait_exit, wait_for,
                         written_form)


class SettingsFileTest(ProgramTest):
    """The settings file as the program reads and writes it."""

    def settings_path(self):
        return os.path.join(self.s.config, "zestwatch", "settings.json")

    def prepare(self, text):
        os.makedirs(os.path.dirname(self.settings_path()), exist_ok=True)
        with open(self.settings_path(), "w", encoding="utf-8") as f:
            f.write(text)

    def file_bytes(self):
        with open(self.settings_path(), "rb") as f:
            return f.read()

    def quit(self, proc):
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)

    def test_written_form_helper_matches_the_first_exit_file(self):
        # The other cases build their expected bytes with written_form.
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data",
                            "first-exit-settings.json")
        with open(data, "rb") as f:
            self.assertEqual(written_form(settings_document(ENTRY_DEFAULTS)), f.read())

    # Prepared file, and the bytes the program writes from it at its end.
    # Entries already there as texts keep their places; missing ones, and
    # ones that are not texts, follow in table order. Numbers are limited to
    # the fields' ranges, Booleans written -1/0; everything else is kept.
    PREPARED_FILES = [
        ('{"Extra": {"note": "kept", "list": "a"},\n'
         ' "TApplication": {"MainZestwatch": {"winkey": "VK_LMENU",\n'
         '   "focus_time": "90", "hot_corner_active": "TRUE"},\n'
         '   "Other": "also kept"}}',
         [("Extra", [("note", "kept"), ("list", "a")]),
          ("TApplication", [
              ("MainZestwatch", [
                  ("winkey", "VK_LMENU"), ("focus_time", "60"), ("hot_corner_active", "-1"),
                  ("prevent_sleep", "0"), ("run_on_startup", "0"), ("short_break", "1"),
                  ("long_break", "15"), ("hot_corner_size", "20"),
                  ("hot_corner_delay", "200")]),
              ("Other", "also kept")])]),
        ('\ufeff// written by hand\n'
         '{"TApplication": {"MainZestwatch": {"long_break": 20, "winkey": "VK_LCONTROL",\n'
         '  "hot_corner_size": "-5", "hot_corner_delay": "50", "focus_time": "0",\n'
         '  "hot_corner_active": "2.5", "short_break": {"x": "3"}}}, "Tail": 1}',
         [("TApplication", [
             ("MainZestwatch", [
                 ("winkey", "VK_LCONTROL"), ("hot_corner_size", "0"),
                 ("hot_corner_delay", "100"),
                 ("focus_time", "1"), ("hot_corner_active", "-1"), ("prevent_sleep", "0"),
                 ("run_on_startup", "0"), ("short_break", "1"), ("long_break", "20")])]),
          ("Tail", 1)]),
    ]

    def test_prepared_file_is_written_back_in_the_written_form_at_the_end(self):
        for number, (prepared, expected) in enumerate(self.PREPARED_FILES):
            for how in ("Quit", "SIGTERM"):
                with self.subTest(file=number, end=how):
                    self.prepare(prepared)
                    proc = self.start()
                    if how == "Quit":
                        self.s.choose_from_tray_menu("Quit")
                    else:
                        proc.send_signal(signal.SIGTERM)
                    self.assertEqual(wait_exit(proc), 0)
                    self.assertEqual(self.file_bytes(), written_form(expected))
                    wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")

    def test_without_a_file_nothing_is_written_until_exit(self):
        proc = self.start()
        # Some use: the main window and the settings window opened and closed.
        self.s.click_tray()
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window")
        self.s.choose_from_tray_menu("Settings")
        wait_for(lambda: self.s.shown("Settings"), what="the settings window")
        self.s.close_window(self.s.top_level("Settings"))
        wait_for(lambda: not self.s.shown("Settings"), what="the settings window closed")
        self.s.click_tray()
        wait_for(lambda: not self.s.shown("Zestwatch"), what="the main window hidden")
        self.assertFalse(os.path.exists(self.settings_path()), "no file while running")
        self.quit(proc)
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data",
                            "first-exit-settings.json")
        with open(data, "rb") as f:
            self.assertEqual(self.file_bytes(), f.read())

    def test_second_instance_writes_back_what_it_read(self):
        self.prepare(json.dumps({"TApplication": {"MainZestwatch": {
            "hot_corner_active": "True", "focus_time": "500", "prevent_sleep": "false"}}}))
        first = self.start()
        second = self.s.start_program()
        self.assertEqual(wait_exit(second), 0)
        # The second start wrote back, normalised, what both have read.
        normalised = [("hot_corner_active", "-1"), ("focus_time", "60"), ("prevent_sleep", "0")]
        rest = [(k, v) for k, v in ENTRY_DEFAULTS if k not in dict(normalised)]
        written = written_form(settings_document(normalised + rest))
        self.assertEqual(self.file_bytes(), written)
        self.assertIsNone(first.poll())
        # The first writes its own state over what the second wrote: at once
        # for a change from the tray menu, and again at its exit.
        self.s.choose_from_tray_menu("Hot Corner Active")
        entries = [("hot_corner_active", "0"), ("focus_time", "60"), ("prevent_sleep", "0")]
        changed = written_form(settings_document(entries + rest))
        wait_for(lambda: self.file_bytes() == changed, what="the change written at once")
        self.quit(first)
        self.assertEqual(self.file_bytes(), changed)

    def test_typing_into_a_field_changes_the_value_at_once(self):
        proc = self.start()
        self.s.choose_from_tray_menu("Settings")
        wait_for(lambda: self.s.shown("Settings"), what="the settings window")
        window = self.s.top_level("Settings")
        # The first field of the window, "Focus time (min):", takes the focus.
        self.s.xdotool("windowfocus", "--sync", str(window.id))
        self.s.xdotool("key", "--delay", "30", "ctrl+a", "4", "2")
        # "Apply" sits in the bottom right-hand corner of the window.
        geometry = window.get_geometry()
        self.s.xdotool("mousemove", "--window", str(window.id), str(geometry.width - 20),
                       str(geometry.height - 20), "click", "1")
        wait_for(lambda: os.path.exists(self.settings_path()), what="the file after Apply")
        entries = [(k, "42" if k == "focus_time" else v) for k, v in ENTRY_DEFAULTS]
        wait_for(lambda: self.file_bytes() == written_form(settings_document(entries)),
                 what="the whole file written by Apply")
        self.assertIsNone(proc.poll())
        self.quit(proc)


if __name__ == "__main__":
    system_test.main()
