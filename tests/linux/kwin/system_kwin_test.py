#!/usr/bin/python3
"""Tests under a headless KWin (kwin_wayland --virtual).

Each test gets its own KWin on a private session bus and runtime folder. The
keys the program sends are seen as an application sees them: a window of the
test's own (kwin_key_window) holds the keyboard focus and records every
wl_keyboard key and modifiers event. The pointer is moved with KWin's fake
input (kwin_fake_pointer).

Debian's kwin_wayland carries a file capability (cap_sys_resource), which can
make exec fail in a container; a copy of the binary, whose name still ends in
kwin_wayland, runs anywhere. KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 stands in for
the installed desktop file that lists org_kde_kwin_fake_input.

Usage: system_kwin_test.py --exe PROGRAM --bin BUILD_BIN_DIR [unittest arguments]
"""

import argparse
import json
import os
import queue
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import signal
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from system_test import account_env, kill_all, wait_exit, wait_for  # noqa: E402
from system_tray_test import Panel  # noqa: E402

EXE = None  # the program
BIN = None  # the folder of the test's own Wayland clients

# Linux input codes and the virtual keys that send them.
KEY_TAB, KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTMETA = 15, 29, 56, 125
VK_TAB, VK_LWIN, VK_LCONTROL, VK_LMENU = 9, 0x5B, 0xA2, 0xA4
FIRST_KEYS = [(VK_LWIN, KEY_LEFTMETA), (VK_LMENU, KEY_LEFTALT), (VK_LCONTROL, KEY_LEFTCTRL)]


class LineReader:
    """A helper process whose standard output is read line by line."""

    def __init__(self, argv, env):
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        for line in self.proc.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def next_line(self, timeout=20.0):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("%s said nothing" % self.proc.args[0])
        if line is None:
            raise AssertionError("%s ended: %s" % (self.proc.args[0], self.proc.stderr.read()))
        return line

    def send(self, command):
        """A command; returns its answer."""
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return self.next_line()

    def close(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=5)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()


class KeyWindow(LineReader):
    """The window that holds the keyboard focus and records its keys."""

    def __init__(self, env):
        self.events = []  # ("down"|"up", code) and ("mods", mask) in arrival order
        self.focused = False
        self.lock = threading.Lock()
        super().__init__([os.path.join(BIN, "kwin_key_window")], env)

    def read(self):
        for line in self.proc.stdout:
            words = line.split()
            with self.lock:
                if words[0] == "focus":
                    self.focused = True
                elif words[0] == "unfocus":
                    self.focused = False
                elif words[0] == "key":
                    self.events.append((words[2], int(words[1])))
                elif words[0] == "mods":
                    self.events.append(("mods", int(words[1])))
        self.lines.put(None)

    def keys(self):
        with self.lock:
            return [e for e in self.events if e[0] != "mods"]

    def all_events(self):
        with self.lock:
            return list(self.events)

    def take(self):
        with self.lock:
            events, self.events = self.events, []
        return events

    def down(self):
        """The keys pressed and not released."""
        held = set()
        for kind, code in self.keys():
            (held.add if kind == "down" else held.discard)(code)
        return held


