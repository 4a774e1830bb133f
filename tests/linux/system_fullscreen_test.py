#!/usr/bin/python3
"""System tests of the hot corner over a full-screen window on a virtual X
display with a window manager: no chord with "corner_in_fullscreen" off, the
chord as before with it on, and again once the window leaves full screen.

Runs in the session of system_test.py.
Usage: system_fullscreen_test.py --exe PATH [unittest arguments]
"""

import threading

from Xlib import X, Xatom, display, error, protocol

import system_test
from system_test import DesktopTest, KeyListener, prepare_settings, wait_for


class FocusWitness:
    """A plain top-level window of a client of its own, which the window
    manager makes full-screen and focuses. It records the focus events that a
    keyboard grab brings: the program grabs the keyboard for a moment right
    before a chord, to see that nobody else holds it, and this window, having
    the focus, sees that as a focus out and in marked as a grab."""

    def __init__(self, session):
        self.s = session
        self.dpy = display.Display(session.display_name)
        screen = self.dpy.screen()
        self.window = screen.root.create_window(
            100, 100, 400, 300, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
            background_pixel=screen.white_pixel, event_mask=X.FocusChangeMask)
        self.window.set_wm_name("Full-screen witness")
        self.window.map()
        self.dpy.flush()
        self.lock = threading.Lock()
        self.ungrabs = 0
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()
        window = session.dpy.create_resource_object("window", self.window.id)
        wait_for(lambda: session.viewable(window), what="the window mapped")

    def read(self):
        while True:
            try:
                event = self.dpy.next_event()
            except error.ConnectionClosedError:
                return  # the session's end
            if event.type == X.FocusIn and event.mode == X.NotifyUngrab:
                with self.lock:
                    self.ungrabs += 1

    def ungrab_count(self):
        with self.lock:
            return self.ungrabs

    def set_fullscreen(self, on):
        """Asks the window manager, as a program's own requests do, to make the
        window full-screen (or not) and active, and waits until it is done."""
        dpy = self.s.dpy
        root = dpy.screen().root
        state = dpy.intern_atom("_NET_WM_STATE")
        fullscreen = dpy.intern_atom("_NET_WM_STATE_FULLSCREEN")
        active = dpy.intern_atom("_NET_ACTIVE_WINDOW")
        for kind, data in ((state, [1 if on else 0, fullscreen, 0, 1, 0]),
                           (active, [2, X.CurrentTime, 0, 0, 0])):
            event = protocol.event.ClientMessage(window=self.window, client_type=kind,
                                                 data=(32, data))
            root.send_event(event,
                            event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        dpy.flush()
        window = dpy.create_resource_object("window", self.window.id)
        wait_for(lambda: ("_NET_WM_STATE_FULLSCREEN" in self.s.atom_names(window, "_NET_WM_STATE"))
                 == on, what="the window's full-screen state")

        def is_active():
            value = root.get_full_property(active, Xatom.WINDOW)
            return bool(value) and value.value[0] == self.window.id
        wait_for(is_active, what="the window active")


class FullscreenTest(DesktopTest):
    window_manager = True

    def visit_seen_by_the_witness(self, witness):
        """Enters the corner afresh and waits until the program has had its
        look at the keyboard right before the chord."""
        self.leave_corner()
        grabs = witness.ungrab_count()
        self.s.fake_motion(10, 10)
        wait_for(lambda: witness.ungrab_count() > grabs,
                 what="the program's look at the keyboard before the chord")

    def test_no_chord_over_a_full_screen_window_with_the_choice_off(self):
        prepare_settings(self.s, {"corner_in_fullscreen": "0"})
        listener = KeyListener(self.s)
        self.start()
        witness = FocusWitness(self.s)
        witness.set_fullscreen(True)
        listener.take()
        self.visit_seen_by_the_witness(witness)
        # The chord would have begun a few milliseconds after that look; a
        # second of a person's moves later, out of the corner, none came.
        self.leave_corner()
        self.assertEqual(listener.events, [], "a chord over the full-screen window")
        # Out of full screen, the next visit sends it.
        witness.set_fullscreen(False)
        self.enter_corner_and_expect(listener, "Super_L")

    def test_the_chord_over_a_full_screen_window_with_the_choice_on(self):
        listener = KeyListener(self.s)
        for entries in ({}, {"corner_in_fullscreen": "-1"}):
            with self.subTest(entries=entries):
                prepare_settings(self.s, entries)
                proc = self.start()
                try:
                    witness = FocusWitness(self.s)
                    witness.set_fullscreen(True)
                    self.enter_corner_and_expect(listener, "Super_L")
                finally:
                    proc.kill()
                    proc.wait()
                    wait_for(lambda: self.s.tray_icon() is None, what="the icon gone")


if __name__ == "__main__":
    system_test.main()
