#!/usr/bin/python3
"""Start at log-on with the built program: the autostart entry is mended when
it no longer starts the running program, never names a replaced file, and a
failure to write it is reported once and clears the check mark.

Usage: system_startup_test.py --exe PATH [unittest arguments]
"""

import json
import os
import shlex
import shutil

import system_test
from system_test import ProgramTest, prepare_settings, wait_exit, wait_for


class StartupEntryTest(ProgramTest):
    def entry_path(self):
        return os.path.join(self.s.config, "autostart", "Zestwatch.desktop")

    def entry_program(self):
        """The program that the entry's Exec line starts."""
        with open(self.entry_path(), encoding="utf-8") as f:
            for line in f:
                if line.startswith("Exec="):
                    return shlex.split(line[len("Exec="):].rstrip("\n"))[0]
        raise AssertionError("no Exec line")

    def saved_run_on_startup(self):
        with open(os.path.join(self.s.config, "zestwatch", "settings.json"),
                  encoding="utf-8") as f:
            return json.load(f)["TApplication"]["MainZestwatch"]["run_on_startup"]

    def quit(self, proc):
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)
        wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")

    def test_an_entry_for_another_place_is_mended_at_start(self):
        os.makedirs(os.path.dirname(self.entry_path()))
        with open(self.entry_path(), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Zestwatch\n"
                    "TryExec=/old/place/zestwatch\nExec=/old/place/zestwatch\n")
        prepare_settings(self.s, {"run_on_startup": "-1"})
        proc = self.start()
        self.assertEqual(self.entry_program(), os.path.realpath(system_test.EXE))
        # Current now: the next start leaves the file as it is.
        before = os.stat(self.entry_path()).st_mtime_ns, os.stat(self.entry_path()).st_ino
        self.quit(proc)
        proc = self.start()
        self.assertEqual((os.stat(self.entry_path()).st_mtime_ns,
                          os.stat(self.entry_path()).st_ino), before)
        self.quit(proc)

    def test_a_program_replaced_while_it_runs_is_named_by_its_path(self):
        copy_folder = os.path.join(self.s.tmp, "bin")
        os.makedirs(copy_folder)
        copy = os.path.join(copy_folder, "zestwatch")
        shutil.copy2(system_test.EXE, copy)
        original, system_test.EXE = system_test.EXE, copy
        self.addCleanup(setattr, system_test, "EXE", original)
        proc = self.start()
        # An upgrade puts a new file in the old one's place.
        shutil.copy2(original, copy + ".new")
        os.rename(copy + ".new", copy)
        wait_for(lambda: os.readlink("/proc/%d/exe" % proc.pid).endswith(" (deleted)"),
                 what="the running file replaced")
        self.s.choose_from_tray_menu("Run on startup")
        wait_for(lambda: os.path.exists(self.entry_path()), what="the entry made")
        self.assertEqual(self.entry_program(), copy)
        with open(self.entry_path(), encoding="utf-8") as f:
            self.assertNotIn("deleted", f.read())
        self.quit(proc)

    def test_a_failed_write_is_reported_once_and_clears_the_mark(self):
        # A file where the autostart folder belongs: nothing can be written.
        with open(os.path.join(self.s.config, "autostart"), "w") as f:
            f.write("not a folder")
        prepare_settings(self.s, {"run_on_startup": "-1"})
        proc = self.s.start_program()
        box = wait_for(lambda: self.s.shown("Error") and self.s.top_level("Error"),
                       what="the report")
        self.s.answer_box(box)
        wait_for(lambda: not self.s.viewable(box), what="the report closed")
        wait_for(self.s.tray_icon, what="the tray icon")
        self.assertIsNone(proc.poll())
        self.quit(proc)
        self.assertEqual(self.saved_run_on_startup(), "0")
        err = proc.stderr.read().decode()
        reports = [line for line in err.splitlines() if self.entry_path() in line]
        self.assertEqual(len(reports), 1, err)
        self.assertFalse(self.s.any_program_window_shown())


if __name__ == "__main__":
    system_test.main()
