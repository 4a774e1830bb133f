#!/usr/bin/python3
"""Reads a Desktop Entry with GLib and launches it as a desktop session
would. Prints the Exec and Path values as GLib reads them; exits 0 when the
launch was started, 2 when GLib refuses the file (TryExec failing included),
3 when the launch fails."""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio  # noqa: E402


def main():
    try:
        app = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
    except TypeError:  # the constructor returned NULL
        app = None
    if app is None:
        print("unreadable", flush=True)
        return 2
    print("exec\t" + repr(app.get_string("Exec")), flush=True)
    print("path\t" + repr(app.get_string("Path")), flush=True)
    try:
        app.launch([], None)
    except Exception as error:  # GLib reports a failed spawn as an exception
        print("failed\t" + str(error), flush=True)
        return 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
