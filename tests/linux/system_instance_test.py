#!/usr/bin/python3
"""The single-instance check of the built program: one instance per user
whatever the environment, the lock in the account's own cache folder where
the runtime folder will not do, a start that finds no private folder at all
says so and ends with status 1; a second start shows the running instance's
window, leaves the autostart entry alone, and names an instance that does not
answer.

Usage: system_instance_test.py --exe PATH [unittest arguments]
"""

import os
import shutil
import signal
import stat
import subprocess
import time

import system_test
from system_test import ProgramTest, prepare_settings, wait_exit, wait_for

NOBODY = 65534


class InstanceLockTest(ProgramTest):
    def lock_folder(self):
        return os.path.join(self.s.home, ".cache", "zestwatch")

    def test_without_a_private_runtime_folder_one_instance_runs_all_the_same(self):
        variants = [("open to others", lambda: os.chmod(self.s.runtime, 0o755)),
                    ("not writable", lambda: os.chmod(self.s.runtime, 0o500))]
        if os.geteuid() == 0:
            variants.append(("another user's",
                             lambda: (os.chmod(self.s.runtime, 0o700),
                                      os.chown(self.s.runtime, NOBODY, NOBODY))))
        for name, spoil in variants:
            with self.subTest(runtime=name):
                spoil()
                first = self.start()
                info = os.lstat(self.lock_folder())
                self.assertTrue(stat.S_ISDIR(info.st_mode))
                self.assertEqual(info.st_uid, os.geteuid())
                self.assertEqual(stat.S_IMODE(info.st_mode), 0o700)
                self.assertNotIn("tuniqueinstance_zestwatch", os.listdir(self.s.runtime))
                second = self.s.start_program()
                self.assertEqual(wait_exit(second), 0)
                self.assertIsNone(first.poll(), "the first instance runs on")
                self.s.choose_from_tray_menu("Quit")
                self.assertEqual(wait_exit(first), 0)
                wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")

    def test_no_private_folder_anywhere_is_reported_and_the_start_ends(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to give the lock's folder to another user")
        os.chown(self.s.runtime, NOBODY, NOBODY)
        os.makedirs(self.lock_folder(), mode=0o700)
        os.chown(self.lock_folder(), NOBODY, NOBODY)
        # Ended by its OK button, then by a termination signal while it is
        # open: a start that no one answers still ends.
        for end in ("OK", "SIGTERM"):
            with self.subTest(end=end):
                proc = self.s.start_program()
                box = wait_for(lambda: self.s.shown("Error") and self.s.top_level("Error"),
                               what="the report")
                if end == "OK":
                    self.s.answer_box(box)
                else:
                    proc.send_signal(signal.SIGTERM)
                self.assertEqual(wait_exit(proc), 1)
                err = proc.stderr.read().decode()
                lines = [line for line in err.splitlines()
                         if "Cannot check whether Zestwatch is already running" in line]
                self.assertEqual(len(lines), 1, err)
                self.assertIn('"%s" belongs to another user' % self.lock_folder(), lines[0])
                self.assertIn('"%s" (XDG_RUNTIME_DIR) belongs to another user' % self.s.runtime,
                              lines[0])
                self.assertFalse(self.s.any_program_window_shown())
                self.assertEqual(os.listdir(self.lock_folder()), [])
                # Nothing of the start was done: no settings folder, no entry.
                self.assertEqual(os.listdir(self.s.config), [])

    def start_with(self, exe=None, drop=(), **extra):
        """Starts the program with some of the session's environment left
        out or replaced."""
        env = self.s.env()
        for name in drop:
            env.pop(name, None)
        env.update(extra)
        proc = subprocess.Popen([exe or system_test.EXE], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.s.procs.append(proc)
        return proc

    def shown_main_windows(self):
        return [self.s.window_pid(w) for w in self.s.top_levels("Zestwatch")
                if self.s.viewable(w)]

    def test_starts_with_and_without_a_runtime_folder_meet(self):
        # As after "su -" or "sudo -u": no XDG_RUNTIME_DIR, and HOME and the
        # cache folder named elsewhere; the account is the same.
        elsewhere = os.path.join(self.s.tmp, "elsewhere")
        os.makedirs(elsewhere, mode=0o700)
        bare = dict(drop=("XDG_RUNTIME_DIR",), HOME=elsewhere,
                    XDG_CACHE_HOME=os.path.join(elsewhere, "cache"))
        for first_bare in (False, True):
            with self.subTest(first="without XDG_RUNTIME_DIR" if first_bare else "with it"):
                first = self.start_with(**(bare if first_bare else {}))
                wait_for(self.s.tray_icon, what="the first instance's icon")
                second = self.start_with(**({} if first_bare else bare))
                self.assertEqual(wait_exit(second), 0)
                self.assertIsNone(first.poll(), "the first instance runs on")
                wait_for(lambda: self.shown_main_windows() == [first.pid],
                         what="the first instance's window")
                self.s.choose_from_tray_menu("Quit")
                self.assertEqual(wait_exit(first), 0)
                wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")

    def test_a_refused_copy_elsewhere_leaves_the_autostart_entry_alone(self):
        prepare_settings(self.s, {"run_on_startup": "-1"})
        entry = os.path.join(self.s.config, "autostart", "Zestwatch.desktop")
        first = self.start()
        wait_for(lambda: os.path.exists(entry), what="the entry made by the running instance")
        with open(entry, "rb") as f:
            made = f.read()
        self.assertIn(system_test.EXE.encode(), made)
        copy = os.path.join(self.s.tmp, "copy", "zestwatch")
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(system_test.EXE, copy)
        second = self.start_with(exe=copy)
        self.assertEqual(wait_exit(second), 0)
        with open(entry, "rb") as f:
            self.assertEqual(f.read(), made, "the entry still starts the running program")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(first), 0)

    def test_an_instance_that_does_not_answer_is_named_and_the_start_ends_with_status_1(self):
        first = self.start()
        first.send_signal(signal.SIGSTOP)
        try:
            began = time.monotonic()
            second = self.start_with()
            box = wait_for(lambda: self.s.shown("Error") and self.s.top_level("Error"),
                           what="the report")
            waited = time.monotonic() - began
            self.assertGreaterEqual(waited, 2.0, "it waits 2 s for an answer")
            self.s.answer_box(box)
            self.assertEqual(wait_exit(second), 1)
        finally:
            first.send_signal(signal.SIGCONT)
        err = second.stderr.read().decode()
        message = "Zestwatch is already running (process %d) but does not answer" % first.pid
        self.assertEqual(err.count(message), 1, err)
        # The first instance, woken, runs on and answers the next start.
        self.assertIsNone(first.poll())
        third = self.start_with()
        self.assertEqual(wait_exit(third), 0)
        wait_for(lambda: self.shown_main_windows() == [first.pid], what="the window shown")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(first), 0)


if __name__ == "__main__":
    system_test.main()
