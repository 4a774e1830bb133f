#!/usr/bin/python3
"""System tests of the tray icon with a panel that comes late.

The panel is played by the test: the StatusNotifierWatcher of Debian's
status-notifier-watcher and a StatusNotifierItem host of the test's own on the
session's private bus, which reads the item's properties and its menu
(com.canonical.dbusmenu) and clicks them as a panel does; or trayer, an XEmbed
tray, started after the program.

Runs with Debian's /usr/bin/python3 (python3-dbus, python3-xlib).
Usage: system_tray_test.py --exe PATH [unittest arguments]
"""

import json
import os
import subprocess
import time
import unittest

import dbus

import system_test
from system_test import ProgramTest, Session, wait_for, wait_exit

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"
TRAY_STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland",
                         "tray_stub.py")

# The tray menu as a panel draws it: captions top to bottom, "-" for a
# separator, check marks as [x] and [ ], a submenu's items in braces.
MENU_LAYOUT = ("About | Open | - | Timer {Start/Continue | - | Reset Timer} | - | "
               "Hot Corner Active [x] | Prevent Sleep [ ] | Run on startup [ ] | - | "
               "Settings | Quit")


class LatePanelSession(Session):
    """A session whose tray comes only when the test starts one."""

    def start_trayer(self):
        if getattr(self, "xembed_wanted", False):
            super().start_trayer()

    def start_xembed_tray(self):
        self.xembed_wanted = True
        self.start_trayer()


class Panel:
    """A StatusNotifierItem host of the test's own and the watcher it
    registers with, on the session's bus."""

    def __init__(self, session):
        self.s = session
        self.bus = dbus.bus.BusConnection(session.bus_address)
        self.watcher_proc = None
        self.hosts = 0

    def close(self):
        self.bus.close()

    def start_watcher(self, serve_after=None):
        """Debian's watcher; or, with `serve_after`, the stub one that takes
        its name that many seconds before it serves its object."""
        if serve_after is None:
            self.watcher_proc = subprocess.Popen(
                ["status-notifier-watcher"], env=self.s.env(), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            # The stub runs as long as its input stays open.
            self.watcher_proc = subprocess.Popen(
                ["/usr/bin/python3", TRAY_STUB, "--serve-after", str(serve_after)],
                env=self.s.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, text=True)
        self.s.procs.append(self.watcher_proc)
        wait_for(lambda: self.bus.name_has_owner(WATCHER), what="the StatusNotifierWatcher")
        if serve_after is not None:
            line = self.watcher_proc.stdout.readline()
            if line != "ready\n":
                raise AssertionError("the stub watcher said %r, not that it serves" % line)

    def stop_watcher(self):
        self.watcher_proc.terminate()
        self.watcher_proc.wait(timeout=10)
        wait_for(lambda: not self.bus.name_has_owner(WATCHER), what="the watcher gone")

    def register_host(self):
        """Registers a host; returns the moment it was registered."""
        self.hosts += 1
        name = "org.kde.StatusNotifierHost-%d-%d" % (os.getpid(), self.hosts)
        self.bus.request_name(name)
        watcher = self.bus.get_object(WATCHER, WATCHER_PATH)
        watcher.RegisterStatusNotifierHost(name, dbus_interface=WATCHER)
        return time.monotonic()

    def watcher_property(self, name):
        watcher = self.bus.get_object(WATCHER, WATCHER_PATH)
        return watcher.Get(WATCHER, name, dbus_interface=PROPERTIES)

    def items(self):
        """The items the watcher knows, as (service, object path)."""
        try:
            entries = self.watcher_property("RegisteredStatusNotifierItems")
        except dbus.DBusException:
            return []
        found = []
        for entry in entries:
            service, _, path = str(entry).partition("/")
            found.append((service, "/" + path if path else "/StatusNotifierItem"))
        return found

    def item(self):
        items = self.items()
        return self.bus.get_object(*items[0]) if len(items) == 1 else None

    def item_property(self, name):
        return self.item().Get(ITEM, name, dbus_interface=PROPERTIES)

    def menu(self):
        item = self.item()
        path = item.Get(ITEM, "Menu", dbus_interface=PROPERTIES)
        return self.bus.get_object(item.bus_name, path)

    def layout(self):
        """The menu as (caption, id) pairs in MENU_LAYOUT's form: a text and
        a dict from caption to item id."""
        menu = self.menu()
        # A right click: the panel tells the menu it opens, then draws it.
        menu.AboutToShow(0, dbus_interface=MENU)
        _, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
        ids = {}

        def describe(children):
            parts = []
            for child in children:
                item_id, props, inner = child
                if props.get("visible", True) is False:
                    continue
                if props.get("type") == "separator":
                    parts.append("-")
                    continue
                caption = str(props.get("label", "")).replace("_", "")
                ids[caption] = int(item_id)
                if props.get("toggle-type") == "checkmark":
                    caption += " [x]" if int(props.get("toggle-state", 0)) == 1 else " [ ]"
                if props.get("children-display") == "submenu" or inner:
                    caption += " {" + describe(inner) + "}"
                parts.append(caption)
            return " | ".join(parts)

        return describe(root[2]), ids

    def click(self, caption):
        """Chooses a menu item as a panel does: the "clicked" event."""
        _, ids = self.layout()
        self.menu().Event(ids[caption], "clicked", dbus.Int32(0, variant_level=1),
                          dbus.UInt32(0), dbus_interface=MENU)

    def activate(self):
        """A left click on the item."""
        self.item().Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM)


