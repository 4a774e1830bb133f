#!/usr/bin/python3
"""A stand-in tray host: the StatusNotifierWatcher of the session bus, with a
host registered, so that programs show their tray icon through it; and the
clicks a tray host makes on an icon's menu (com.canonical.dbusmenu).

Keeps one entry an icon, dropped when its bus name goes, as watchers do.
With --serve-after SECONDS it takes the watcher's name that long before it
serves its object, as a panel's watcher may while it starts: calls in that
while fail as made to an unknown object.

Writes one tab-separated line per event to standard output:
  ready                                 (the watcher serves)
  item     <bus name> <object path>     (an icon registered)
  clicked  <label>
  missing  <label>                      (no such item in the icon's menu)
Reads commands from standard input, one a line:
  click <label>                         (on the menu of the last icon)
"""
import argparse
import sys
import threading

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>"""


def log(*fields):
    print("\t".join(str(f) for f in fields), flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged", dbus.BUS_DAEMON_IFACE,
                                dbus.BUS_DAEMON_NAME, dbus.BUS_DAEMON_PATH)

    def owner_changed(self, name, old, new):
        if not new:
            self.items = [item for item in self.items if item[0] != name]

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = "/StatusNotifierItem"
        if service.startswith("/"):
            service, path = sender, service
        if (str(service), str(path)) in self.items:
            return
        self.items.append((str(service), str(path)))
        self.StatusNotifierItemRegistered(service)
        log("item", service, path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        self.StatusNotifierHostRegistered()

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER)
    def StatusNotifierHostRegistered(self):
        pass

    def properties(self):
        return {"RegisteredStatusNotifierItems": dbus.Array([i[0] for i in self.items],
                                                            signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0)}

    # Qt reads the properties through an interface proxy made from the
    # introspection data: they must be listed there.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()


def find_item(layout, label):
    item_id, props, children = layout
    if str(props.get("label", "")).replace("&", "") == label:
        return int(item_id)
    for child in children:
        found = find_item(child, label)
        if found is not None:
            return found
    return None


def click(bus, watcher, label):
    service, path = watcher.items[-1]
    item = bus.get_object(service, path)
    menu_path = item.Get("org.kde.StatusNotifierItem", "Menu",
                         dbus_interface=dbus.PROPERTIES_IFACE)
    menu = dbus.Interface(bus.get_object(service, menu_path), "com.canonical.dbusmenu")
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    item_id = find_item(layout, label)
    if item_id is None:
        log("missing", label)
        return
    menu.Event(item_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
    log("clicked", label)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve-after", type=float, default=0.0)
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    # The object before the name, unless it is to come late.
    watchers = [] if args.serve_after else [Watcher(bus)]
    name = dbus.service.BusName(WATCHER, bus)  # noqa: F841 (held for the run)
    loop = GLib.MainLoop()

    def serve():
        if not watchers:
            watchers.append(Watcher(bus))
        log("ready")
        threading.Thread(target=read_commands, daemon=True).start()
        return False

    def read_commands():
        for line in sys.stdin:
            words = line.strip().split(" ", 1)
            if words[0] == "click" and len(words) == 2:
                GLib.idle_add(lambda label=words[1]: click(bus, watchers[0], label) and False)
        GLib.idle_add(loop.quit)

    if args.serve_after:
        # The loop answers the calls that come before the object is there.
        GLib.timeout_add(int(args.serve_after * 1000), serve)
    else:
        serve()
    loop.run()


if __name__ == "__main__":
    main()
