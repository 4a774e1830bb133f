#!/usr/bin/python3
"""Control of the running program from outside: every command-line option,
and every member of its D-Bus interface on the session's private bus, with
PropertiesChanged at each change of the state and of each mark.

Runs in the session of system_test.py.
Usage: system_control_test.py --exe PATH [unittest arguments]
"""

import json
import os
import re
import signal
import subprocess
import threading
import time

import dbus

import system_test
from system_test import ProgramTest, prepare_settings, wait_exit, wait_for

SERVICE = "org.zestwatch.Zestwatch"
PATH = "/org/zestwatch/Zestwatch"
INTERFACE = "org.zestwatch.Zestwatch1"
NOT_RUNNING = "Zestwatch is not running\n"
JSON_KEYS = ["state", "remaining_seconds", "cycle", "hot_corner_active", "prevent_sleep",
             "run_on_startup"]


class SignalListener:
    """The PropertiesChanged signals of the program's object, each as a dict
    of the changed properties' values, read from `gdbus monitor`."""

    VALUE = re.compile(r"'(\w+)': <(?:uint32 |int64 )?('[^']*'|[^>]*)>")

    def __init__(self, session):
        self.changes = []
        self.owned = False
        self.lock = threading.Lock()
        self.proc = session.start_helper(["stdbuf", "-oL", "gdbus", "monitor", "--session",
                                          "--dest", SERVICE, "--object-path", PATH])
        threading.Thread(target=self.read, daemon=True).start()
        wait_for(lambda: self.owned, what="the monitor to find the program's name")

    def read(self):
        for line in self.proc.stdout:
            if "is owned by" in line:
                self.owned = True
            if "PropertiesChanged" not in line or INTERFACE not in line:
                continue
            values = {}
            for name, text in self.VALUE.findall(line):
                if text.startswith("'"):
                    values[name] = text.strip("'")
                elif text in ("true", "false"):
                    values[name] = text == "true"
                else:
                    values[name] = int(text)
            with self.lock:
                self.changes.append(values)

    def take(self):
        with self.lock:
            changes, self.changes = self.changes, []
        return changes

    def wait_change(self, what, **expected):
        """Waits for a signal whose values include `expected`; returns it and
        forgets every signal up to it."""
        def match():
            with self.lock:
                for i, change in enumerate(self.changes):
                    if all(change.get(k) == v for k, v in expected.items()):
                        del self.changes[:i + 1]
                        return change
            return None
        return wait_for(match, timeout=30, what=what)