class LatePanelTest(ProgramTest):
    def setUp(self):
        self.s = LatePanelSession()
        self.addCleanup(self.s.close)
        self.panel = Panel(self.s)
        self.addCleanup(self.panel.close)

    def start_without_tray(self):
        proc = self.s.start_program()
        # The windows exist, hidden, from the start on.
        wait_for(lambda: self.s.top_level("Zestwatch"), what="the program's main window")
        return proc

    def expect_no_item(self, seconds, why):
        # No event tells that an item will never come: a window of `seconds`
        # without one is its absence.
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(self.panel.items(), [], why)
            self.assertIsNone(self.s.tray_icon(), why)
            time.sleep(0.05)

    def expect_item_within_a_second(self, since, how):
        wait_for(self.panel.item, timeout=10, interval=0.02, what="the item registered " + how)
        self.assertLess(time.monotonic() - since, 1.0, "the item registered " + how)

    def check_item_as_a_panel_does(self, proc):
        """The item's tooltip, its menu, Activate and the menu's Quit."""
        tooltip = self.panel.item_property("ToolTip")
        self.assertEqual(str(tooltip[2]), "Zestwatch")
        self.assertTrue(self.panel.item_property("IconPixmap"), "the icon's pictures")
        self.assertEqual(self.panel.layout()[0], MENU_LAYOUT)
        for _ in range(2):
            self.panel.activate()
            wait_for(lambda: self.s.shown("Zestwatch"), what="the main window shown by Activate")
            self.panel.activate()
            wait_for(lambda: not self.s.shown("Zestwatch"), what="hidden by Activate")
        # A check item clicked in the menu changes its mark there.
        self.panel.click("Hot Corner Active")
        wait_for(lambda: "Hot Corner Active [ ]" in self.panel.layout()[0],
                 what="the check mark taken away")
        self.panel.click("Quit")
        self.assert_orderly_end(proc, "Quit from the panel's menu")
        with open(os.path.join(self.s.config, "zestwatch", "settings.json"),
                  encoding="utf-8") as f:
            saved = json.load(f)["TApplication"]["MainZestwatch"]
        self.assertEqual(saved["hot_corner_active"], "0")
        wait_for(lambda: self.panel.items() == [], what="the item gone with the program")

    def test_item_registers_with_a_host_that_comes_after_the_program(self):
        self.panel.start_watcher()
        proc = self.start_without_tray()
        self.expect_no_item(1.0, "an item without a host")
        since = self.panel.register_host()
        self.expect_item_within_a_second(since, "after a late host")
        self.assertIsNone(self.s.tray_icon(), "no XEmbed icon")
        self.check_item_as_a_panel_does(proc)

    def test_item_registers_when_the_watcher_and_its_host_come_after_the_program(self):
        proc = self.start_without_tray()
        self.expect_no_item(1.0, "an item without a watcher")
        self.panel.start_watcher()
        since = self.panel.register_host()
        self.expect_item_within_a_second(since, "after a late watcher and host")
        self.check_item_as_a_panel_does(proc)

    def restart_panel_and_expect_the_same_item(self, serve_after=None):
        self.panel.start_watcher()
        self.panel.register_host()
        proc = self.start_without_tray()
        wait_for(self.panel.item, what="the item of a program started after its panel")
        first = self.panel.items()
        # The panel restarts: a new watcher, a new host.
        self.panel.stop_watcher()
        self.panel.start_watcher(serve_after)
        since = self.panel.register_host()
        self.expect_item_within_a_second(since, "with the restarted panel")
        self.assertEqual(self.panel.items(), first, "the same item, not one made anew")
        self.check_item_as_a_panel_does(proc)

    def test_item_registers_at_once_and_again_with_a_restarted_panel(self):
        self.restart_panel_and_expect_the_same_item()

    def test_item_registers_again_with_a_watcher_that_serves_after_taking_its_name(self):
        # Qt registers the item as soon as the new watcher's name appears; this
        # watcher refuses that call, as its object is not there yet.
        self.restart_panel_and_expect_the_same_item(serve_after=1.0)

    def test_item_tooltip_tells_the_phase_and_the_minutes_left(self):
        folder = os.path.join(self.s.config, "zestwatch")
        os.makedirs(folder)
        with open(os.path.join(folder, "settings.json"), "w", encoding="utf-8") as f:
            json.dump({"TApplication": {"MainZestwatch": {"focus_time": "1"}}}, f)
        self.panel.start_watcher()
        self.panel.register_host()
        proc = self.start_without_tray()
        wait_for(self.panel.item, what="the item")

        def tooltip():
            _, _, title, text = self.panel.item_property("ToolTip")
            return str(title), str(text)

        self.assertEqual(tooltip(), ("Zestwatch", ""), "idle: the name alone")
        self.panel.click("Start/Continue")
        # The notice of the phase stays open: the tooltip goes on without it.
        wait_for(lambda: tooltip() == ("Zestwatch\nFocus Time: 1 minute left", ""),
                 what="the phase and its minute in the tooltip")
        wait_for(lambda: tooltip() == ("Zestwatch\nFocus Time: less than a minute left", ""),
                 what="the last minute in the tooltip")
        self.panel.click("Reset Timer")
        wait_for(lambda: tooltip() == ("Zestwatch", ""), what="the name alone after a reset")
        self.panel.click("Quit")
        self.assert_orderly_end(proc, "Quit from the panel's menu")

    def test_xembed_icon_embeds_in_a_tray_that_comes_after_the_program(self):
        proc = self.start_without_tray()
        self.expect_no_item(1.0, "an icon without a tray")
        self.s.start_xembed_tray()
        wait_for(self.s.tray_icon, what="the icon embedded in the late tray")
        self.s.click_tray()
        wait_for(lambda: self.s.shown("Zestwatch"), what="the main window")
        self.s.choose_from_tray_menu("Quit")
        self.assert_orderly_end(proc, "Quit from the XEmbed tray's menu")


