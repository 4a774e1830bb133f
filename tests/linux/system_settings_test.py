#!/usr/bin/python3
"""System tests of the settings file under faults and odd inputs: a fresh
account, bad entries, the X server's death, signals with a failing save, odd
files at the settings path, left-over temporary files and a deleted folder.

Each test runs the built program in its own Session (Xvfb, trayer, a private
session bus, temporary XDG folders) from system_test.py.
Usage: system_settings_test.py --exe PATH [unittest arguments]
"""

import glob
import os
import shutil
import signal
import socket
import stat
import subprocess
import time
import unittest

import system_test
from system_test import (ENTRY_DEFAULTS, Session, settings_document, wait_exit, wait_for,
                         written_form)

# How long an end asked by a signal or the session may take.
END_SECONDS = 2.0

# A user's settings, every entry away from its start text.
USER_ENTRIES = [("winkey", "VK_LMENU"), ("hot_corner_active", "0"), ("prevent_sleep", "-1"),
                ("run_on_startup", "-1"), ("focus_time", "45"), ("short_break", "7"),
                ("long_break", "20"), ("hot_corner_size", "40"), ("hot_corner_delay", "500")]


class SturdySession(Session):
    """A session whose X server a test may kill, and whose program a test may
    start under another program (setpriv, strace)."""

    def start_program(self, prefix=()):
        proc = subprocess.Popen(list(prefix) + [system_test.EXE], env=self.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        self.procs.append(proc)
        return proc

    def close(self):
        dpy = self.dpy
        if self.xvfb.poll() is not None:
            # The server is gone: closing the connection would only fail.
            self.dpy = type("Closed", (), {"close": lambda _self: None})()
        try:
            super().close()
        finally:
            self.dpy = dpy


class SettingsFaultTest(unittest.TestCase):
    def setUp(self):
        self.s = SturdySession()
        self.addCleanup(self.s.close)

    # --- helpers ---

    def folder(self):
        return os.path.join(self.s.config, "zestwatch")

    def settings_path(self):
        return os.path.join(self.folder(), "settings.json")

    def write_settings(self, entries):
        os.makedirs(self.folder(), exist_ok=True)
        with open(self.settings_path(), "wb") as f:
            f.write(written_form(settings_document(entries)))

    def file_bytes(self, path=None):
        with open(path or self.settings_path(), "rb") as f:
            return f.read()

    def file_bytes_once_there(self):
        """The settings file's bytes, or None between the moment the old file
        is put aside and the moment the new one is written."""
        try:
            return self.file_bytes()
        except FileNotFoundError:
            return None

    def start(self):
        proc = self.s.start_program()
        wait_for(self.s.tray_icon, what="the tray icon")
        self.assertIsNone(proc.poll())
        return proc

    def error_box(self):
        return self.s.top_level("Error") if self.s.shown("Error") else None

    def box_text(self, box):
        """The text of an error box, selected and copied as a user would: a
        click into it, Ctrl+A, Ctrl+C."""
        geometry = box.get_geometry()
        self.s.xdotool("mousemove", "--window", str(box.id), str(geometry.width * 3 // 4),
                       str(geometry.height * 2 // 5), "click", "1")
        self.s.xdotool("key", "ctrl+a", "ctrl+c")
        return wait_for(lambda: self.s.selection_text("CLIPBOARD"), what="the box's text")

    def answer_error_box(self):
        box = wait_for(self.error_box, what="the error box")
        text = self.box_text(box)
        self.s.answer_box(box)
        wait_for(lambda: not self.s.viewable(box), what="the error box closed")
        return text

    def toggle(self, caption):
        self.s.choose_from_tray_menu(caption)
        wait_for(lambda: not self.s.menu_shown(), what="the menu closed")

    def quit(self, proc):
        self.s.choose_from_tray_menu("Quit")
        self.assertEqual(wait_exit(proc), 0)

    def end_by_signal(self, proc, sig):
        """Sends the signal; returns the exit status and the time taken."""
        begun = time.monotonic()
        proc.send_signal(sig)
        try:
            status = proc.wait(timeout=10)
        except Exception:
            raise AssertionError("the program did not end after " + sig.name)
        return status, time.monotonic() - begun

    # --- the cases ---

    def test_a_fresh_home_gets_every_folder_level_with_mode_0700(self):
        home = os.path.join(self.s.tmp, "fresh-home")
        os.mkdir(home, 0o755)
        self.s.extra_env.update({"HOME": home, "XDG_CONFIG_HOME": ""})
        proc = self.start()
        # A change from the menu is written at once.
        self.toggle("Prevent Sleep")
        settings = os.path.join(home, ".config", "zestwatch", "settings.json")
        wait_for(lambda: os.path.isfile(settings), what="the file after the change")
        for level in (".config", os.path.join(".config", "zestwatch")):
            mode = stat.S_IMODE(os.stat(os.path.join(home, level)).st_mode)
            self.assertEqual(mode, 0o700, level)
        status, took = self.end_by_signal(proc, signal.SIGTERM)
        self.assertEqual(status, 0)
        self.assertLess(took, END_SECONDS)
        self.assertNotIn(b"zestwatch:", proc.stderr.read(), "nothing failed")
        entries = [(k, "-1" if k == "prevent_sleep" else v) for k, v in ENTRY_DEFAULTS]
        self.assertEqual(self.file_bytes(settings), written_form(settings_document(entries)))

    def test_a_bad_entry_costs_only_itself_and_keeps_its_text(self):
        bad = {"hot_corner_size": "0x10", "short_break": "1e3", "run_on_startup": "yes",
               "winkey": "VK_LALT"}
        self.write_settings([(k, bad.get(k, v)) for k, v in USER_ENTRIES])
        autostart = os.path.join(self.s.config, "autostart")
        os.makedirs(autostart)
        entry = os.path.join(autostart, "Zestwatch.desktop")
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Zestwatch\nExec=zestwatch\n")
        proc = self.s.start_program()
        text = self.answer_error_box()
        self.assertIn('"%s"' % self.settings_path(), text)
        for line in ('hot_corner_size: "0x10" is an invalid integer; 20 is used instead.',
                     'short_break: "1e3" is an invalid integer; 1 is used instead.',
                     'run_on_startup: "yes" is not a valid boolean value; True (the startup '
                     'entry exists) is used instead.',
                     'winkey: "VK_LALT" is none of VK_LWIN, VK_LMENU and VK_LCONTROL; VK_LWIN '
                     'is used instead.'):
            self.assertIn(line, text)
        wait_for(self.s.tray_icon, what="the tray icon")
        self.assertTrue(os.path.exists(entry), "the startup entry is left as it was")
        # A change from the menu: the good entries keep the user's values, the
        # bad ones their texts.
        self.toggle("Hot Corner Active")
        expected = [(k, "-1" if k == "hot_corner_active" else bad.get(k, v))
                    for k, v in USER_ENTRIES]
        wait_for(lambda: self.file_bytes() == written_form(settings_document(expected)),
                 what="the change written, the bad texts kept")
        self.quit(proc)
        self.assertEqual(self.file_bytes(), written_form(settings_document(expected)))
        self.assertTrue(os.path.exists(entry))

    def test_the_choices_in_the_file_are_kept_in_place_and_a_bad_one_keeps_its_text(self):
        choices = [("corner", "bottom-right"), ("notices", "balloons"),
                   ("prevent_sleep_in_focus", "True")]
        self.write_settings(USER_ENTRIES + choices)
        proc = self.s.start_program()
        text = self.answer_error_box()
        self.assertIn('notices: "balloons" is none of boxes and notifications; boxes is used '
                      'instead.', text)
        self.assertNotIn("corner:", text)
        wait_for(self.s.tray_icon, what="the tray icon")
        self.toggle("Hot Corner Active")
        # In place, in the Booleans' written form; the bad text kept; the
        # choices never set stay out of the file.
        expected = [(k, "-1" if k == "hot_corner_active" else v) for k, v in USER_ENTRIES] + [
            ("corner", "bottom-right"), ("notices", "balloons"), ("prevent_sleep_in_focus", "-1")]
        wait_for(lambda: self.file_bytes() == written_form(settings_document(expected)),
                 what="the change written with the choices")
        self.quit(proc)
        self.assertEqual(self.file_bytes(), written_form(settings_document(expected)))

    def test_apply_releases_every_held_entry_the_settings_window_shows(self):
        bad = {"winkey": "VK_LALT", "hot_corner_active": "yes", "focus_time": "abc",
               "short_break": "1e3", "long_break": "0x10", "hot_corner_size": " 5",
               "hot_corner_delay": ""}
        self.write_settings([(k, bad.get(k, v)) for k, v in USER_ENTRIES])
        proc = self.s.start_program()
        self.answer_error_box()
        wait_for(self.s.tray_icon, what="the tray icon")
        self.s.choose_from_tray_menu("Settings")
        wait_for(lambda: self.s.shown("Settings"), what="the settings window")
        window = self.s.top_level("Settings")
        # "Apply" sits in the bottom right-hand corner of the window.
        geometry = window.get_geometry()
        self.s.xdotool("mousemove", "--window", str(window.id), str(geometry.width - 20),
                       str(geometry.height - 20), "click", "1")
        # What the window shows is saved; the Boolean waits for its tray item.
        shown = dict(ENTRY_DEFAULTS, hot_corner_active="yes")
        expected = written_form(settings_document(
            [(k, shown[k] if k in bad else v) for k, v in USER_ENTRIES]))
        wait_for(lambda: self.file_bytes() == expected, what="the file written by Apply")
        self.quit(proc)
        self.assertEqual(self.file_bytes(), expected)

    def test_changes_survive_the_death_of_the_x_server(self):
        proc = self.start()
        self.toggle("Prevent Sleep")
        # An edit in the settings window, not yet settled when the server dies.
        self.s.choose_from_tray_menu("Settings")
        wait_for(lambda: self.s.shown("Settings"), what="the settings window")
        window = self.s.top_level("Settings")
        self.s.xdotool("windowfocus", "--sync", str(window.id))
        # Read by the program well inside the second the edit takes to
        # settle: the exit must save it.
        self.s.type_keys(window, "ctrl+a", "4", "2")
        self.s.xvfb.kill()
        self.s.xvfb.wait()
        status = wait_exit(proc, timeout=10)
        self.assertGreaterEqual(status, 0, "ended by itself, not by a signal (a crash)")
        self.assertNotIn(b"zestwatch:", proc.stderr.read(), "nothing failed")
        entries = [(k, {"prevent_sleep": "-1", "focus_time": "42"}.get(k, v))
                   for k, v in ENTRY_DEFAULTS]
        self.assertEqual(self.file_bytes(), written_form(settings_document(entries)))

    def test_an_end_by_signal_with_a_failing_save_prints_it_and_ends_in_time(self):
        # The settings folder cannot be made: a file stands in its place (a
        # fault that holds for root too).
        with open(self.folder(), "w") as f:
            f.write("not a folder")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                proc = self.start()
                status, took = self.end_by_signal(proc, sig)
                self.assertEqual(status, 0)
                self.assertLess(took, END_SECONDS)
                err = proc.stderr.read().decode()
                self.assertIn('zestwatch: Cannot write "%s"' % self.settings_path(), err)
                self.assertIsNone(self.error_box(), "no box")
                self.assertEqual(err.count("zestwatch:"), 1, err)
                wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")
        # "Quit" from the menu: the user is there, the failure is a box.
        proc = self.start()
        self.s.choose_from_tray_menu("Quit")
        text = self.answer_error_box()
        self.assertIn('Cannot write "%s"' % self.settings_path(), text)
        self.assertEqual(wait_exit(proc), 0)

    # --- files the program cannot use ---

    def autostart_entry(self):
        folder = os.path.join(self.s.config, "autostart")
        os.makedirs(folder, exist_ok=True)
        entry = os.path.join(folder, "Zestwatch.desktop")
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Zestwatch\nExec=zestwatch\n")
        return entry

    def kept_aside(self):
        return glob.glob(glob.escape(self.settings_path()) + ".bad-*")

    # The start values (what no file gives), "Run on startup" as the entry
    # says, and the one change.
    def start_values_with(self, **changed):
        return [(k, changed.get(k, "-1" if k == "run_on_startup" else v))
                for k, v in ENTRY_DEFAULTS]

    def test_a_file_that_is_not_valid_json_is_kept_aside_by_the_first_change(self):
        user = written_form(settings_document(USER_ENTRIES))
        cases = [("trailing comma", user[:-len(b"\r\n}")] + b",\r\n}",
                  "is not valid JSON: parse error at line 15, column 1"),
                 ("0 bytes", b"", "is empty.")]
        for name, content, reported in cases:
            with self.subTest(file=name):
                self.write_settings([])
                with open(self.settings_path(), "wb") as f:
                    f.write(content)
                os.chmod(self.settings_path(), 0o640)
                entry = self.autostart_entry()
                proc = self.s.start_program()
                text = self.answer_error_box()
                self.assertIn('The settings file "%s" %s' % (self.settings_path(), reported), text)
                self.assertIn("Zestwatch runs with its default settings; your first change keeps "
                              "this file as settings.json.bad-YYYYMMDD-HHMMSS beside it and "
                              "starts a new one.", text)
                wait_for(self.s.tray_icon, what="the tray icon")
                self.assertEqual(self.kept_aside(), [], "nothing before a change")
                self.toggle("Prevent Sleep")
                aside = wait_for(self.kept_aside, what="the file kept aside")
                self.assertEqual(len(aside), 1)
                self.assertRegex(os.path.basename(aside[0]),
                                 r"^settings\.json\.bad-\d{8}-\d{6}$")
                self.assertEqual(self.file_bytes(aside[0]), content)
                self.assertEqual(stat.S_IMODE(os.stat(aside[0]).st_mode), 0o640)
                expected = written_form(settings_document(
                    self.start_values_with(prevent_sleep="-1")))
                wait_for(lambda: self.file_bytes_once_there() == expected, what="a new file")
                self.quit(proc)
                self.assertIsNone(self.error_box(), "reported once, at start")
                self.assertEqual(self.file_bytes(), expected)
                self.assertTrue(os.path.exists(entry), "the startup entry stays")
                wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")
                shutil.rmtree(self.s.config)

    def test_a_file_made_good_while_running_is_used_and_an_end_without_change_keeps_it(self):
        self.write_settings([])
        with open(self.settings_path(), "wb") as f:
            f.write(b"{")
        # The end without a change leaves it for the user to mend.
        proc = self.s.start_program()
        self.answer_error_box()
        wait_for(self.s.tray_icon, what="the tray icon")
        self.quit(proc)
        self.assertEqual(self.file_bytes(), b"{")
        wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")
        # Mended while the program runs: the change merges into it, with the
        # values in force, and what else it holds stays.
        proc = self.s.start_program()
        self.answer_error_box()
        wait_for(self.s.tray_icon, what="the tray icon")
        mine = [("mine", "kept")]
        with open(self.settings_path(), "wb") as f:
            f.write(written_form(settings_document(USER_ENTRIES, before=mine)))
        self.toggle("Prevent Sleep")
        changed = [(k, "-1" if k == "prevent_sleep" else v) for k, v in ENTRY_DEFAULTS]
        merged = written_form(settings_document(changed, before=mine))
        wait_for(lambda: self.file_bytes() == merged, what="the change merged into the mended file")
        self.assertEqual(self.kept_aside(), [])
        self.quit(proc)

    def unreadable_prefix(self):
        """Root reads a file of mode 000: the program then runs as root
        without the capabilities that override file modes."""
        if os.geteuid() != 0:
            return []
        prefix = ["setpriv", "--bounding-set=-dac_override,-dac_read_search",
                  "--inh-caps=-dac_override,-dac_read_search"]
        if (subprocess.run(prefix + ["true"], capture_output=True).returncode != 0
                or subprocess.run(prefix + ["cat", self.settings_path()],
                                  capture_output=True).returncode == 0):
            self.skipTest("cannot take the file-mode override from root here")
        return prefix

    def test_an_unreadable_file_is_never_replaced_and_every_asked_save_says_so(self):
        self.write_settings(USER_ENTRIES)
        before = self.file_bytes()
        os.chmod(self.settings_path(), 0)
        prefix = self.unreadable_prefix()
        entry = self.autostart_entry()
        proc = self.s.start_program(prefix)
        text = self.answer_error_box()
        self.assertIn('Cannot read "%s": Permission denied. Zestwatch runs with its default '
                      'settings and does not write the file while it cannot be read.'
                      % self.settings_path(), text)
        wait_for(self.s.tray_icon, what="the tray icon")
        refused = ('Cannot read "%s": Permission denied. Zestwatch does not write a settings '
                   'file it cannot read, so the settings are not saved.' % self.settings_path())
        self.s.choose_from_tray_menu("Prevent Sleep")
        self.assertIn(refused, self.answer_error_box())
        self.s.choose_from_tray_menu("Quit")
        self.assertIn(refused, self.answer_error_box())
        self.assertEqual(wait_exit(proc), 0)
        self.assertTrue(os.path.exists(entry), "the startup entry stays")
        wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")
        # The end of the session: standard error, no box.
        proc = self.s.start_program(prefix)
        self.answer_error_box()
        wait_for(self.s.tray_icon, what="the tray icon")
        status, took = self.end_by_signal(proc, signal.SIGTERM)
        self.assertEqual(status, 0)
        self.assertLess(took, END_SECONDS)
        self.assertIn("zestwatch: " + refused, proc.stderr.read().decode())
        self.assertIsNone(self.error_box(), "no box")
        self.assertEqual(stat.S_IMODE(os.stat(self.settings_path()).st_mode), 0)
        os.chmod(self.settings_path(), 0o600)
        self.assertEqual(self.file_bytes(), before)
        self.assertEqual(os.listdir(self.folder()), ["settings.json"])

    def test_a_refused_start_never_writes_back_over_a_file_changed_after_it_read_it(self):
        if subprocess.run(["strace", "-o", "/dev/null", "true"]).returncode != 0:
            self.skipTest("strace cannot trace here")
        self.write_settings(USER_ENTRIES)
        first = self.start()
        # The second start's write-back waits 12 s in fsync, with its new file
        # made beside the old: the running instance saves a change meanwhile.
        second = self.s.start_program(
            ["strace", "-f", "-o", "/dev/null", "-e", "trace=fsync",
             "-e", "inject=fsync:delay_enter=12000000"])
        wait_for(lambda: [n for n in os.listdir(self.folder()) if n.startswith(".settings.json.")],
                 what="the second start's new file")
        self.toggle("Prevent Sleep")
        changed = written_form(settings_document(
            [(k, "0" if k == "prevent_sleep" else v) for k, v in USER_ENTRIES]))
        wait_for(lambda: self.file_bytes() == changed, what="the running instance's change")
        self.assertIsNone(second.poll(), "the change came while the write-back waited")
        self.assertEqual(wait_exit(second), 0)
        self.assertEqual(self.file_bytes(), changed)
        self.assertEqual(os.listdir(self.folder()), ["settings.json"])
        self.assertIsNone(first.poll())
        self.quit(first)
        self.assertEqual(self.file_bytes(), changed)

    def odd_cases(self):
        """(name, prepare(path) -> check(path), box expected)."""
        outside = os.path.join(self.s.tmp, "elsewhere")
        os.makedirs(outside)
        target = os.path.join(outside, "settings.json")
        user = written_form(settings_document(USER_ENTRIES))
        changed = written_form(settings_document(
            [(k, "-1" if k == "hot_corner_active" else v) for k, v in USER_ENTRIES]))
        fresh = written_form(settings_document(
            [(k, "0" if k == "hot_corner_active" else v) for k, v in ENTRY_DEFAULTS]))

        def dangling(path):
            os.symlink(target, path)
            return lambda: (self.assertTrue(os.path.islink(path), "the link stays"),
                            self.assertEqual(self.file_bytes(target), fresh))

        def linked_file(path):
            with open(target, "wb") as f:
                f.write(user)
            os.symlink(target, path)
            return lambda: (self.assertTrue(os.path.islink(path), "the link stays"),
                            self.assertEqual(self.file_bytes(target), changed))

        def unchanged(kind, path, link=None):
            def check():
                self.assertTrue(kind(os.lstat(link or path).st_mode))
                if link:
                    self.assertEqual(os.readlink(path), link)
            return check

        def fifo(path):
            os.mkfifo(path)
            return unchanged(stat.S_ISFIFO, path)

        def sock(path):
            server = socket.socket(socket.AF_UNIX)
            server.bind(path)
            self.addCleanup(server.close)
            return unchanged(stat.S_ISSOCK, path)

        def folder(path):
            os.mkdir(path)
            return unchanged(stat.S_ISDIR, path)

        def device(path):
            os.mknod(path, 0o600 | stat.S_IFCHR, os.makedev(1, 3))
            return unchanged(stat.S_ISCHR, path)

        def link_to_device(path):
            os.symlink("/dev/null", path)
            return unchanged(stat.S_ISCHR, path, "/dev/null")

        def read_only(path):
            with open(path, "wb") as f:
                f.write(user)
            os.chmod(path, 0o444)
            return lambda: (self.assertEqual(self.file_bytes(), user),
                            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o444))

        def too_large(path):
            with open(path, "wb") as f:
                f.truncate(100 * 1024 * 1024)
            before = os.stat(path)
            return lambda: self.assertEqual(
                (os.stat(path).st_size, os.stat(path).st_mtime_ns, os.stat(path).st_ino),
                (before.st_size, before.st_mtime_ns, before.st_ino))

        cases = [("dangling link", dangling, None),
                 ("link to a file", linked_file, None),
                 ("FIFO", fifo, "is not a regular file (it is a FIFO)"),
                 ("socket", sock, "is not a regular file (it is a socket)"),
                 ("folder", folder, "is not a regular file (it is a folder)"),
                 ("link to a device", link_to_device,
                  "is not a regular file (it is a symbolic link to a character device)"),
                 ("read-only file", read_only, "is read-only"),
                 ("100 MB file", too_large, "is too large (104857600 bytes")]
        if os.geteuid() == 0:
            cases.append(("device", device,
                          "is not a regular file (it is a character device)"))
        return cases

    def test_odd_files_at_the_settings_path(self):
        os.makedirs(self.folder())
        for name, prepare, reported in self.odd_cases():
            with self.subTest(file=name):
                path = self.settings_path()
                self.addCleanup(self.clear, path)
                self.clear(path)
                check = prepare(path)
                proc = self.s.start_program()
                if reported:
                    text = self.answer_error_box()
                    self.assertIn('The settings file "%s" %s' % (path, reported), text)
                wait_for(self.s.tray_icon, what="the tray icon")
                # A change and the end: nothing more reported, nothing hangs.
                self.toggle("Hot Corner Active")
                self.s.choose_from_tray_menu("Quit")
                self.assertEqual(wait_exit(proc, timeout=10), 0)
                self.assertIsNone(self.error_box(), "reported once, at start")
                check()
                wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")

    @staticmethod
    def clear(path):
        if os.path.isdir(path) and not os.path.islink(path):
            os.rmdir(path)
        elif os.path.lexists(path):
            os.unlink(path)

    def test_left_over_temporary_files_are_removed_by_the_next_save(self):
        os.makedirs(self.folder())
        old = time.time() - 3600
        left_over = [".settings.json.AbC123", ".settings.json.x9Y8z7"]
        others = [".settings.json.tmp", ".settings.json.AbC12", ".settings.json.AbC1234",
                  ".other.json.AbC123", "settings.json.AbC123", "notes.txt"]
        for name in left_over + others:
            path = os.path.join(self.folder(), name)
            with open(path, "wb") as f:
                f.write(b"x" * 4096)
            os.utime(path, (old, old))
        # One being written right now by another process.
        fresh = os.path.join(self.folder(), ".settings.json.Fresh1")
        with open(fresh, "wb") as f:
            f.write(b"x")
        proc = self.start()
        self.toggle("Prevent Sleep")
        wait_for(lambda: os.path.exists(self.settings_path()), what="the saved file")
        names = set(os.listdir(self.folder()))
        self.assertEqual(names, set(others) | {"settings.json", ".settings.json.Fresh1"})
        self.quit(proc)

    def test_a_folder_deleted_while_running_is_made_again(self):
        self.write_settings(USER_ENTRIES)
        proc = self.start()
        shutil.rmtree(self.s.config)
        self.toggle("Prevent Sleep")
        changed = [(k, "0" if k == "prevent_sleep" else v) for k, v in USER_ENTRIES]
        wait_for(lambda: os.path.exists(self.settings_path()), what="the folder made again")
        self.assertEqual(self.file_bytes(), written_form(settings_document(changed)))
        # Deleted again: the exit save makes it again.
        os.unlink(self.settings_path())
        os.rmdir(self.folder())
        self.quit(proc)
        self.assertEqual(self.file_bytes(), written_form(settings_document(changed)))


if __name__ == "__main__":
    system_test.main()
