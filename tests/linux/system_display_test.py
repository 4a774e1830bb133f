#!/usr/bin/python3
"""The built program started where no display answers: one line that names
the display on standard error, exit status 1, no abort.

Usage: system_display_test.py --exe PATH [unittest arguments]
"""

import os
import socket
import subprocess
import tempfile
import unittest

import system_test

def unused_x_display():
    for number in range(517, 700):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and \
                not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise AssertionError("no free X display number")


class NoDisplayTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="zestwatch-display-")
        self.runtime = os.path.join(self.tmp.name, "runtime")
        self.home = os.path.join(self.tmp.name, "home")
        for path in (self.runtime, self.home):
            os.makedirs(path, mode=0o700)

    def tearDown(self):
        self.tmp.cleanup()

    def run_program(self, **display_env):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                            "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER")}
        env.update({"HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config")})
        env.update(display_env)
        proc = subprocess.run([system_test.EXE], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=30)
        return proc.returncode, proc.stderr

    def assert_one_line_exit(self, names, **display_env):
        status, err = self.run_program(**display_env)
        self.assertEqual(status, 1, "exit status (negative: killed by a signal)\n" + err)
        lines = err.splitlines()
        self.assertEqual(len(lines), 1, err)
        for name in names:
            self.assertIn(name, lines[0])
        self.assertNotIn("Reinstalling", err)
        # Nothing of the program's start ran: no settings folder was made.
        self.assertFalse(os.path.exists(os.path.join(self.home, ".config", "zestwatch")))
        return lines[0]

    def test_without_any_display_it_says_so_and_ends(self):
        self.assert_one_line_exit(["DISPLAY", "WAYLAND_DISPLAY"])

    def test_an_x_display_that_does_not_answer_is_named(self):
        name = unused_x_display()
        for env in ({"DISPLAY": name}, {"DISPLAY": name, "QT_QPA_PLATFORM": "xcb"},
                    {"DISPLAY": name, "WAYLAND_DISPLAY": "wayland-absent"}):
            with self.subTest(env=env):
                self.assert_one_line_exit(['"%s"' % name, "DISPLAY"], **env)

    def test_a_wayland_display_that_does_not_answer_is_named(self):
        # A socket file that nobody listens on, as a crashed compositor leaves.
        stale = os.path.join(self.runtime, "wayland-stale")
        with socket.socket(socket.AF_UNIX) as s:
            s.bind(stale)
        for display in ("wayland-absent", "wayland-stale", stale):
            with self.subTest(display=display):
                self.assert_one_line_exit(['"%s"' % display, "WAYLAND_DISPLAY"],
                                          WAYLAND_DISPLAY=display)


if __name__ == "__main__":
    system_test.main()