class NoTrayTest(ProgramTest):
    """A desktop that shows no tray icons (GNOME without its AppIndicator
    extension): no StatusNotifierItem host, no XEmbed tray."""

    def setUp(self):
        self.s = LatePanelSession()
        self.addCleanup(self.s.close)

    start_without_tray = LatePanelTest.start_without_tray

    def right_click_window(self, window):
        self.s.xdotool("mousemove", "--window", str(window.id), "12", "12", "click", "3")
        wait_for(self.s.menu_shown, what="the tray menu on the timer window")

    def test_the_window_and_one_notice_come_after_five_seconds_and_carry_the_menu(self):
        self.s.extra_env["XDG_CURRENT_DESKTOP"] = "ubuntu:GNOME"
        began = time.monotonic()
        proc = self.start_without_tray()
        box = wait_for(lambda: self.s.shown("Tray Icon") and self.s.top_level("Tray Icon"),
                       what="the notice")
        self.assertGreaterEqual(time.monotonic() - began, 5.0, "five seconds of waiting first")
        main = wait_for(lambda: self.s.shown("Zestwatch") and self.s.top_level("Zestwatch"),
                        what="the timer window")
        self.s.answer_box(box)
        wait_for(lambda: not self.s.shown("Tray Icon"), what="the notice closed")
        # The window's right-click opens the tray's menu: "Settings" works.
        self.right_click_window(main)
        self.s.xdotool("key", "--delay", "30", *(["Down"] * system_test.MENU_DOWNS["Settings"]),
                       "Return")
        settings = wait_for(lambda: self.s.shown("Settings") and self.s.top_level("Settings"),
                            what="the settings window from that menu")
        self.s.close_window(settings)
        wait_for(lambda: not self.s.shown("Settings"), what="the settings window closed")
        # A tray that comes later gets the icon; nothing else changes.
        self.s.start_xembed_tray()
        wait_for(self.s.tray_icon, what="the icon embedded in the late tray")
        self.assertTrue(self.s.shown("Zestwatch"), "the window stays")
        self.assertFalse(self.s.shown("Tray Icon"), "no second notice")
        # With a tray, the window's menu is still there; Quit from it ends.
        self.right_click_window(main)
        self.s.xdotool("key", "--delay", "30", *(["Down"] * system_test.MENU_DOWNS["Quit"]),
                       "Return")
        self.assertEqual(wait_exit(proc), 0)
        err = proc.stderr.read().decode()
        self.assertEqual(err.count("This desktop shows no tray icons"), 1, err)
        for part in ("right-click on the window opens the same menu as the tray icon",
                     "gnome-shell-extension-appindicator",
                     "gnome-extensions enable ubuntu-appindicators@ubuntu.com"):
            self.assertIn(part, err)


if __name__ == "__main__":
    system_test.main()
