#!/usr/bin/python3
"""System tests of the settings file under faults and odd inputs: a fresh
account, bad entries, the X server's death, signals with a failing save, odd
files at the settings path, left-over temporary files and a deleted folder.

Each test runs the built program in its own Session (Xvfb, trayer, a private
session bus, temporary XDG folders) from system_test.py.
Usage: system_settings_test.py --exe PATH [unittest arguments]
"""

import os
import shutil
import signal
import socket
import stat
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
    """A session whose X server a test may kill."""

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
        bad = {"hot_corner_size": "0x10", "short_break": "1e3", "run_on_startup": "yes"}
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
                     'entry exists) is used instead.'):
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

    def test_changes_survive_the_death_of_the_x_server(self):
        proc = self.start()
        self.toggle("Prevent Sleep")
        # An edit in the settings window, not yet settled when the server dies.
        self.s.choose_from_tray_menu("Settings")
        wait_for(lambda: self.s.shown("Settings"), what="the settings window")
        window = self.s.top_level("Settings")
        self.s.xdotool("windowfocus", "--sync", str(window.id))
        self.s.xdotool("key", "--delay", "30", "ctrl+a", "4", "2")
        # Time for the keys to reach the program, well inside the second the
        # edit takes to settle: the exit must save it.
        time.sleep(0.4)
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
