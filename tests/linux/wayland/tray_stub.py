#!/usr/bin/python3
"""A stand-in tray host: the StatusNotifierWatcher of the session bus, with a
host registered, so that programs show their tray icon through it; and the
clicks a tray host makes on an icon's menu (com.canonical.dbusmenu).

Writes one tab-separated line per event to standard output:
  ready
  item     <bus name> <object path>     (an icon registered)
  clicked  <label>
  missing  <label>                      (no such item in the icon's menu)
Reads commands from standard input, one a line:
  click <label>                         (on the menu of the last icon)
"""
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

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = "/StatusNotifierItem"
        if service.startswith("/"):
            service, path = sender, service
        self.items.append((service, path))
        self.StatusNotifierItemRegistered(service)
        log("item", service, path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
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
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus)  # noqa: F841 (held for the run)
    loop = GLib.MainLoop()

    def read_commands():
        for line in sys.stdin:
            words = line.strip().split(" ", 1)
            if words[0] == "click" and len(words) == 2:
                GLib.idle_add(lambda label=words[1]: click(bus, watcher, label) and False)
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_commands, daemon=True).start()
    log("ready")
    loop.run()


if __name__ == "__main__":
    main()
