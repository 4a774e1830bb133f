#!/usr/bin/python3
"""System tests of the built program in a Wayland session: a headless sway.

Sway refuses to run as root: as root the tests make an unprivileged user of
their own (zestwayland) and run sway, the program and their helpers as that
user, each test with its own runtime folder; as another user they run as that
user. Sway's configuration binds Mod4+Tab, Mod1+Tab and Control+Tab each to a
command that records it, so the chord is seen as the compositor sees it. The
pointer is moved by a virtual pointer (virtual_pointer, built beside the
program). The tray is a stand-in host on the session bus (tray_stub.py) that
clicks the icon's menu items as a tray host does.

Usage: system_wayland_test.py --exe PATH --pointer PATH [--keyboard PATH]
                               [--key-driver PATH] [unittest arguments]
"""

import argparse
import ctypes
import json
import os
import pwd
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import system_test  # noqa: E402
from system_test import ProgramTest, wait_exit, wait_for  # noqa: E402

EXE = None
POINTER = None
KEYBOARD = None
KEY_DRIVER = None
HERE = os.path.dirname(os.path.abspath(__file__))
USER = "zestwayland"
PR_SET_PDEATHSIG = 1
# Short enough for quick tests, long enough that an early leave comes first.
DELAY_MS = 300
SIZE = 20


