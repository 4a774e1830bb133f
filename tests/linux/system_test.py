#!/usr/bin/python3
"""System tests of the built program on a virtual X display.

Each test gets its own Xvfb, a trayer tray host, a private D-Bus session bus
and temporary XDG folders, starts build/bin/zestwatch as a user would, drives
it with xdotool and observes its windows, its files and its exit.

Runs with Debian's /usr/bin/python3 (python3-xlib).
Usage: system_test.py --exe PATH [unittest arguments]
"""

import argparse
import glob
import grp
import json
import os
import pwd
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from Xlib import X, XK, Xatom, display, protocol
from Xlib.ext import xtest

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
MENU_DOWNS = {"About": 1, "Open": 2, "Hot Corner Active": 4, "Prevent Sleep": 5,
              "Run on startup": 6, "Settings": 7, "Quit": 8}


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


def kill_all(procs):
    """Kills the processes that still run and closes their pipes."""
    for proc in procs:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        for stream in (proc.stdout, proc.stderr):
            if stream:
                stream.close()


def account_env(folder, home):
    """Environment that gives the program's account (the password database's
    entry for its user) the home folder `home`, by nss_wrapper: the program
    takes its lock's folder from the account, never from HOME, so each
    session's program gets a lock of its own. The files go into `folder`."""
    libraries = glob.glob("/usr/lib/*/libnss_wrapper.so")
    if not libraries:
        raise RuntimeError("nss_wrapper is missing (scripts/install-deps.sh test installs it)")
    uid, gid = os.geteuid(), os.getegid()
    try:
        user = pwd.getpwuid(uid).pw_name
    except KeyError:
        user = "zestuser"
    try:
        group = grp.getgrgid(gid).gr_name
    except KeyError:
        group = "zestgroup"
    passwd = os.path.join(folder, "passwd")
    groups = os.path.join(folder, "group")
    with open(passwd, "w") as f:
        f.write("%s:x:%d:%d:%s:%s:/bin/sh\n" % (user, uid, gid, user, home))
    with open(groups, "w") as f:
        f.write("%s:x:%d:\n" % (group, gid))
    return {"LD_PRELOAD": libraries[0], "NSS_WRAPPER_PASSWD": passwd,
            "NSS_WRAPPER_GROUP": groups}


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
        self.account = account_env(self.tmp, self.home)
        self.extra_env = {}
        self.system_bus = None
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
        env.update(self.account)
        return env

    def env(self):
        env = self.base_env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.update(self.extra_env)
        return env

    def start_system_bus(self):
        """A second private bus that stands in for the system bus."""
        self.system_bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=self.base_env())
        address = self.system_bus.stdout.readline().strip()
        self.extra_env["DBUS_SYSTEM_BUS_ADDRESS"] = address
        return address

    def start_helper(self, argv):
        """A helper process of the test, ended with the session."""
        proc = subprocess.Popen(argv, env=self.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(proc)
        return proc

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
        kill_all(self.procs)
        for proc in (self.trayer, self.wm, self.system_bus, self.bus):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        for proc in (self.bus, self.system_bus):
            if proc and proc.stdout:
                proc.stdout.close()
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
        found = self.top_levels(title)
        return found[0] if found else None

    def shown(self, title):
        w = self.top_level(title)
        return w is not None and self.viewable(w)

    def window_pid(self, window):
        """The process that made the window (_NET_WM_PID), searched for in
        the window and its children (a frame holds the client)."""
        atom = self.dpy.intern_atom("_NET_WM_PID")
        pending = [window]
        while pending:
            w = pending.pop(0)
            try:
                value = w.get_full_property(atom, Xatom.CARDINAL)
            except Exception:
                value = None
            if value:
                return value.value[0]
            pending.extend(self.windows(w))
        return None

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

    def top_levels(self, title):
        """Every top-level window of the program with this title, outermost
        first."""
        found = []
        pending = [(w, 0) for w in self.windows()]
        while pending:
            w, depth = pending.pop(0)
            try:
                name = w.get_wm_name()
            except Exception:
                continue
            if name == title and "zestwatch" in self.wm_class(w):
                found.append(w)
            elif depth < 2:
                pending.extend((c, depth + 1) for c in self.windows(w))
        return found

    def answer_box(self, box, key="Return"):
        """Answers a message box from the keyboard, as its default button."""
        self.xdotool("windowfocus", "--sync", str(box.id))
        self.xdotool("key", key)

    def fake_motion(self, x, y):
        """Pointer motion through XTEST, seen by XInput 2 like a real mouse's."""
        xtest.fake_input(self.dpy, X.MotionNotify, x=x, y=y)
        self.dpy.sync()

    def selection_text(self, selection="PRIMARY", timeout=10.0):
        """A selection as UTF-8 text, asked of its owner on a connection of
        our own (None when nobody owns it)."""
        dpy = display.Display(self.display_name)
        try:
            clipboard = dpy.intern_atom(selection)
            if dpy.get_selection_owner(clipboard) == X.NONE:
                return None
            utf8 = dpy.intern_atom("UTF8_STRING")
            target = dpy.intern_atom("ZEST_TEST_SELECTION")
            window = dpy.screen().root.create_window(0, 0, 1, 1, 0, dpy.screen().root_depth)
            window.convert_selection(clipboard, utf8, target, X.CurrentTime)
            dpy.flush()
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                while dpy.pending_events():
                    event = dpy.next_event()
                    if event.type == X.SelectionNotify:
                        if event.property == X.NONE:
                            return None
                        value = window.get_full_property(target, X.AnyPropertyType)
                        return value.value.decode("utf-8") if value else None
                time.sleep(0.02)
            raise AssertionError("the clipboard's owner did not answer")
        finally:
            dpy.close()

    def lowest_drawn_centre(self, window):
        """The centre of the lowest block of rows drawn over the window's
        background (the colour of its top left-hand pixel)."""
        geometry = window.get_geometry()
        width, height = geometry.width, geometry.height
        pixels = self.window_pixels(window)
        background = pixels[0:4]

        def drawn(x, y):
            return pixels[(y * width + x) * 4:(y * width + x) * 4 + 4] != background

        rows = [y for y in range(height) if any(drawn(x, y) for x in range(width))]
        if not rows:
            raise AssertionError("nothing drawn in the window")
        bottom = rows[-1]
        top = bottom
        while top - 1 in rows:
            top -= 1
        columns = [x for x in range(width) if drawn(x, (top + bottom) // 2)]
        return (columns[0] + columns[-1]) // 2, (top + bottom) // 2

    def window_pixels(self, window):
        geometry = window.get_geometry()
        return window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap,
                                0xFFFFFFFF).data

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


# --- the settings file ---

ENTRY_DEFAULTS = [("winkey", "VK_LWIN"), ("hot_corner_active", "-1"), ("prevent_sleep", "0"),
                  ("run_on_startup", "0"), ("focus_time", "1"), ("short_break", "1"),
                  ("long_break", "15"), ("hot_corner_size", "20"), ("hot_corner_delay", "200")]


def written_form(members, indent=0):
    """The bytes the program writes for an object given as (name, value)
    pairs, values being texts or such lists: two spaces a level, CR LF, no
    line break at the end."""
    if not members:
        return b"{}"
    pad = b"  " * (indent + 1)
    lines = []
    for name, value in members:
        text = (written_form(value, indent + 1) if isinstance(value, list)
                else json.dumps(value).encode())
        lines.append(pad + json.dumps(name).encode() + b" : " + text)
    return b"{\r\n" + b",\r\n".join(lines) + b"\r\n" + b"  " * indent + b"}"


def settings_document(entries, before=(), after=()):
    return list(before) + [("TApplication", [("MainZestwatch", entries)])] + list(after)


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



def prepare_settings(session, entries):
    folder = os.path.join(session.config, "zestwatch")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.json"), "w", encoding="utf-8") as f:
        json.dump({"TApplication": {"MainZestwatch": entries}}, f)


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


class KeyListener:
    """An independent witness of the keys the X server delivers: XInput 2 raw
    key events of `xinput test-xi2 --root`, on a connection of its own."""

    def __init__(self, session):
        self.s = session
        self.events = []  # (kind, keysym name) in arrival order
        self.motion = False
        self.lock = threading.Lock()
        self.names = {XK.string_to_keysym(name): name
                      for name in ("Super_L", "Control_L", "Alt_L", "Shift_L", "Tab", "Down",
                                   "Return")}
        self.proc = session.start_helper(["stdbuf", "-oL", "xinput", "test-xi2", "--root"])
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()
        # Ready once it sees motion.
        deadline = time.monotonic() + 20
        x = 600
        while not self.motion:
            if time.monotonic() > deadline:
                raise AssertionError("the key listener did not start")
            x = 1240 if x == 600 else 600
            session.fake_motion(x, 400)
            time.sleep(0.05)

    def read(self):
        kind = None
        for line in self.proc.stdout:
            line = line.strip()
            if line.startswith("EVENT type"):
                kind = line.split("(")[-1].rstrip(")")
                if kind == "RawMotion":
                    self.motion = True
            elif line.startswith("detail:") and kind in ("RawKeyPress", "RawKeyRelease"):
                keycode = int(line.split(":")[1])
                keysym = self.s.dpy.keycode_to_keysym(keycode, 0)
                with self.lock:
                    self.events.append((kind[3:], self.names.get(keysym, keycode)))
                kind = None

    def take(self):
        with self.lock:
            events, self.events = self.events, []
        return events

    def settled(self):
        """True when every key pressed so far has been released."""
        with self.lock:
            down = set()
            for kind, key in self.events:
                (down.add if kind == "KeyPress" else down.discard)(key)
            return not down


class DesktopTest(ProgramTest):
    def leave_corner(self):
        """Moves out of the corner and about outside it for a second, at a
        person's pace: the program reads where the pointer is when it gets to
        the motion events, so a leave and a return between two of its reads
        (which a nice'd program on a busy machine may take long to do) would
        count as never having left."""
        for step in range(10):
            self.s.fake_motion(640 + step, 400)
            time.sleep(0.1)

    def enter_corner_and_expect(self, listener, first_key, dwell=0.0):
        """Enters the corner afresh and expects the chord, not before the
        dwell time (seconds)."""
        listener.take()
        self.leave_corner()
        entered = time.monotonic()
        self.s.fake_motion(10, 10)
        wait_for(lambda: len(listener.events) >= 4 and listener.settled(), timeout=10 + dwell,
                 what="the chord")
        self.assertGreaterEqual(time.monotonic() - entered, dwell)
        events = listener.take()
        presses = [key for kind, key in events if kind == "KeyPress"]
        self.assertEqual(presses, [first_key, "Tab"], events)
        self.assertEqual(events[0], ("KeyPress", first_key), events)
        self.assertEqual(events[-1], ("KeyRelease", first_key), events)
        self.s.fake_motion(640, 400)

    def expect_no_keys(self, listener, seconds, why):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(listener.events, [], why)
            time.sleep(0.05)

    def choose_and_settle(self, listener, caption):
        self.s.choose_from_tray_menu(caption)
        wait_for(lambda: not self.s.menu_shown(), what="the menu closed")
        wait_for(listener.settled, what="the menu keys released")

    def test_hot_corner_sends_the_chord_with_the_chosen_first_key(self):
        listener = KeyListener(self.s)
        for winkey, first_key in (("VK_LWIN", "Super_L"), ("VK_LMENU", "Alt_L"),
                                  ("VK_LCONTROL", "Control_L")):
            with self.subTest(winkey=winkey):
                prepare_settings(self.s, {"winkey": winkey})
                proc = self.start()
                try:
                    self.enter_corner_and_expect(listener, first_key)
                    # Unchecked, the corner sends nothing; checked again, it does.
                    self.choose_and_settle(listener, "Hot Corner Active")
                    listener.take()
                    self.s.fake_motion(10, 10)
                    # Seven times the dwell time.
                    self.expect_no_keys(listener, 1.5, "a chord while unchecked")
                    self.s.fake_motion(640, 400)
                    self.choose_and_settle(listener, "Hot Corner Active")
                    self.enter_corner_and_expect(listener, first_key)
                    self.s.choose_from_tray_menu("Quit")
                    self.assertEqual(wait_exit(proc), 0)
                finally:
                    if proc.poll() is None:  # the next case needs the first instance
                        proc.kill()
                        proc.wait()
                    wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")

    def test_hot_corner_sends_nothing_when_left_early_or_with_a_modifier_held(self):
        # A long dwell, so that leaving "early" stays early on a loaded machine.
        prepare_settings(self.s, {"hot_corner_delay": "3000"})
        listener = KeyListener(self.s)
        self.start()
        listener.take()
        self.s.fake_motion(640, 400)
        self.s.fake_motion(10, 10)
        time.sleep(0.3)
        self.s.fake_motion(640, 400)
        self.expect_no_keys(listener, 4, "a chord after leaving early")
        # Shift held as the dwell ends: nothing for this visit, also once it
        # is let go while the pointer stays.
        self.s.xdotool("keydown", "Shift_L")
        wait_for(lambda: listener.events == [("KeyPress", "Shift_L")], what="Shift held")
        listener.take()
        self.s.fake_motion(10, 10)
        self.expect_no_keys(listener, 4, "a chord with Shift held")
        self.s.xdotool("keyup", "Shift_L")
        wait_for(listener.settled, what="Shift let go")
        listener.take()
        self.expect_no_keys(listener, 1, "a chord on the same visit")
        # The next visit sends it, after the whole dwell.
        self.enter_corner_and_expect(listener, "Super_L", dwell=2.9)

    def test_a_dwell_time_typed_in_the_settings_window_applies_at_once(self):
        listener = KeyListener(self.s)
        self.start()
        self.s.choose_from_tray_menu("Settings")
        wait_for(lambda: self.s.shown("Settings"), what="the settings window")
        window = self.s.top_level("Settings")
        # From the first field, "Focus time (min):", on to "Hot corner delay (ms):".
        self.s.xdotool("windowfocus", "--sync", str(window.id))
        self.s.xdotool("key", "--delay", "30", "Tab", "Tab", "Tab", "Tab", "ctrl+a",
                       "3", "0", "0", "0")
        wait_for(listener.settled, what="the typed keys released")
        # Without "Apply", the hot corner waits the new time.
        self.enter_corner_and_expect(listener, "Super_L", dwell=2.9)
        # Settled, the edit is saved without "Apply".
        settings = os.path.join(self.s.config, "zestwatch", "settings.json")

        def saved_delay():
            try:
                with open(settings, encoding="utf-8") as f:
                    return json.load(f)["TApplication"]["MainZestwatch"]["hot_corner_delay"]
            except (OSError, ValueError, KeyError):
                return None
        wait_for(lambda: saved_delay() == "3000", what="the settled edit saved")

    def test_no_bare_tab_and_one_box_while_the_keymap_has_no_super(self):
        listener = KeyListener(self.s)
        proc = self.start()
        self.enter_corner_and_expect(listener, "Super_L")
        # What `xmodmap -e "keycode 133 = Hyper_L"` does to the stock keymap,
        # which keeps a shifted Super_L on another key.
        keycode = self.s.dpy.keysym_to_keycode(XK.string_to_keysym("Super_L"))
        self.assertNotEqual(keycode, 0)

        def remap(keysym):
            subprocess.run(["xmodmap", "-e", "keycode %d = %s" % (keycode, keysym)],
                           env=self.s.env(), check=True)
        remap("Hyper_L")
        try:
            for visit in range(2):
                self.leave_corner()
                listener.take()
                self.s.fake_motion(10, 10)
                if visit == 0:
                    wait_for(lambda: [w for w in self.s.top_levels("Hot Corner")
                                      if self.s.viewable(w)], what="the box naming the key")
                # Seven times the dwell time.
                self.expect_no_keys(listener, 1.5, "keys without Super in the keymap")
            boxes = [w for w in self.s.top_levels("Hot Corner") if self.s.viewable(w)]
            self.assertEqual(len(boxes), 1, "one box for the stretch")
            self.s.answer_box(boxes[0])
            wait_for(lambda: not [w for w in self.s.top_levels("Hot Corner")
                                  if self.s.viewable(w)], what="the box answered")
            wait_for(listener.settled, what="the answer's key released")
        finally:
            remap("Super_L")
        # The keymap has Super again: the corner works.
        self.enter_corner_and_expect(listener, "Super_L")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)
        stderr = proc.stderr.read().decode()
        self.assertEqual(stderr.count("has no key for the left Windows key"), 1, stderr)

    def test_the_corner_is_on_the_left_monitor_of_a_bottom_aligned_pair(self):
        # Two monitors of different heights aligned at the bottom: the root's
        # (0, 0) is on neither, and a real pointer could never get there.
        def xrandr(*args):
            subprocess.run(["xrandr", *args], env=self.s.env(), check=True)
        xrandr("--setmonitor", "left", "600/160x500/130+0+300", "screen")
        xrandr("--setmonitor", "right", "680/180x800/210+600+0", "none")
        listener = KeyListener(self.s)
        self.start()
        listener.take()
        self.s.fake_motion(5, 5)
        self.expect_no_keys(listener, 1.5, "a chord at the root's corner, on no monitor")
        self.s.fake_motion(640, 400)
        self.leave_corner()
        listener.take()
        self.s.fake_motion(3, 303)
        wait_for(lambda: len(listener.events) >= 4 and listener.settled(), what="the chord")
        presses = [key for kind, key in listener.take() if kind == "KeyPress"]
        self.assertEqual(presses, ["Super_L", "Tab"])

    def start_stubs(self, *options):
        """The stub services on the session bus and a private system bus;
        returns a function that gives their event lines so far, split into
        fields."""
        system = self.s.start_system_bus()
        stubs_py = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktop",
                                "inhibit_stubs.py")
        stubs = self.s.start_helper(["/usr/bin/python3", stubs_py, "--session",
                                     self.s.bus_address, "--system", system, *options])
        log = []
        lock = threading.Lock()

        def read():
            for line in stubs.stdout:
                with lock:
                    log.append(line.rstrip("\n").split("\t"))

        threading.Thread(target=read, daemon=True).start()

        def lines():
            with lock:
                return list(log)

        wait_for(lambda: ["ready"] in lines(), what="the stub services")
        return lines

    def test_prevent_sleep_takes_the_power_managers_inhibitor(self):
        # XFCE's power manager alone (no screen-saver service, no logind).
        lines = self.start_stubs("--no-screensaver", "--no-login1", "--power-management")

        def kinds():
            return [fields[0] for fields in lines()]
        proc = self.start()
        self.s.choose_from_tray_menu("Prevent Sleep")
        wait_for(lambda: kinds() == ["ready", "pm-inhibit"], what="the power manager asked")
        self.s.choose_from_tray_menu("Prevent Sleep")
        wait_for(lambda: kinds() == ["ready", "pm-inhibit", "pm-uninhibit"],
                 what="the inhibition given back")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)

    def test_prevent_sleep_takes_and_releases_both_inhibitors(self):
        lines = self.start_stubs()

        def kinds():
            return [fields[0] for fields in lines()]

        proc = self.start()
        expected = ["ready"]
        for round_, (caption, events) in enumerate((
                ("Prevent Sleep", ["inhibit", "lock"]),
                ("Prevent Sleep", ["uninhibit", "lock-closed"]),
                ("Prevent Sleep", ["inhibit", "lock"]),
                ("Quit", ["uninhibit", "lock-closed"]))):
            self.s.choose_from_tray_menu(caption)
            expected += events
            wait_for(lambda: sorted(kinds()) == sorted(expected), timeout=20,
                     what="%s (round %d): %s" % (caption, round_, events))
        self.assertEqual(wait_exit(proc), 0)
        holders = {fields[-1] for fields in lines() if fields[0] in ("inhibit", "uninhibit")}
        self.assertEqual(len(holders), 1, lines())
        # Saved on at the exit, so taken at the next start; a killed program
        # leaves the bus and closes the lock, which releases both.
        wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")
        proc = self.start()
        expected += ["inhibit", "lock"]
        wait_for(lambda: sorted(kinds()) == sorted(expected), timeout=20,
                 what="the inhibitors taken at start")
        proc.kill()
        proc.wait()
        expected += ["gone", "lock-closed"]
        wait_for(lambda: sorted(kinds()) == sorted(expected), timeout=20,
                 what="the inhibitors released by the killed program's end")

    def test_run_on_startup_makes_and_removes_the_autostart_entry(self):
        entry = os.path.join(self.s.config, "autostart", "Zestwatch.desktop")
        exe = os.path.realpath(EXE)
        prepare_settings(self.s, {"run_on_startup": "-1"})
        proc = self.start()
        self.assertTrue(os.path.isfile(entry), "made at start")
        values = {}
        with open(entry, encoding="utf-8") as f:
            for line in f:
                name, _, value = line.rstrip("\n").partition("=")
                values[name] = value
        self.assertEqual(shlex.split(values["Exec"]), [exe])
        self.assertEqual(values["TryExec"], exe)
        self.s.choose_from_tray_menu("Run on startup")
        wait_for(lambda: not os.path.exists(entry), what="the entry removed from the menu")
        self.s.choose_from_tray_menu("Run on startup")
        wait_for(lambda: os.path.exists(entry), what="the entry made from the menu")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)
        self.assertTrue(os.path.isfile(entry))
        wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")
        # Off in the settings, an entry left behind goes during start-up.
        prepare_settings(self.s, {"run_on_startup": "0"})
        proc = self.start()
        self.assertFalse(os.path.exists(entry), "removed during start-up")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)


def stamped_file_version():
    header = os.path.join(os.path.dirname(os.path.dirname(EXE)), "generated", "ZestVersion.h")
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
        self.assertEqual(elf_file_version(EXE), version)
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


def main():
    """Runs the tests of the script that was started against --exe; the other
    system test scripts import this module and call it too."""
    global EXE
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    args, rest = parser.parse_known_args()
    EXE = os.path.abspath(args.exe)
    unittest.main(module="__main__", argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
