#!/usr/bin/python3
"""The phase notices and the "Break Over" question as desktop notifications
(the settings entry "notices": "notifications"), on a private session bus
with a stand-in for the notification server, with and without the actions
capability, and with none at all (the boxes as before).

Runs in the session of system_test.py.
Usage: system_notices_test.py --exe PATH [unittest arguments]
"""

import json
import os
import subprocess
import threading

import system_test
from system_test import ProgramTest, prepare_settings, wait_exit, wait_for

STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktop",
                    "notification_stub.py")
QUESTION = 'Your break is over, click "OK" to continue to the next focus cycle.'
# One minute of focus, one of break, and the slack of a loaded machine.
CYCLE_TIMEOUT = 150


class NotificationServer:
    """The stub server's events, read as they come, and the user's doing."""

    def __init__(self, session, *options):
        self.proc = subprocess.Popen(["/usr/bin/python3", STUB, "--session", session.bus_address,
                                      *options], env=session.env(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        session.procs.append(self.proc)
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()
        wait_for(lambda: self.of_kind("ready"), what="the notification server")

    def read(self):
        for line in self.proc.stdout:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "notify":
                fields = ["notify", int(fields[1]), json.loads(fields[2]), int(fields[3]),
                          json.loads(fields[4]), json.loads(fields[5]), json.loads(fields[6]),
                          int(fields[7])]
            with self.lock:
                self.events.append(fields)

    def of_kind(self, kind):
        with self.lock:
            return [fields for fields in self.events if fields[0] == kind]

    def summaries(self):
        return [fields[4] for fields in self.of_kind("notify")]

    def notice(self, summary, timeout=20.0):
        """The notify event of the first notification with this summary."""
        return wait_for(lambda: next((f for f in self.of_kind("notify") if f[4] == summary),
                                     None), timeout=timeout, what=f'the "{summary}" notification')

    def command(self, *words):
        self.proc.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.proc.stdin.flush()


class NoticesTest(ProgramTest):
    def start_cycle(self, *server_options, server=True):
        """The program with notifications chosen and one-minute phases, the
        cycle started from its main window; returns the process, the server
        (None without one) and the main window."""
        notifications = NotificationServer(self.s, *server_options) if server else None
        prepare_settings(self.s, {"focus_time": "1", "short_break": "1",
                                  "notices": "notifications"})
        proc = self.start()
        main = self.s.start_cycle_from_main_window()
        wait_for(lambda: main.get_wm_name() == "Focus Time", what="the focus phase")
        return proc, notifications, main

    def boxes(self, title, main):
        return [w for w in self.s.top_levels(title) if w.id != main.id and self.s.viewable(w)]

    def ask(self, server, main):
        """Runs the cycle to the question; returns its notification's id."""
        question = server.notice("Break Over", timeout=CYCLE_TIMEOUT)
        self.assertEqual(question[2], "Zestwatch")
        self.assertEqual(question[5], QUESTION)
        self.assertEqual(question[6], ["ok", "Start focus", "cancel", "Stop"])
        self.assertEqual(question[7], 0, "the question stays until answered")
        self.assertEqual(main.get_wm_name(), "Zestwatch", "the cycle idles meanwhile")
        self.assertEqual(self.boxes("Break Over", main), [])
        return question[1]

    def test_notices_come_as_notifications_without_a_box(self):
        proc, server, main = self.start_cycle()
        focus = server.notice("Focus Time")
        self.assertEqual(focus[2], "Zestwatch")
        self.assertEqual(focus[5], "Focus on your task for 1 minutes.")
        self.assertEqual(focus[6], [], "a notice has no actions")
        self.assertEqual(self.boxes("Focus Time", main), [])
        self.assertTrue(self.s.viewable(main), "the window keeps its place")
        short = server.notice("Short Break", timeout=CYCLE_TIMEOUT)
        self.assertEqual(short[5], "Take a short break for 1 minutes.")
        self.assertEqual(self.boxes("Short Break", main), [])
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)

    def test_start_focus_runs_the_next_focus_phase_without_its_notice(self):
        proc, server, main = self.start_cycle()
        server.command("invoke", self.ask(server, main), "ok")
        wait_for(lambda: main.get_wm_name() == "Focus Time", what="the next focus phase")
        self.assertTrue(self.s.viewable(main))
        self.assertEqual(server.summaries(), ["Focus Time", "Short Break", "Break Over"])
        self.assertEqual(self.boxes("Focus Time", main), [])
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)

    def expect_stopped_by(self, *command):
        proc, server, main = self.start_cycle()
        server.command(command[0], self.ask(server, main), *command[1:])
        wait_for(lambda: not self.s.viewable(main), what="the window hidden")
        self.assertEqual(main.get_wm_name(), "Zestwatch", "the cycle idles")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)
        self.assertEqual(server.summaries(), ["Focus Time", "Short Break", "Break Over"])

    def test_stop_leaves_the_cycle_idle_and_the_window_hidden(self):
        self.expect_stopped_by("invoke", "cancel")

    def test_closing_the_question_unanswered_is_stop(self):
        self.expect_stopped_by("dismiss")

    def test_quit_takes_the_open_question_off_the_desktop(self):
        proc, server, main = self.start_cycle()
        number = self.ask(server, main)
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)
        self.assertEqual(server.of_kind("close"), [["close", str(number)]])

    def test_without_the_actions_capability_the_question_is_a_box(self):
        proc, server, main = self.start_cycle("--no-actions")
        self.assertEqual(server.notice("Focus Time")[5], "Focus on your task for 1 minutes.")
        box = wait_for(lambda: self.boxes("Break Over", main), timeout=CYCLE_TIMEOUT,
                       interval=0.2, what='the "Break Over" box')[0]
        self.assertEqual(server.summaries(), ["Focus Time", "Short Break"])
        self.s.answer_box(box)  # OK
        wait_for(lambda: main.get_wm_name() == "Focus Time", what="the next focus phase")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)

    def test_without_a_server_the_notice_is_a_box(self):
        proc, _, main = self.start_cycle(server=False)
        box = wait_for(lambda: self.boxes("Focus Time", main), what='the "Focus Time" box')[0]
        self.s.answer_box(box)
        wait_for(lambda: not self.s.viewable(box), what="the notice answered")
        self.assertEqual(main.get_wm_name(), "Focus Time")
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)


if __name__ == "__main__":
    system_test.main()
