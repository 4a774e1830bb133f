#!/usr/bin/python3
"""System tests of the built program on a virtual X display.

Each test gets its own Xvfb, a trayer tray host, a private D-Bus session bus
and temporary XDG folders, starts build/bin/zestwatch as a user would, drives
it with xdotool and observes its windows, its files and its exit.

Runs with Debian's /usr/bin/python3 (python3-xlib).
Usage: system_test.py --exe PATH [unittest arguments]
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, Xatom, display, protocol

EXE = None

# Motif hints: flags, functions, decorations.
MWM_HINTS_FUNCTIONS = 0x1
MWM_HINTS_DECORATIONS = 0x2
MWM_FUNC_ALL = 0x1
MWM_FUNC_MINIMIZE = 0x8
MWM_FUNC_MAXIMIZE = 0x10
MWM_DECOR_ALL = 0x1
MWM_DECOR_MINIMIZE = 0x20
MWM_DECOR_MAXIMIZE = 0x40

# Keyboard steps from a freshly opened tray menu to its items (separators are
# skipped): About, Open, Timer, Hot Corner Active, Prevent Sleep,
# Run on startup, Settings, Quit.
MENU_DOWNS = {"About": 1, "Open": 2, "Settings": 7, "Quit": 8}


def wait_for(condition, timeout=20.0, interval=0.05, what="condition"):
    """Polls until condition() is truthy; returns its value or fails."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