class ControlTest(ProgramTest):
    def run_cli(self, *args, env=None):
        return subprocess.run([system_test.EXE, *args], env=env or self.s.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=30)

    def status(self):
        done = self.run_cli("--status")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        return done.stdout

    def status_json(self):
        done = self.run_cli("--status", "--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(len(lines), 1, done.stdout)
        status = json.loads(lines[0])
        self.assertEqual(list(status), JSON_KEYS)
        return status

    def wait_status(self, line, what):
        return wait_for(lambda: self.status() == line + "\n", what=what)

    def wait_notice(self, title):
        """The phase's notice: a box with the phase's name, which the main
        window (hidden here) also has."""
        def notice():
            boxes = [w for w in self.s.top_levels(title) if self.s.viewable(w)]
            return boxes[0] if boxes else None
        return wait_for(notice, what='the "%s" notice' % title)

    def saved(self):
        with open(self.s.config + "/zestwatch/settings.json", encoding="utf-8") as f:
            return json.load(f)["TApplication"]["MainZestwatch"]

    def bus(self):
        connection = dbus.bus.BusConnection(self.s.bus_address)
        self.addCleanup(connection.close)
        return connection

    def test_without_a_running_instance_every_option_ends_with_status_3(self):
        no_bus = self.s.env()
        no_bus["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + self.s.tmp + "/no-bus"
        for args in (["--status"], ["--status", "--json"], ["--follow"], ["--follow", "--json"],
                     ["--start"], ["--reset"], ["--show"], ["--quit"], ["--hot-corner", "on"],
                     ["--hot-corner", "toggle"], ["--prevent-sleep", "off"],
                     ["--prevent-sleep", "toggle"]):
            for bus, env in (("the session's bus", None), ("no bus at all", no_bus)):
                with self.subTest(args=args, bus=bus):
                    done = self.run_cli(*args, env=env)
                    self.assertEqual(done.returncode, 3)
                    self.assertEqual(done.stderr, NOT_RUNNING)
                    self.assertEqual(done.stdout, "")

    def test_a_stopped_instance_is_named_as_not_answering_with_status_1(self):
        proc = self.start()
        self.assertEqual(self.status(), "idle cycle 0 hot-corner on prevent-sleep off\n")
        silent = "Zestwatch is running (process %d) but does not answer" % proc.pid
        sent = "; it may still act on the request when it does"
        proc.send_signal(signal.SIGSTOP)
        try:
            for args, said in ((["--status"], silent), (["--follow"], silent),
                               (["--hot-corner", "toggle"], silent), (["--show"], silent + sent)):
                with self.subTest(args=args):
                    began = time.monotonic()
                    done = self.run_cli(*args)
                    waited = time.monotonic() - began
                    self.assertEqual((done.returncode, done.stdout, done.stderr),
                                     (1, "", said + "\n"))
                    self.assertGreaterEqual(waited, 2.0, "it waits 2 s for an answer")
        finally:
            proc.send_signal(signal.SIGCONT)
        # Once it runs again it answers, and acts on the request that waited.
        wait_for(lambda: self.s.shown("Zestwatch"), what="the waiting Show carried out")
        self.assertEqual(self.status(), "idle cycle 0 hot-corner on prevent-sleep off\n")

    def test_a_bad_command_line_prints_the_usage_and_ends_with_status_2(self):
        proc = self.start()
        listener = SignalListener(self.s)
        for args in (["--bogus"], ["status"], ["--json"], ["--start", "--json"],
                     ["--start", "--quit"], ["--hot-corner"], ["--hot-corner", "maybe"],
                     ["--prevent-sleep=yes"], ["--quit=now"]):
            with self.subTest(args=args):
                done = self.run_cli(*args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                lines = done.stderr.splitlines()
                self.assertTrue(lines[0].startswith("zestwatch: "), done.stderr)
                self.assertIn("Usage: zestwatch", done.stderr)
                self.assertIn("--follow", done.stderr)
        done = self.run_cli("--help")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn("Usage: zestwatch", done.stdout)
        # Nothing was asked of the running instance.
        self.assertEqual(self.status(), "idle cycle 0 hot-corner on prevent-sleep off\n")
        self.assertEqual(listener.take(), [])
        self.assertIsNone(proc.poll())

    def test_status_and_the_marks_from_the_command_line_and_the_menu(self):
        prepare_settings(self.s, {"run_on_startup": "-1"})
        self.start()
        listener = SignalListener(self.s)
        self.assertEqual(self.status(), "idle cycle 0 hot-corner on prevent-sleep off\n")
        self.assertEqual(self.status_json(),
                         {"state": "idle", "remaining_seconds": 0, "cycle": 0,
                          "hot_corner_active": True, "prevent_sleep": False,
                          "run_on_startup": True})
        # Each row: the command line and the marks after it, saved as for a
        # click of the menu item. Signals from one sender keep their order, so
        # a request that changed nothing would show up as a stray signal
        # before the next row's.
        rows = [(["--hot-corner", "off"], False, False),
                (["--hot-corner", "off"], False, False),
                (["--prevent-sleep", "on"], False, True),
                (["--hot-corner", "toggle"], True, True),
                (["--prevent-sleep", "toggle"], True, False),
                (["--hot-corner", "on"], True, False)]
        marks = (True, False)
        for args, corner, sleep in rows:
            with self.subTest(args=args):
                done = self.run_cli(*args)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
                self.wait_status("idle cycle 0 hot-corner %s prevent-sleep %s" % (
                    "on" if corner else "off", "on" if sleep else "off"), what="the marks")
                wait_for(lambda: (self.saved()["hot_corner_active"],
                                  self.saved()["prevent_sleep"]) ==
                         ("-1" if corner else "0", "-1" if sleep else "0"),
                         what="the marks saved")
                if (corner, sleep) == marks:
                    continue
                marks = (corner, sleep)
                changed = wait_for(listener.take, what="the mark's signal")[0]
                name, value = (("HotCornerActive", corner) if "--hot-corner" in args
                               else ("PreventSleep", sleep))
                self.assertEqual(changed.get(name), value, changed)
                self.assertNotIn("State", changed, "the state did not change")
        # The menu's clicks are seen the same way.
        self.s.choose_from_tray_menu("Prevent Sleep")
        self.wait_status("idle cycle 0 hot-corner on prevent-sleep on", what="the menu's mark")
        self.assertEqual(listener.wait_change("the menu's signal", PreventSleep=True)
                         .get("HotCornerActive", True), True)
        self.s.choose_from_tray_menu("Run on startup")
        wait_for(lambda: not self.status_json()["run_on_startup"], what="run_on_startup off")
        listener.wait_change("the startup mark's signal", RunOnStartup=False)

    def test_start_reset_show_and_quit_act_as_the_menu_items(self):
        proc = self.start()
        listener = SignalListener(self.s)
        done = self.run_cli("--start")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        change = listener.wait_change("the phase's signal", State="focus")
        self.assertEqual(change["Cycle"], 1)
        self.assertAlmostEqual(change["PhaseEnds"], time.time() + 60, delta=3)
        notice = self.wait_notice("Focus Time")
        self.assertRegex(self.status(), r"^focus 0[01]:\d\d cycle 1 hot-corner on "
                                        r"prevent-sleep off\n$")
        self.s.answer_box(notice)
        # A second Start/Continue while the phase runs changes nothing.
        self.assertEqual(self.run_cli("--start").returncode, 0)
        self.assertEqual(self.run_cli("--reset").returncode, 0)
        self.wait_status("idle cycle 0 hot-corner on prevent-sleep off", what="the reset")
        self.assertEqual(listener.wait_change("the reset's signal", State="idle")["PhaseEnds"], 0)
        self.assertEqual(listener.take(), [], "one signal for the reset, none for the start")
        self.assertFalse(self.s.viewable(self.s.top_level("Zestwatch")))
        self.assertEqual(self.run_cli("--show").returncode, 0)
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window")
        self.assertEqual(self.run_cli("--quit").returncode, 0)
        self.assert_orderly_end(proc, "--quit")
        self.assertEqual(self.run_cli("--status").returncode, 3)

    def test_every_dbus_member(self):
        proc = self.start()
        listener = SignalListener(self.s)
        obj = self.bus().get_object(SERVICE, PATH)
        props = dbus.Interface(obj, "org.freedesktop.DBus.Properties")
        control = dbus.Interface(obj, INTERFACE)
        every = props.GetAll(INTERFACE)
        types = {name: type(value) for name, value in every.items()}
        self.assertEqual({k: types[k] for k in ("State", "RemainingSeconds", "PhaseEnds", "Cycle",
                                                 "HotCornerActive", "PreventSleep")},
                         {"State": dbus.String, "RemainingSeconds": dbus.UInt32,
                          "PhaseEnds": dbus.Int64, "Cycle": dbus.UInt32,
                          "HotCornerActive": dbus.Boolean, "PreventSleep": dbus.Boolean})
        self.assertEqual((every["State"], every["RemainingSeconds"], every["PhaseEnds"],
                          every["Cycle"]), ("idle", 0, 0, 0))
        # Read-only.
        with self.assertRaises(dbus.exceptions.DBusException):
            props.Set(INTERFACE, "Cycle", dbus.UInt32(5))
        control.Start()
        change = listener.wait_change("Start's signal", State="focus")
        self.assertLessEqual(change["RemainingSeconds"], 60)
        ends = props.Get(INTERFACE, "PhaseEnds")
        self.assertAlmostEqual(ends, time.time() + 60, delta=3)
        notice = self.wait_notice("Focus Time")
        self.s.answer_box(notice)
        # The seconds pass without a signal; a client counts them to PhaseEnds.
        first = props.Get(INTERFACE, "RemainingSeconds")
        wait_for(lambda: props.Get(INTERFACE, "RemainingSeconds") < first, timeout=5,
                 what="a second to pass")
        self.assertEqual(props.Get(INTERFACE, "PhaseEnds"), ends)
        self.assertEqual(listener.take(), [], "no signal for the seconds")
        for method, name, value in ((control.SetHotCornerActive, "HotCornerActive", False),
                                    (control.SetPreventSleep, "PreventSleep", True),
                                    (control.SetHotCornerActive, "HotCornerActive", True),
                                    (control.SetPreventSleep, "PreventSleep", False)):
            with self.subTest(method=name, value=value):
                method(value)
                change = listener.wait_change(name + "'s signal", **{name: value})
                self.assertNotIn("State", change)
                self.assertEqual(props.Get(INTERFACE, name), value)
                wait_for(lambda: self.saved()[{"HotCornerActive": "hot_corner_active",
                                               "PreventSleep": "prevent_sleep"}[name]] ==
                         ("-1" if value else "0"), what="the mark saved")
        control.Reset()
        listener.wait_change("Reset's signal", State="idle", PhaseEnds=0)
        control.Show()
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window")
        control.Quit()
        self.assert_orderly_end(proc, "Quit")

    def test_a_phase_end_is_announced_and_followed(self):
        prepare_settings(self.s, {"focus_time": "1", "short_break": "1"})
        self.start()
        listener = SignalListener(self.s)
        follow = self.s.start_helper([system_test.EXE, "--follow"])
        lines = []
        threading.Thread(target=lambda: lines.extend(follow.stdout), daemon=True).start()
        wait_for(lambda: lines, what="the first line")
        self.assertEqual(lines[0], "idle cycle 0 hot-corner on prevent-sleep off\n")
        self.assertEqual(self.run_cli("--start").returncode, 0)
        listener.wait_change("the focus phase", State="focus", Cycle=1)
        notice = self.wait_notice("Focus Time")
        change = wait_for(lambda: [c for c in listener.take() if c.get("State")],
                          timeout=100, interval=0.2, what="the phase's end")
        self.assertEqual(change[0]["State"], "short-break")
        self.assertEqual(change[0]["Cycle"], 2)
        self.assertAlmostEqual(change[0]["PhaseEnds"], time.time() + 60, delta=3)
        wait_for(lambda: any(l.startswith("short-break ") for l in lines),
                 what="the break followed")
        # Each second of the phase was printed once, in order.
        focus = [l for l in lines if l.startswith("focus ")]
        self.assertEqual(len(focus), len(set(focus)))
        self.assertEqual(focus, sorted(focus, reverse=True))
        self.assertGreater(len(focus), 30)

    def test_follow_prints_every_change_until_the_program_ends(self):
        for as_json in (False, True):
            with self.subTest(json=as_json):
                proc = self.start()
                args = [system_test.EXE, "--follow"] + (["--json"] if as_json else [])
                follow = self.s.start_helper(args)
                lines = []
                reader = threading.Thread(target=lambda: lines.extend(follow.stdout),
                                          daemon=True)
                reader.start()
                wait_for(lambda: lines, what="the first line")
                self.s.choose_from_tray_menu("Hot Corner Active")
                wait_for(lambda: len(lines) >= 2, what="the menu's change")
                self.assertEqual(self.run_cli("--prevent-sleep", "on").returncode, 0)
                wait_for(lambda: len(lines) >= 3, what="the command line's change")
                shown = [json.loads(l) if as_json else l.rstrip("\n") for l in lines[:3]]
                if as_json:
                    self.assertTrue(all(list(s) == JSON_KEYS for s in shown))
                    self.assertEqual([(s["hot_corner_active"], s["prevent_sleep"])
                                      for s in shown], [(True, False), (False, False),
                                                        (False, True)])
                else:
                    self.assertEqual(shown, [
                        "idle cycle 0 hot-corner on prevent-sleep off",
                        "idle cycle 0 hot-corner off prevent-sleep off",
                        "idle cycle 0 hot-corner off prevent-sleep on"])
                self.s.choose_from_tray_menu("Quit")
                self.assertEqual(wait_exit(proc), 0)
                self.assertEqual(wait_exit(follow), 0, "--follow ends with the program")
                reader.join(timeout=10)
                self.assertEqual(len(lines), 3, lines)
                wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")
                os.remove(os.path.join(self.s.config, "zestwatch", "settings.json"))


if __name__ == "__main__":
    system_test.main()