class KWinSession:
    """A headless KWin with its own session bus and runtime folder."""

    def __init__(self, permission_checks=False, xkb_options=None):
        self.tmp = tempfile.mkdtemp(prefix="zestwatch-kwin-")
        self.runtime = os.path.join(self.tmp, "runtime")
        self.home = os.path.join(self.tmp, "home")
        for path in (self.runtime, self.home):
            os.makedirs(path, mode=0o700)
        if xkb_options:
            # The keyboard settings as Plasma's own settings write them.
            os.makedirs(os.path.join(self.home, ".config"))
            with open(os.path.join(self.home, ".config", "kxkbrc"), "w") as f:
                f.write("[Layout]\nLayoutList=us\nOptions=%s\nResetOldOptions=true\nUse=true\n"
                        % xkb_options)
        self.helpers = []
        self.procs = []  # other processes of the test, ended with the session
        self.extra_env = {}
        kwin = os.path.join(self.tmp, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", kwin)
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=self.base_env())
        self.bus_address = self.bus.stdout.readline().strip()
        env = self.env()
        env.pop("WAYLAND_DISPLAY")
        env["QT_QPA_PLATFORM"] = "offscreen"
        if not permission_checks:
            env["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1"
        self.log = open(os.path.join(self.tmp, "kwin.log"), "w")
        self.kwin = subprocess.Popen(
            [kwin, "--virtual", "--no-lockscreen", "--no-global-shortcuts", "--socket",
             "wayland-zest", "--width", "1280", "--height", "800"],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        socket = os.path.join(self.runtime, "wayland-zest")
        try:
            wait_for(lambda: os.path.exists(socket) or self.kwin.poll() is not None,
                     what="KWin's socket")
            if self.kwin.poll() is not None:
                raise RuntimeError("kwin_wayland did not start: " + self.kwin_log())
        except BaseException:
            self.close()
            raise

    def kwin_log(self):
        with open(os.path.join(self.tmp, "kwin.log")) as f:
            return f.read()

    def base_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                            "SESSION_MANAGER", "XDG_CURRENT_DESKTOP")}
        env.update({"XDG_RUNTIME_DIR": self.runtime, "HOME": self.home,
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config")})
        env.update(account_env(self.tmp, self.home))
        return env

    def env(self):
        env = self.base_env()
        env.update({"WAYLAND_DISPLAY": "wayland-zest", "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
                    "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "KDE"})
        env.update(self.extra_env)
        return env

    def start_system_bus(self):
        """A second private bus that stands in for the system bus."""
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env=self.base_env())
        self.procs.append(bus)
        self.extra_env["DBUS_SYSTEM_BUS_ADDRESS"] = bus.stdout.readline().strip()
        return self.extra_env["DBUS_SYSTEM_BUS_ADDRESS"]

    def start_program(self):
        proc = subprocess.Popen([EXE], env=self.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        self.procs.append(proc)
        return proc

    def helper(self, cls, *args):
        helper = cls(*args, self.env())
        self.helpers.append(helper)
        return helper

    def key_window(self):
        window = self.helper(lambda env: KeyWindow(env))
        wait_for(lambda: window.focused, what="the key window's focus")
        return window

    def key_driver(self):
        driver = self.helper(lambda env: LineReader([os.path.join(BIN, "kwin_key_driver")], env))
        return driver, driver.next_line()

    def close(self):
        for helper in self.helpers:
            helper.close()
        kill_all(self.procs)
        for proc in (getattr(self, "kwin", None), self.bus):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.bus.stdout.close()
        if hasattr(self, "log"):
            self.log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


class KWinTest(unittest.TestCase):
    permission_checks = False

    def setUp(self):
        self.s = KWinSession(permission_checks=self.permission_checks)
        self.addCleanup(self.s.close)

    def start_panel(self):
        """A panel of the test's own: the watcher and a registered host."""
        panel = Panel(self.s)
        self.addCleanup(panel.close)
        panel.start_watcher()
        panel.register_host()
        return panel

    def start_program(self, panel):
        proc = self.s.start_program()
        # The icon comes when the loop runs, after the start-up steps.
        wait_for(panel.item, what="the tray icon")
        return proc


class KeyInputTest(KWinTest):
    """The KWin key input, driven as the hot corner's workers drive it."""

    def test_chord_reaches_the_focused_window_in_order_for_each_first_key(self):
        window = self.s.key_window()
        driver, offered = self.s.key_driver()
        self.assertEqual(offered, "offered")
        for vk, code in FIRST_KEYS:
            with self.subTest(first_key=code):
                window.take()
                self.assertEqual(driver.send("chord %d" % vk), "ok")
                # The modifiers' change comes as an event of its own after
                # the key's, so wait for both ends of the chord.
                def chord_ended():
                    events = window.all_events()
                    mods = [e for e in events if e[0] == "mods"]
                    return len(events) - len(mods) == 4 and mods and mods[-1][1] == 0
                wait_for(chord_ended, what="the chord's four keys and the modifiers' release")
                events = window.take()
                keys = [e for e in events if e[0] != "mods"]
                self.assertEqual(keys, [("down", code), ("down", KEY_TAB), ("up", KEY_TAB),
                                        ("up", code)])
                # The modifier is in force while Tab goes down, as for a
                # keyboard's, and gone at the end.
                mods = [e for e in events if e[0] == "mods"]
                self.assertTrue(mods and mods[0][1] != 0, events)
                self.assertEqual(events.index(mods[0]) < events.index(("down", KEY_TAB)), True)
                self.assertEqual(mods[-1], ("mods", 0), events)
        self.assertEqual(driver.send("quit"), "ok")

    def test_a_first_key_the_keymap_lacks_counts_as_missing(self):
        # With altwin:hyper_win the left Meta key types Hyper_L: the chord
        # would come out as a bare Tab.
        for options, super_l in ((None, "yes"), ("altwin:hyper_win", "no")):
            with self.subTest(options=options):
                session = self.s
                if options:
                    session = KWinSession(xkb_options=options)
                    self.addCleanup(session.close)
                driver, _ = session.key_driver()
                for vk, expected in ((VK_LWIN, super_l), (VK_LMENU, "yes"),
                                     (VK_LCONTROL, "yes"), (VK_TAB, "yes")):
                    self.assertEqual(driver.send("cantype %d" % vk), expected, vk)

    def test_keys_still_down_are_released_when_the_key_input_goes(self):
        window = self.s.key_window()
        driver, _ = self.s.key_driver()
        driver.send("press %d" % VK_LWIN)
        driver.send("press %d" % VK_TAB)
        wait_for(lambda: window.down() == {KEY_LEFTMETA, KEY_TAB}, what="both keys down")
        self.assertEqual(driver.send("quit"), "ok")
        wait_for(lambda: window.down() == set(), what="every key released")

    def test_chords_from_several_threads_leave_no_key_down(self):
        window = self.s.key_window()
        driver, _ = self.s.key_driver()
        chords = 40
        self.assertEqual(driver.send("threads %d %d %d %d" % (chords, VK_LWIN, VK_LMENU,
                                                              VK_LCONTROL)), "ok")
        # Far more requests than the socket holds at once: the last ones,
        # releases, must still be sent.
        def all_in():
            keys = window.keys()
            return all(keys.count(("up", code)) == chords for _, code in FIRST_KEYS)

        wait_for(all_in, what="every chord's first key released")
        keys = window.keys()
        for _, code in FIRST_KEYS:
            self.assertEqual(keys.count(("down", code)), chords)
        wait_for(lambda: window.down() == set(), what="no key down")
        self.assertEqual(keys.count(("down", KEY_TAB)), keys.count(("up", KEY_TAB)))


class PermissionTest(KWinTest):
    """KWin as it runs in a session: it checks the desktop file."""
    permission_checks = True

    def test_interface_is_not_offered_to_a_program_without_an_installed_desktop_file(self):
        window = self.s.key_window()
        driver, offered = self.s.key_driver()
        self.assertEqual(offered, "not offered")
        self.assertEqual(driver.send("chord %d" % VK_LWIN), "ok")
        self.assertEqual(driver.send("quit"), "ok")
        # No event tells that keys will never come: a second without any is
        # their absence.
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            self.assertEqual(window.keys(), [], "nothing sent without the interface")
            time.sleep(0.05)


class PlasmaSleepTest(KWinTest):
    """Prevent Sleep on Plasma: the screen saver and logind requests, seen by
    the test's stand-ins; the program driven through its tray menu as Plasma's
    panel drives it (over D-Bus)."""

    def test_prevent_sleep_takes_and_releases_both_inhibitors_on_plasma(self):
        system = self.s.start_system_bus()
        stubs_py = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop",
                                "inhibit_stubs.py")
        stubs = LineReader(["/usr/bin/python3", stubs_py, "--session", self.s.bus_address,
                            "--system", system], self.s.env())
        self.s.helpers.append(stubs)
        self.assertEqual(stubs.next_line(), "ready")
        panel = self.start_panel()
        proc = self.start_program(panel)
        for caption, events in (("Prevent Sleep", ["inhibit", "lock"]),
                                ("Prevent Sleep", ["uninhibit", "lock-closed"]),
                                ("Prevent Sleep", ["inhibit", "lock"]),
                                ("Quit", ["uninhibit", "lock-closed"])):
            panel.click(caption)
            seen = sorted(stubs.next_line().split("\t")[0] for _ in events)
            self.assertEqual(seen, sorted(events), caption)
        self.assertEqual(wait_exit(proc), 0)


DELAY_MS = 300
SIZE = 20


class HotCornerTest(KWinTest):
    """The program's hot corner on KWin: the layer-shell corner, the chord
    through fake input, as the focused window receives it."""

    def start(self, **settings):
        values = {"winkey": "VK_LWIN", "hot_corner_active": "-1", "prevent_sleep": "0",
                  "hot_corner_size": str(SIZE), "hot_corner_delay": str(DELAY_MS)}
        values.update(settings)
        folder = os.path.join(self.s.home, ".config", "zestwatch")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.json"), "w") as f:
            json.dump({"TApplication": {"MainZestwatch": values}}, f)
        if not hasattr(self, "panel"):
            self.window = self.s.key_window()
            self.pointer = self.s.helper(
                lambda env: LineReader([os.path.join(BIN, "kwin_fake_pointer")], env))
            self.assertEqual(self.pointer.next_line(), "ready")
            self.panel = self.start_panel()
        self.leave()
        self.proc = self.start_program(self.panel)
        return self.proc

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(wait_exit(self.proc), 0)
        wait_for(lambda: self.panel.items() == [], what="the icon gone")
        return self.proc.stderr.read()

    def move(self, x, y):
        self.assertEqual(self.pointer.send("move %d %d" % (x, y)), "ok")

    def leave(self):
        self.move(640, 400)

    def visit(self, code):
        """Into the corner; the chord with this first key arrives."""
        self.window.take()
        self.move(5, 5)
        wait_for(lambda: len(self.window.keys()) >= 4, timeout=10, what="the chord")
        self.assertEqual(self.window.keys(), [("down", code), ("down", KEY_TAB),
                                              ("up", KEY_TAB), ("up", code)])
        self.assertEqual(self.window.down(), set())

    def assert_no_keys(self, why):
        # The chord would come within the delay: three delays without it are
        # its absence.
        deadline = time.monotonic() + 3 * DELAY_MS / 1000
        while time.monotonic() < deadline:
            self.assertEqual(self.window.keys(), [], why)
            time.sleep(0.05)

    def test_chord_once_per_visit_for_each_first_key(self):
        for winkey, code in (("VK_LWIN", KEY_LEFTMETA), ("VK_LMENU", KEY_LEFTALT),
                             ("VK_LCONTROL", KEY_LEFTCTRL)):
            with self.subTest(winkey=winkey):
                self.start(winkey=winkey)
                self.visit(code)
                self.window.take()
                self.move(3, 7)  # moves inside the corner start nothing new
                self.assert_no_keys("one chord per visit")
                self.leave()
                self.visit(code)
                self.leave()
                self.stop()

    def test_early_leave_and_a_drag_on_the_corner_send_nothing(self):
        self.start()
        self.visit(KEY_LEFTMETA)
        self.leave()
        self.window.take()
        self.move(2, 2)
        self.leave()
        self.assert_no_keys("an early leave sends nothing")
        self.move(4, 4)
        self.assertEqual(self.pointer.send("press"), "ok")
        self.assert_no_keys("a button held on the corner sends nothing")
        self.assertEqual(self.pointer.send("release"), "ok")
        self.leave()
        self.assert_no_keys("a drag sends nothing")
        # KWin takes the keyboard focus from the active window when a button
        # is pressed on the corner's surface; a click gives it back.
        self.assertEqual(self.pointer.send("press"), "ok")
        self.assertEqual(self.pointer.send("release"), "ok")
        wait_for(lambda: self.window.focused, what="the key window's focus again")
        self.visit(KEY_LEFTMETA)
        self.stop()

    def test_hot_corner_active_off_sends_nothing(self):
        self.start()
        self.visit(KEY_LEFTMETA)
        self.leave()
        self.panel.click("Hot Corner Active")
        wait_for(lambda: "Hot Corner Active [ ]" in self.panel.layout()[0], what="unchecked")
        self.window.take()
        self.move(5, 5)
        self.assert_no_keys("off: the corner sends nothing")
        self.leave()
        self.panel.click("Hot Corner Active")
        wait_for(lambda: "Hot Corner Active [x]" in self.panel.layout()[0], what="checked")
        self.visit(KEY_LEFTMETA)
        self.stop()


class ConnectionTest(HotCornerTest):
    def test_a_connection_kwin_dropped_is_mended(self):
        self.start(prevent_sleep="-1")
        self.visit(KEY_LEFTMETA)
        self.leave()
        # Stopped, the program reads nothing; a flood of motions over its
        # corner fills its socket, and KWin drops the connection.
        self.move(2, 2)
        self.proc.send_signal(signal.SIGSTOP)
        self.assertEqual(self.pointer.send("wiggle 40000 2 2"), "ok")
        self.proc.send_signal(signal.SIGCONT)
        fd = self.proc.stderr.fileno()
        told = b""
        deadline = time.monotonic() + 10
        while b"\n" not in told:
            left = deadline - time.monotonic()
            self.assertGreater(left, 0, "nothing said about the dropped connection")
            if select.select([fd], [], [], left)[0]:
                told += os.read(fd, 4096)
        self.assertIn(b"a new connection took its place", told)
        self.leave()
        deadline = time.monotonic() + 20
        while True:  # the new corner answers
            self.window.take()
            self.move(5, 5)
            try:
                wait_for(lambda: len(self.window.keys()) >= 4, timeout=3 * DELAY_MS / 1000,
                         what="the chord")
                break
            except AssertionError:
                self.assertLess(time.monotonic(), deadline, "the corner never answered")
                self.leave()
        self.assertEqual(self.window.keys(), [("down", KEY_LEFTMETA), ("down", KEY_TAB),
                                              ("up", KEY_TAB), ("up", KEY_LEFTMETA)])


class HotCornerWithoutFakeInputTest(KWinTest):
    """KWin as in a session: a program run from its build tree gets no fake
    input (nor does the test, so the pointer stays where it is)."""
    permission_checks = True

    def test_says_once_what_to_install_and_keeps_the_check_mark(self):
        panel = self.start_panel()
        proc = self.start_program(panel)
        # Off and on again: no second notice; the mark stays as set.
        for mark in ("[ ]", "[x]"):
            panel.click("Hot Corner Active")
            wait_for(lambda: "Hot Corner Active " + mark in panel.layout()[0],
                     what="the check mark " + mark)
        panel.click("Quit")
        self.assertEqual(wait_exit(proc), 0)
        err = proc.stderr.read()
        self.assertEqual(err.count("KDE Plasma lets only installed programs send keys"), 1, err)
        self.assertIn("lists org_kde_kwin_fake_input", err)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    EXE = os.path.abspath(args.exe)
    BIN = os.path.abspath(args.bin)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
