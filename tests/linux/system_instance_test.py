#!/usr/bin/python3
"""The single-instance check of the built program where the runtime folder
will not do: the lock moves to a private folder under the cache folder, and
a start that finds no private folder at all says so and ends.

Usage: system_instance_test.py --exe PATH [unittest arguments]
"""

import os
import signal
import stat

import system_test
from system_test import ProgramTest, wait_exit, wait_for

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
                self.assertEqual(wait_exit(proc), 0)
                err = proc.stderr.read().decode()
                lines = [line for line in err.splitlines()
                         if "Cannot check whether Zestwatch is already running" in line]
                self.assertEqual(len(lines), 1, err)
                self.assertIn('"%s" belongs to another user' % self.lock_folder(), lines[0])
                self.assertIn('"%s" (XDG_RUNTIME_DIR) belongs to another user' % self.s.runtime,
                              lines[0])
                self.assertFalse(self.s.any_program_window_shown())
                self.assertEqual(os.listdir(self.lock_folder()), [])


if __name__ == "__main__":
    system_test.main()
