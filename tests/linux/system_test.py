#!/usr/bin/python3
"""The harness of the system tests of the built program on a virtual X
display; the cases are in the system_*_test.py scripts beside it, which
import this module and end with its main().

Each test gets its own Xvfb, a trayer tray host, a private D-Bus session bus
and temporary XDG folders (Session), starts build/bin/zestwatch as a user
would, drives it with xdotool and observes its windows, its files and its
exit. KeyListener is an independent witness of the keys the X server delivers.

Runs with Debian's /usr/bin/python3 (python3-xlib).
"""

import argparse
import contextlib
import glob
import grp
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from Xlib import X, XK, Xatom, display, protocol
from Xlib.ext import xtest

EXE = None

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

    def server_time(self):
        """The X server's time now: the stamp of a property change on a window
        of a connection of our own."""
        dpy = display.Display(self.display_name)
        try:
            window = dpy.screen().root.create_window(0, 0, 1, 1, 0, dpy.screen().root_depth,
                                                     event_mask=X.PropertyChangeMask)
            window.change_property(dpy.intern_atom("ZEST_TEST_TIME"), Xatom.STRING, 8, b"")
            dpy.flush()
            while True:  # the server answers a change with PropertyNotify
                event = dpy.next_event()
                if event.type == X.PropertyNotify:
                    return event.time
        finally:
            dpy.close()

    def user_time(self, window):
        value = window.get_full_property(self.dpy.intern_atom("_NET_WM_USER_TIME"),
                                         Xatom.CARDINAL)
        return value.value[0] if value else 0

    def type_keys(self, window, *keys):
        """Types keys into the program's focused top-level `window` and returns
        once the program has read them. Qt stamps the focused window's
        _NET_WM_USER_TIME with the time of each key press it reads (this
        session has no window manager to take it elsewhere), and hands the
        keys it read in one pass to the widgets in that same pass; a Shift
        press after the keys, stamped no earlier than the server's time once
        they are typed, is read after them."""
        self.xdotool("key", "--delay", "30", *keys)
        typed = self.server_time()
        self.xdotool("key", "Shift_L")
        wait_for(lambda: self.user_time(window) >= typed, what="the keys read by the program")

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

    def start_cycle_from_main_window(self):
        """Opens the main window from the tray and clicks its big button;
        returns the main window."""
        self.click_tray()
        main = wait_for(lambda: self.shown("Zestwatch") and self.top_level("Zestwatch"),
                        what="the main window")
        geometry = main.get_geometry()
        self.xdotool("mousemove", "--window", str(main.id), str(geometry.width // 2),
                     str(geometry.height // 2), "click", "1")
        return main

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


def prepare_settings(session, entries):
    folder = os.path.join(session.config, "zestwatch")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.json"), "w", encoding="utf-8") as f:
        json.dump({"TApplication": {"MainZestwatch": entries}}, f)


class KeyListener:
    """An independent witness of the keys the X server delivers: XInput 2 raw
    key events of `xinput test-xi2 --root`, on a connection of its own."""

    def __init__(self, session):
        self.s = session
        self.events = []  # (kind, keysym name) in arrival order
        self.motion = False
        self.motions = 0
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
                    with self.lock:
                        self.motion = True
                        self.motions += 1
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

    def catch_up(self, x, y):
        """Moves the pointer to (x, y), elsewhere than it is, and waits until
        the listener has seen the motion: the X server delivers in order, so
        every key it delivered before has reached the listener by then."""
        with self.lock:
            seen = self.motions
        self.s.fake_motion(x, y)
        wait_for(lambda: self.motions > seen, what="the listener caught up")

    def settled(self):
        """True when every key pressed so far has been released."""
        with self.lock:
            down = set()
            for kind, key in self.events:
                (down.add if kind == "KeyPress" else down.discard)(key)
            return not down


class DesktopTest(ProgramTest):
    """The helpers of the tests of the desktop: the hot corner's visits, the
    keys they bring, and the stub services behind sleep prevention."""

    def leave_corner(self):
        """Moves out of the corner and about outside it for a second, at a
        person's pace: the program reads where the pointer is when it gets to
        the motion events, so a leave and a return between two of its reads
        (which a nice'd program on a busy machine may take long to do) would
        count as never having left."""
        for step in range(10):
            self.s.fake_motion(640 + step, 400)
            time.sleep(0.1)

    @contextlib.contextmanager
    def one_run(self, entries):
        """One start of the program with a settings file of `entries`, ended
        by "Quit" at the end of the block (exit status 0), or killed when the
        block fails, so that the next run is the first instance again."""
        prepare_settings(self.s, entries)
        proc = self.start()
        try:
            yield proc
            self.s.choose_from_tray_menu("Quit")
            self.assertEqual(wait_exit(proc), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")

    def enter_corner_and_expect(self, listener, first_key, dwell=0.0, at=(10, 10)):
        """Enters the corner afresh at `at` and expects the chord, not before
        the dwell time (seconds)."""
        listener.take()
        self.leave_corner()
        entered = time.monotonic()
        self.s.fake_motion(*at)
        wait_for(lambda: len(listener.events) >= 4 and listener.settled(), timeout=10 + dwell,
                 what="the chord")
        self.assertGreaterEqual(time.monotonic() - entered, dwell)
        events = listener.take()
        presses = [key for kind, key in events if kind == "KeyPress"]
        self.assertEqual(presses, [first_key, "Tab"], events)
        self.assertEqual(events[0], ("KeyPress", first_key), events)
        self.assertEqual(events[-1], ("KeyRelease", first_key), events)
        self.s.fake_motion(640, 400)

    @staticmethod
    def own_threads(proc):
        """The ids of the program's threads that bear its own name: besides
        the ones that run from the start, the hot corner's workers (one a
        visit, from the entry until the end of its dwell or its cancel)."""
        task = "/proc/%d/task" % proc.pid
        with open("/proc/%d/comm" % proc.pid, encoding="utf-8") as f:
            name = f.read()
        own = set()
        for tid in os.listdir(task):
            try:
                with open(os.path.join(task, tid, "comm"), encoding="utf-8") as f:
                    if f.read() == name:
                        own.add(int(tid))
            except OSError:
                pass  # ended meanwhile
        return own

    def visit_worker(self, proc, before):
        """Waits for the worker of a visit that began after `before` (the
        program's own threads then) to start, which shows the program has
        seen the entry; returns its thread id."""
        return wait_for(lambda: min(self.own_threads(proc) - before, default=None),
                        what="the visit's worker")

    def worker_ended(self, proc, worker):
        """Waits until the visit's worker has ended: whatever it was to send
        it has sent."""
        wait_for(lambda: worker not in self.own_threads(proc), what="the worker's end")

    def expect_no_keys(self, listener, seconds, why):
        # No event tells that a chord will never come: a window of `seconds`,
        # a few times the dwell time, without one is its absence.
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(listener.events, [], why)
            time.sleep(0.05)

    def choose_and_settle(self, listener, caption):
        self.s.choose_from_tray_menu(caption)
        wait_for(lambda: not self.s.menu_shown(), what="the menu closed")
        wait_for(listener.settled, what="the menu keys released")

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


def main():
    """Runs the tests of the script that was started, against --exe; every
    system test script ends with it."""
    global EXE
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    args, rest = parser.parse_known_args()
    EXE = os.path.abspath(args.exe)
    unittest.main(module="__main__", argv=[sys.argv[0], *rest], verbosity=2)