class Lines:
    """Lines from a helper's pipe, each awaited for a bounded time."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.pending = b""

    def readline(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError("no line from a helper within %.0f s" % timeout)
            chunk = os.read(self.fd, 4096)
            if not chunk:
                raise AssertionError("a helper ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()

    def ready(self):
        """A whole line is there to read."""
        if b"\n" not in self.pending and select.select([self.fd], [], [], 0)[0]:
            self.pending += os.read(self.fd, 4096)
        return b"\n" in self.pending


def test_user():
    """(uid, gid) to run the session as: zestwayland when root (made if missing)."""
    if os.geteuid() != 0:
        return os.getuid(), os.getgid()
    try:
        entry = pwd.getpwnam(USER)
    except KeyError:
        # Tests running in parallel may race to make it: whoever loses finds
        # it made.
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", USER], stderr=subprocess.DEVNULL)
        entry = pwd.getpwnam(USER)
    return entry.pw_uid, entry.pw_gid


class SwaySession:
    """Headless sway + private session bus + temporary XDG folders, as one user."""

    def __init__(self, with_tray=True, x_display=None):
        self.procs = []
        self.tmp = None
        try:
            self.start(with_tray, x_display)
        except BaseException:
            self.close()
            raise

    def start(self, with_tray, x_display):
        self.uid, self.gid = test_user()
        self.tmp = tempfile.mkdtemp(prefix="zestwatch-wayland-")
        self.runtime = os.path.join(self.tmp, "runtime")
        self.config = os.path.join(self.tmp, "config")
        self.home = os.path.join(self.tmp, "home")
        self.keys = os.path.join(self.tmp, "keys")
        self.idle = os.path.join(self.tmp, "idle")
        self.bus_address = ""
        self.program = None
        self.tray = None
        for path in (self.runtime, self.config, self.home):
            os.makedirs(path, mode=0o700)
        # The user may not reach the build folder (CI builds under /root):
        # the programs run from copies of its own.
        self.exe = os.path.join(self.tmp, "zestwatch")
        self.pointer_exe = os.path.join(self.tmp, "virtual_pointer")
        shutil.copy(EXE, self.exe)
        shutil.copy(POINTER, self.pointer_exe)
        self.keyboard_exe = os.path.join(self.tmp, "keyboard_probe")
        if KEYBOARD:
            shutil.copy(KEYBOARD, self.keyboard_exe)
        self.key_driver_exe = os.path.join(self.tmp, "key_driver")
        if KEY_DRIVER:
            shutil.copy(KEY_DRIVER, self.key_driver_exe)
        shutil.copy(os.path.join(HERE, "tray_stub.py"), self.tmp)
        with open(os.path.join(self.tmp, "sway.conf"), "w") as f:
            # No key repeat: a loaded machine may hold a typed key long
            # enough for the program's own repeat to type it twice.
            f.write("xwayland disable\n"
                    "output HEADLESS-1 resolution 1280x720 position 0 0\n"
                    "input type:keyboard repeat_rate 0\n")
            for chord, name in (("Mod4+Tab", "super"), ("Mod1+Tab", "alt"),
                                ("Control+Tab", "control")):
                f.write(f"bindsym {chord} exec echo {name} >> {self.keys}\n")
        for root, dirs, files in os.walk(self.tmp):
            for name in dirs + files + ["."]:
                os.chown(os.path.join(root, name), self.uid, self.gid)
        os.chmod(self.tmp, 0o700)
        self.x_display = x_display
        self.sway = self.spawn(["sway", "-c", os.path.join(self.tmp, "sway.conf")],
                               {"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                                "WLR_RENDERER": "pixman"}, wayland=False)
        self.wayland_display = wait_for(self.find_socket, what="sway's socket")
        self.bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE)
        self.bus_address = self.bus.stdout.readline().strip()
        self.pointer = self.spawn([self.pointer_exe], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        self.pointer_lines = Lines(self.pointer.stdout)
        ready = self.pointer_lines.readline()
        if not ready.startswith("ready"):
            raise RuntimeError("the virtual pointer did not start")
        self.move(640, 360)
        if with_tray:
            # Its errors are kept, to be told when it does not start.
            errors_path = os.path.join(self.tmp, "tray_stub.err")
            with open(errors_path, "w") as errors:
                self.tray = self.spawn(["/usr/bin/python3",
                                        os.path.join(self.tmp, "tray_stub.py")],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=errors)
            self.tray_lines = Lines(self.tray.stdout)
            try:
                line = self.tray_lines.readline()
            except AssertionError as failure:
                line = str(failure)
            if line != "ready":
                with open(errors_path) as errors:
                    raise RuntimeError("the tray stand-in did not start (%s; status %s): %s" % (
                        line, self.tray.poll(), errors.read()[-2000:]))

    def find_socket(self):
        for name in os.listdir(self.runtime):
            if name.startswith("wayland-") and not name.endswith(".lock"):
                return name
        return None

    def env(self, wayland=True):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
               "XDG_CONFIG_HOME": self.config, "LANG": "C.UTF-8"}
        if wayland:
            env.update({"WAYLAND_DISPLAY": self.wayland_display, "XDG_SESSION_TYPE": "wayland",
                        "XDG_CURRENT_DESKTOP": "sway"})
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        if self.x_display:
            env["DISPLAY"] = self.x_display
        if os.geteuid() == self.uid:
            # The session's own lock, not the account's real one.
            env.update(system_test.account_env(self.tmp, self.home))
        return env

    def spawn(self, argv, extra=None, wayland=True, stdin=subprocess.DEVNULL,
              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
        env = self.env(wayland)
        env.update(extra or {})
        uid, gid = self.uid, self.gid
        libc = ctypes.CDLL(None, use_errno=True)

        def preexec():
            if os.geteuid() == 0:
                os.setgroups([])
                os.setgid(gid)
                os.setuid(uid)
            # Ends with the test, also when the test is killed (set after the
            # change of user, which clears it).
            libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
        proc = subprocess.Popen(argv, env=env, cwd=self.tmp, stdin=stdin, stdout=stdout,
                                stderr=stderr, text=True, preexec_fn=preexec,
                                start_new_session=True)
        self.procs.append(proc)
        return proc

    def swaymsg(self, command, kind="command"):
        """Sends a message to sway's IPC; returns its answer (JSON text)."""
        sockets = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        done = self.spawn(["swaymsg", "-r", "-t", kind] + ([command] if command else []),
                          {"SWAYSOCK": os.path.join(self.runtime, sockets[0])},
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        answer = done.communicate(timeout=20)[0]
        if done.returncode != 0:
            raise RuntimeError("swaymsg failed: " + answer)
        return answer

    def window(self, title):
        """The node of sway's tree whose title begins with `title`; None."""
        nodes = [json.loads(self.swaymsg("", "get_tree"))]
        while nodes:
            node = nodes.pop()
            if (node.get("name") or "").startswith(title):
                return node
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    # --- the pointer ---

    def command(self, line):
        self.pointer.stdin.write(line + "\n")
        self.pointer.stdin.flush()
        if self.pointer_lines.readline() != "ok":
            raise RuntimeError("the virtual pointer failed: " + line)

    def move(self, x, y):
        self.command(f"move {x} {y}")

    # --- the program ---

    def settings_path(self):
        return os.path.join(self.config, "zestwatch", "settings.json")

    def write_settings(self, **entries):
        values = {"winkey": "VK_LWIN", "hot_corner_active": "-1", "prevent_sleep": "0",
                  "hot_corner_size": str(SIZE), "hot_corner_delay": str(DELAY_MS)}
        values.update(entries)
        folder = os.path.dirname(self.settings_path())
        os.makedirs(folder, exist_ok=True)
        with open(self.settings_path(), "w") as f:
            json.dump({"TApplication": {"MainZestwatch": values}}, f)
        for path in (folder, self.settings_path()):
            os.chown(path, self.uid, self.gid)

    def start_program(self, extra=None):
        self.program = self.spawn([self.exe], extra, stderr=subprocess.PIPE)
        return self.program

    def stop_program(self):
        """Ends the program as the session would (SIGTERM): it exits in order."""
        self.program.send_signal(signal.SIGTERM)
        self.program.wait(timeout=20)
        err = self.program.stderr.read()
        self.program.stderr.close()
        return self.program.returncode, err

    def wait_tray_icon(self):
        line = self.tray_lines.readline().split("\t")
        if line[0] != "item":
            raise AssertionError("no tray icon registered: " + "\t".join(line))

    def click_tray_item(self, label):
        self.tray.stdin.write(f"click {label}\n")
        self.tray.stdin.flush()
        self.assertion_line(self.tray_lines.readline(), "clicked\t" + label)

    @staticmethod
    def assertion_line(line, expected):
        if line.strip() != expected:
            raise AssertionError(f"expected {expected!r}, got {line.strip()!r}")

    def recorded(self, path=None):
        try:
            with open(path or self.keys) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                    proc.wait(timeout=5)
                except (subprocess.TimeoutExpired, ProcessLookupError):
                    try:
                        os.killpg(proc.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    proc.wait()
            for stream in (proc.stdin, proc.stdout, proc.stderr):
                if stream:
                    stream.close()
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)


class WaylandTest(unittest.TestCase):
    with_tray = True

    def setUp(self):
        self.s = SwaySession(with_tray=self.with_tray)
        self.addCleanup(self.s.close)

    def start(self, **settings):
        self.s.write_settings(**settings)
        proc = self.s.start_program()
        if self.s.tray:
            # The icon is shown when the loop runs, after the start-up steps.
            self.s.wait_tray_icon()
        return proc

    def visit(self, expect, at=(5, 5)):
        """Moves into the corner at `at` and waits for the chord `expect` to
        be recorded (one more than before); returns all records."""
        before = len(self.s.recorded())
        self.s.move(*at)
        records = wait_for(lambda: len(self.s.recorded()) > before and self.s.recorded(),
                           timeout=10, what="the chord " + expect)
        self.assertEqual(records[-1], expect)
        return records

    def first_visit(self, expect, at=(5, 5)):
        """The first visit after a start: the tray icon shows that the
        start-up steps have run, not that the compositor has shown the corner
        yet, and a pointer already there when it appears is rightly no visit.
        So: visits until the corner answers, once."""
        before = len(self.s.recorded())
        deadline = time.monotonic() + 20
        while len(self.s.recorded()) == before:
            self.assertLess(time.monotonic(), deadline, "the corner never answered")
            self.leave()
            self.s.move(*at)
            end = time.monotonic() + 3 * DELAY_MS / 1000
            while time.monotonic() < end and len(self.s.recorded()) == before:
                time.sleep(0.05)
        self.assertEqual(self.s.recorded()[before:], [expect])

    def assert_nothing_more(self, count, what):
        # Nothing can be awaited here: the chord would come within the delay,
        # so three delays without it are its absence.
        deadline = time.monotonic() + 3 * DELAY_MS / 1000
        while time.monotonic() < deadline:
            self.assertEqual(len(self.s.recorded()), count, what)
            time.sleep(0.05)

    def leave(self):
        self.s.move(640, 360)


class HotCornerTest(WaylandTest):
    def test_chord_once_per_visit_for_each_first_key(self):
        for winkey, name in (("VK_LWIN", "super"), ("VK_LMENU", "alt"),
                             ("VK_LCONTROL", "control")):
            with self.subTest(winkey=winkey):
                start = len(self.s.recorded())
                self.start(winkey=winkey)
                self.first_visit(name)
                self.s.move(3, 7)  # moves inside the corner start nothing new
                self.assert_nothing_more(start + 1, "one chord per visit")
                self.leave()
                self.visit(name)
                self.leave()
                self.assertEqual(self.s.recorded()[start:], [name, name])
                code, err = self.s.stop_program()
                self.assertEqual(code, 0, err)

    def test_the_chosen_corner_alone_is_hot(self):
        # A point of each corner's square on the 1280x720 output.
        points = {"top-left": (5, 5), "top-right": (1274, 5), "bottom-left": (5, 714),
                  "bottom-right": (1274, 714)}
        for corner, at in points.items():
            with self.subTest(corner=corner):
                start = len(self.s.recorded())
                self.start(corner=corner)
                self.first_visit("super", at=at)
                for other, point in points.items():
                    if other != corner:
                        self.leave()
                        self.s.move(*point)
                        self.assert_nothing_more(start + 1, "a chord in the %s corner" % other)
                self.leave()
                # One pixel past the square, along either edge.
                self.s.move(at[0], 720 - SIZE - 1 if at[1] > 360 else SIZE)
                self.s.move(1280 - SIZE - 1 if at[0] > 640 else SIZE, at[1])
                self.assert_nothing_more(start + 1, "a chord beside the square")
                self.leave()
                self.visit("super", at=at)
                code, err = self.s.stop_program()
                self.assertEqual(code, 0, err)

    def test_early_leave_and_a_drag_on_the_corner_send_nothing(self):
        self.start()
        self.first_visit("super")  # the corner is there
        self.leave()
        self.s.move(2, 2)
        self.leave()
        self.assert_nothing_more(1, "an early leave sends nothing")
        self.s.move(4, 4)
        self.s.command("press")
        self.assert_nothing_more(1, "a button held on the corner sends nothing")
        self.s.command("release")
        self.leave()
        self.assert_nothing_more(1, "a drag sends nothing")
        self.visit("super")  # and the next visit fires again

    def test_pointer_resting_in_the_corner_at_start_is_no_visit(self):
        self.s.move(0, 0)  # where sway puts the pointer at login
        self.start()
        self.assert_nothing_more(0, "the surface appearing under the pointer is no visit")
        self.s.move(1, 1)  # a motion into the corner begins the visit
        wait_for(lambda: self.s.recorded() == ["super"], what="the chord after a motion")

    def test_the_corner_follows_the_output_placed_at_the_origin(self):
        self.start()
        self.first_visit("super")
        self.leave()
        # A second output at the layout's origin, the first moved right of it.
        self.s.swaymsg("create_output; output HEADLESS-2 resolution 1280x720 position 0 0;"
                       " output HEADLESS-1 position 1280 0")
        self.s.command("extent 2560 720")
        self.s.move(1285, 5)  # where the corner was
        self.assert_nothing_more(1, "the old output's corner is gone")
        self.leave()
        self.first_visit("super")

    def test_a_click_on_the_corner_spoils_the_visit_until_the_pointer_comes_back(self):
        self.start()
        self.first_visit("super")
        self.leave()
        for button_up_at in ((4, 4), (2, 2)):
            with self.subTest(released_at=button_up_at):
                count = len(self.s.recorded())
                self.s.move(5, 5)
                self.s.command("press")
                self.s.command("release")
                self.s.move(*button_up_at)  # still in the corner, the button up
                self.assert_nothing_more(count, "a click on the corner spoils its visit")
                self.leave()
                self.visit("super")  # the next visit fires
                self.leave()

    def test_without_an_output_at_the_origin_the_left_most_has_the_corner(self):
        self.start()
        self.first_visit("super")
        self.leave()
        # Two outputs aligned at the bottom; (0, 0) lies on neither, the
        # left one's top-left is (0, 360).
        self.s.swaymsg("create_output; output HEADLESS-2 resolution 1280x1080 position 1280 0;"
                       " output HEADLESS-1 position 0 360")
        self.s.command("extent 2560 1080")
        self.s.move(1285, 5)  # the top-most output's corner is not it
        self.assert_nothing_more(1, "only the left-most output has the corner")
        self.first_visit("super", at=(3, 363))
        self.leave()
        # Moved so that the other one holds the origin: the corner follows.
        self.s.swaymsg("output HEADLESS-2 position 0 0; output HEADLESS-1 position 1280 0")
        self.first_visit("super", at=(3, 3))

    def test_the_chord_is_typed_with_the_seats_own_keymap(self):
        # The user types on a German keyboard; applications are told the
        # keymap of whichever keyboard typed last, so after the chord they
        # must still be told German.
        probe = self.s.spawn([self.s.keyboard_exe, "de"], stdout=subprocess.PIPE)
        told = Lines(probe.stdout)
        self.assertEqual(told.readline(), "ready")
        self.assertEqual(told.readline(), "keymap German")
        self.start()
        self.first_visit("super")
        # Sway gives a new keyboard its configured keymap (US here) until the
        # keyboard's own arrives: the keymap that stays is the last one.
        keymaps = [told.readline()]
        while keymaps[-1] != "keymap German":
            keymaps.append(told.readline(timeout=10))

    def test_hot_corner_active_off_sends_nothing(self):
        self.start()
        self.first_visit("super")
        self.leave()
        self.s.click_tray_item("Hot Corner Active")
        self.s.move(5, 5)
        self.assert_nothing_more(1, "off: the corner sends nothing")
        # Switched on with the pointer resting there: the corner appearing
        # under it is no visit.
        self.s.click_tray_item("Hot Corner Active")
        self.assert_nothing_more(1, "switched on under a resting pointer")
        self.leave()
        self.first_visit("super")
        code, err = self.s.stop_program()
        self.assertEqual(code, 0, err)
        with open(self.s.settings_path()) as f:
            saved = json.load(f)["TApplication"]["MainZestwatch"]
        self.assertEqual(saved["hot_corner_active"], "-1")


class PreventSleepTest(WaylandTest):
    def swayidle(self):
        """swayidle with a 2 s timeout that records each time it fires."""
        return self.s.spawn(["swayidle", "-w", "timeout", "2", f"echo idle >> {self.s.idle}"])

    def assert_never_idle(self, seconds):
        # Twice swayidle's timeout without its command is its absence.
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(self.s.recorded(self.s.idle), [], "idle while Prevent Sleep is on")
            time.sleep(0.1)

    def test_prevent_sleep_keeps_swayidle_from_firing_until_switched_off(self):
        self.start(prevent_sleep="-1")
        self.swayidle()
        self.assert_never_idle(4)
        self.s.click_tray_item("Prevent Sleep")
        wait_for(lambda: self.s.recorded(self.s.idle), timeout=10, what="swayidle's timeout")

    def test_exit_releases_the_inhibitor(self):
        self.start(prevent_sleep="-1")
        self.swayidle()
        self.assert_never_idle(4)
        code, err = self.s.stop_program()
        self.assertEqual(code, 0, err)
        wait_for(lambda: self.s.recorded(self.s.idle), timeout=10, what="swayidle's timeout")


class StallTest(WaylandTest):
    def test_a_leave_read_late_after_a_stop_sends_no_chord(self):
        self.start()
        self.first_visit("super")
        self.leave()
        for round in range(6):
            with self.subTest(round=round):
                self.s.move(5, 5)
                self.s.program.send_signal(signal.SIGSTOP)
                self.leave()
                # The stall itself: the delay ends while the leave waits
                # unread in the program's socket.
                time.sleep(1)
                self.s.program.send_signal(signal.SIGCONT)
                self.assert_nothing_more(1, "a chord with the pointer far away")
        self.visit("super")


class ConnectionTest(WaylandTest):
    def drop_connection(self):
        """Makes sway drop the program's own connection as it does: while the
        program is stopped it reads nothing, and a flood of motions over its
        corner fills its socket. The pointer rests in the corner."""
        self.s.move(2, 2)
        self.s.program.send_signal(signal.SIGSTOP)
        self.s.command("wiggle 40000 2 2")
        self.s.program.send_signal(signal.SIGCONT)

    def test_a_connection_the_compositor_dropped_is_mended(self):
        self.start(prevent_sleep="-1")
        self.first_visit("super")
        self.leave()
        err = Lines(self.s.program.stderr)
        self.drop_connection()
        line = err.readline(timeout=10)
        self.assertIn("The compositor closed the hot corner's Wayland connection", line)
        self.assertIn("a new connection took its place", line)
        # The visit under way when it broke never fires.
        self.assert_nothing_more(1, "a visit that began before the break")
        self.first_visit("super")
        self.leave()
        self.visit("super")
        # The idle inhibitor is held again.
        self.s.spawn(["swayidle", "-w", "timeout", "2", f"echo idle >> {self.s.idle}"])
        # Twice swayidle's timeout without its command is its absence.
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            self.assertEqual(self.s.recorded(self.s.idle), [], "idle while Prevent Sleep is on")
            time.sleep(0.1)
        code, rest = self.s.stop_program()
        self.assertEqual(code, 0, rest)
        self.assertNotIn("connection", rest, "told once")


    def test_no_new_connection_within_5_s_is_told_once_and_a_later_one_is_taken(self):
        self.start()
        self.first_visit("super")
        self.leave()
        err = Lines(self.s.program.stderr)
        # New connections find no socket; the ones made stay (Qt's).
        socket = os.path.join(self.s.runtime, self.s.wayland_display)
        os.rename(socket, socket + ".away")
        self.drop_connection()
        line = err.readline(timeout=15)
        self.assertIn("no new connection could be made within 5 seconds", line)
        wait_for(lambda: self.s.window("Hot Corner"), what="the box that says so")
        os.rename(socket + ".away", socket)
        line = err.readline(timeout=10)
        self.assertIn("a new connection took its place", line)
        self.first_visit("super")
        code, rest = self.s.stop_program()
        self.assertEqual(code, 0, rest)
        self.assertNotIn("connection", rest, "told once")
        with open(self.s.settings_path()) as f:
            saved = json.load(f)["TApplication"]["MainZestwatch"]
        self.assertEqual(saved["hot_corner_active"], "-1", "the check mark stays as set")


class CompositorEndTest(WaylandTest):
    def test_an_edit_still_settling_is_saved_when_the_compositor_ends(self):
        self.start()
        self.s.click_tray_item("Prevent Sleep")
        # An edit in the Settings window (its first field has the focus),
        # not yet settled when the compositor goes.
        self.s.click_tray_item("Settings")
        wait_for(lambda: self.s.window("Settings") and self.s.window("Settings")["focused"],
                 what="the Settings window focused")
        backspace, four, two = 14, 5, 3
        typist = self.s.spawn([self.s.keyboard_exe, "us", "",
                               ",".join(map(str, [backspace] * 6 + [four, two]))],
                              stdout=subprocess.PIPE)
        self.assertEqual(Lines(typist.stdout).readline(), "ready")
        # Time for the keys to reach the program, inside the second the last
        # edit takes to settle (the settle timer starts when the program reads
        # the last key, so it cannot save before this window ends): the end
        # must save it. A bounded window, since nothing on Wayland tells a
        # client that another one has read its keys (the X session waits for
        # the program's key stamp instead); 0.8 s leaves a loaded machine time
        # to read them.
        time.sleep(0.8)
        self.s.sway.kill()
        self.s.sway.wait()
        status = wait_exit(self.s.program, timeout=10)
        self.assertGreaterEqual(status, 0, "ended by itself, not by a signal (a crash)")
        err = self.s.program.stderr.read()
        self.assertNotIn("zestwatch:", err, "nothing failed, nothing told")
        with open(self.s.settings_path()) as f:
            saved = json.load(f)["TApplication"]["MainZestwatch"]
        self.assertEqual((saved["prevent_sleep"], saved["focus_time"]), ("-1", "42"))


class KeymapTest(WaylandTest):
    with_tray = False

    def test_a_first_key_missing_from_the_keymap_counts_as_missing_until_a_keymap_has_it(self):
        # With altwin:hyper_win the left Windows key types Hyper_L: no key
        # types Super_L, and the chord must not come out as a bare Tab.
        probe = self.s.spawn([self.s.keyboard_exe, "us", "altwin:hyper_win"],
                             stdout=subprocess.PIPE)
        self.assertEqual(Lines(probe.stdout).readline(), "ready")
        driver = self.s.spawn([self.s.key_driver_exe], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
        answers = Lines(driver.stdout)
        self.assertEqual(answers.readline(), "ready")

        def can_type(key):
            driver.stdin.write(f"cantype {key}\n")
            driver.stdin.flush()
            return answers.readline() == "yes"
        for key, name, expected in ((0x5B, "Super_L", False), (0xA4, "Alt_L", True),
                                    (0xA2, "Control_L", True), (0x09, "Tab", True)):
            with self.subTest(key=name):
                self.assertEqual(can_type(key), expected)
        # A plain US keyboard types next: its keymap is the seat's now.
        plain = self.s.spawn([self.s.keyboard_exe, "us"], stdout=subprocess.PIPE)
        self.assertEqual(Lines(plain.stdout).readline(), "ready")
        wait_for(lambda: can_type(0x5B), what="Super_L in the new keymap")


class NoTrayHostTest(WaylandTest):
    with_tray = False

    def test_runs_without_a_tray_host_and_the_corner_works(self):
        proc = self.start()
        self.first_visit("super")
        self.leave()
        self.visit("super")
        self.assertIsNone(proc.poll(), "still running")
        code, err = self.s.stop_program()
        self.assertEqual(code, 0, err)


class X11BesideWaylandTest(WaylandTest):
    """An X server beside the compositor (as Xwayland would be): the program
    neither watches the corner nor types there, and draws its windows on
    Wayland."""

    with_tray = False

    def setUp(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x720x24", "-nolisten",
             "tcp", "-ac"], pass_fds=[write_fd], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        self.addCleanup(self.stop_xvfb)
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.x_display = ":" + number
        self.s = SwaySession(with_tray=self.with_tray, x_display=self.x_display)
        self.addCleanup(self.s.close)

    def stop_xvfb(self):
        self.xvfb.terminate()
        self.xvfb.wait()

    def test_the_x11_path_is_not_taken(self):
        from Xlib import X, display
        from Xlib.ext import xtest
        dpy = display.Display(self.x_display)
        self.addCleanup(dpy.close)
        root = dpy.screen().root
        # A key the program typed on the X server would come to this grab.
        tab = dpy.keysym_to_keycode(0xFF09)
        root.grab_key(tab, X.AnyModifier, True, X.GrabModeAsync, X.GrabModeAsync)
        dpy.sync()
        self.start()
        self.first_visit("super")  # running, and its chord goes through the compositor
        self.leave()
        # Real motion into the X server's corner, and a rest there.
        xtest.fake_input(dpy, X.MotionNotify, x=300, y=300)
        xtest.fake_input(dpy, X.MotionNotify, x=2, y=2)
        dpy.sync()
        self.assert_nothing_more(1, "the X server's corner is not watched")
        while dpy.pending_events():
            event = dpy.next_event()
            self.assertNotEqual(event.type, X.KeyPress, "a key was typed on the X server")


class NativeWindowsTest(X11BesideWaylandTest):
    with_tray = True

    def test_windows_are_wayland_windows_with_the_app_id(self):
        self.start()
        self.s.click_tray_item("Settings")

        window = wait_for(lambda: self.s.window("Settings"),
                          what="the Settings window in sway's tree")
        self.assertEqual(window.get("shell"), "xdg_shell")
        self.assertEqual(window.get("app_id"), "zestwatch")


class UnsupportedWaylandTest(ProgramTest):
    """A Wayland session whose compositor gives programs no way to watch a
    corner (here: none answers at WAYLAND_DISPLAY), with the windows and the
    tray on its X server, as with Xwayland."""

    def test_notice_boxed_only_when_switched_on_and_the_check_mark_kept(self):
        self.s.extra_env.update({"WAYLAND_DISPLAY": "wayland-nothing-here",
                                 "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME"})
        # At start (every log-on with the corner on): standard error only.
        proc = self.start()
        notice = ("GNOME does not let programs watch a screen corner or send keys: this "
                  "desktop keeps its own hot corner (Settings > Multitasking > Hot Corner), "
                  "which opens the overview. Zestwatch's hot corner needs an X11 session, KDE "
                  "Plasma or a wlroots compositor (sway, Hyprland, labwc, river, Wayfire).")
        # The menu opens only once the start is over: any box of the start
        # would be there by then.
        self.s.click_tray(3)
        wait_for(self.s.menu_shown, what="the tray menu")
        self.s.xdotool("key", "Escape")
        wait_for(lambda: not self.s.menu_shown(), what="the menu closed")
        self.assertFalse(self.s.shown("Hot Corner"), "no box at start")
        # Off and on again from the menu: the user who switches it on is told,
        # each time.
        for attempt in range(2):
            self.s.choose_from_tray_menu("Hot Corner Active")
            self.s.choose_from_tray_menu("Hot Corner Active")
            box = wait_for(lambda: self.s.shown("Hot Corner") and self.s.top_level("Hot Corner"),
                           what="the notice, attempt %d" % attempt)
            self.s.answer_box(box)
            wait_for(lambda: not self.s.shown("Hot Corner"), what="the notice to close")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)
        err = proc.stderr.read().decode()
        self.assertEqual(err.count(notice), 1, err)
        with open(os.path.join(self.s.config, "zestwatch", "settings.json")) as f:
            saved = json.load(f)["TApplication"]["MainZestwatch"]
        self.assertEqual(saved["hot_corner_active"], "-1", "the check mark stays as set")


def main():
    global EXE, POINTER, KEYBOARD, KEY_DRIVER
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--pointer", required=True)
    parser.add_argument("--keyboard")
    parser.add_argument("--key-driver")
    args, rest = parser.parse_known_args()
    EXE = system_test.EXE = os.path.abspath(args.exe)
    POINTER = os.path.abspath(args.pointer)
    KEYBOARD = args.keyboard and os.path.abspath(args.keyboard)
    KEY_DRIVER = args.key_driver and os.path.abspath(args.key_driver)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