class Session:
    """Xvfb + trayer + private session bus + temporary XDG folders."""

    def __init__(self, window_manager=False):
        self.tmp = tempfile.mkdtemp(prefix="zestwatch-system-")
        self.config = os.path.join(self.tmp, "config")
        self.runtime = os.path.join(self.tmp, "runtime")
        self.home = os.path.join(self.tmp, "home")
        for path in (self.config, self.runtime, self.home):
            os.makedirs(path, mode=0o700)
        self.procs = []
        self.last_click = 0.0
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display_name = ":" + number
        self.dpy = display.Display(self.display_name)
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=self.base_env())
        self.bus_address = self.bus.stdout.readline().strip()
        self.wm = None
        if window_manager:
            # An EWMH window manager: it withdraws _NET_WM_STATE when a window
            # is hidden and acts on the Motif hints.
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            check = self.dpy.intern_atom("_NET_SUPPORTING_WM_CHECK")
            wait_for(lambda: self.dpy.screen().root.get_full_property(check, Xatom.WINDOW),
                     what="the window manager")
        self.trayer = None
        self.start_trayer()

    def base_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS")}
        env.update({"DISPLAY": self.display_name, "XDG_CONFIG_HOME": self.config,
                    "XDG_RUNTIME_DIR": self.runtime, "HOME": self.home,
                    "QT_QPA_PLATFORM": "xcb", "XDG_SESSION_TYPE": "x11"})
        return env

    def env(self):
        env = self.base_env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def start_trayer(self):
        self.trayer = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
             "--height", "24", "--SetDockType", "true"],
            env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.find_class_window("trayer"), what="trayer's panel")

    def stop_trayer(self):
        self.trayer.terminate()
        self.trayer.wait(timeout=10)

    def start_program(self):
        proc = subprocess.Popen([EXE], env=self.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.procs.append(proc)
        return proc

    def close(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if proc.stderr:
                proc.stderr.close()
        for proc in (self.trayer, self.wm, self.bus):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if self.bus.stdout:
            self.bus.stdout.close()
        self.dpy.close()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # --- X11 queries (fresh on every call: ids change across restarts) ---

    def windows(self, parent=None):
        parent = parent or self.dpy.screen().root
        try:
            return parent.query_tree().children
        except Exception:
            return []

    @staticmethod
    def wm_class(window):
        try:
            return window.get_wm_class() or ()
        except Exception:
            return ()

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except Exception:
            return False

    def find_class_window(self, cls):
        for w in self.windows():
            if cls in self.wm_class(w):
                return w
        return None

    def tray_icon(self):
        """The program's icon window embedded in trayer's panel, if any."""
        # trayer's panel is a top-level window, or inside a window manager's
        # frame; the icon sits in a socket window of the panel.
        pending = [(w, False, 0) for w in self.windows()]
        while pending:
            w, in_panel, depth = pending.pop()
            cls = self.wm_class(w)
            if in_panel and "zestwatch" in cls and self.viewable(w):
                return w
            if depth < 4:
                inside = in_panel or "trayer" in cls
                pending.extend((c, inside, depth + 1) for c in self.windows(w))
        return None

    def top_level(self, title):
        """The program's top-level window with this title (mapped or not),
        also inside a window manager's frame."""
        pending = [(w, 0) for w in self.windows()]
        while pending:
            w, depth = pending.pop(0)
            try:
                name = w.get_wm_name()
            except Exception:
                continue
            if name == title and "zestwatch" in self.wm_class(w):
                return w
            if depth < 2:
                pending.extend((c, depth + 1) for c in self.windows(w))
        return None

    def shown(self, title):
        w = self.top_level(title)
        return w is not None and self.viewable(w)

    def any_program_window_shown(self):
        return any(self.shown(t) for t in ("Zestwatch", "Settings"))

    def atom_names(self, window, prop):
        value = window.get_full_property(self.dpy.intern_atom(prop), Xatom.ATOM)
        if not value:
            return []
        return [self.dpy.get_atom_name(a) for a in value.value]

    def motif_hints(self, window):
        atom = self.dpy.intern_atom("_MOTIF_WM_HINTS")
        value = window.get_full_property(atom, X.AnyPropertyType)
        return list(value.value) if value else None

    def close_window(self, window):
        """Asks the window to close, as a window manager's close box does."""
        protocols = self.dpy.intern_atom("WM_PROTOCOLS")
        delete = self.dpy.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self.dpy.flush()

    # --- input through the X server (xdotool uses XTEST) ---

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env(), check=True)

    def click_tray(self, button=1):
        icon = wait_for(self.tray_icon, what="the tray icon")
        # Two presses closer than the double-click interval (Qt: 400 ms) make a
        # double click, which is not a click; a user's clicks are further apart.
        gap = self.last_click + 0.6 - time.monotonic()
        if gap > 0:
            time.sleep(gap)
        self.xdotool("mousemove", "--window", str(icon.id), "8", "8", "click", str(button))
        self.last_click = time.monotonic()

    def menu_shown(self):
        for w in self.windows():
            if "zestwatch" not in self.wm_class(w) or not self.viewable(w):
                continue
            attrs = w.get_attributes()
            if attrs.override_redirect:
                geometry = w.get_geometry()
                if geometry.height > 100:
                    return w
        return None

    def choose_from_tray_menu(self, caption):
        self.click_tray(3)
        wait_for(self.menu_shown, what="the tray menu")
        self.xdotool("key", "--delay", "30", *(["Down"] * MENU_DOWNS[caption]), "Return")


def wait_exit(proc, timeout=20.0):
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError("the program did not end")


class ProgramTest(unittest.TestCase):
    """A fresh session per test; the program started in it."""
    window_manager = False

    def setUp(self):
        self.s = Session(window_manager=self.window_manager)
        self.addCleanup(self.s.close)

    def start(self):
        proc = self.s.start_program()
        wait_for(self.s.tray_icon, what="the tray icon")
        self.assertIsNone(proc.poll())
        return proc

    def assert_orderly_end(self, proc, how):
        self.assertEqual(wait_exit(proc), 0, how + ": exit status")
        folder = os.path.join(self.s.config, "zestwatch")
        self.assertTrue(os.path.isdir(folder), how + ": the configuration folder is made")
        # The end saves the settings into a fresh folder.
        settings = os.path.join(folder, "settings.json")
        self.assertTrue(os.path.isfile(settings), how + ": settings.json written")
        with open(settings, encoding="utf-8") as f:
            saved = json.load(f)["TApplication"]["MainZestwatch"]
        self.assertEqual(set(saved), {"winkey", "hot_corner_active", "prevent_sleep",
                                      "run_on_startup", "focus_time", "short_break",
                                      "long_break", "hot_corner_size", "hot_corner_delay"}, how)
        self.assertFalse(self.s.any_program_window_shown())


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
        second = self.s.start_program()
        # It ends by itself, and never shows an icon or a window meanwhile.
        deadline = time.monotonic() + 20
        while second.poll() is None and time.monotonic() < deadline:
            self.assertEqual(self.s.tray_icon().id, icon)
            self.assertFalse(self.s.any_program_window_shown())
            time.sleep(0.02)
        self.assertEqual(wait_exit(second, timeout=1), 0)
        self.assertFalse(self.s.any_program_window_shown())
        self.assertIsNone(first.poll())
        self.assertEqual(self.s.tray_icon().id, icon, "the running instance is untouched")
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


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    args, rest = parser.parse_known_args()
    EXE = os.path.abspath(args.exe)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
