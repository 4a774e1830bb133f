#!/usr/bin/python3
"""Footprint of the built program at rest, as a user runs it, beside a minimal
Qt 6 tray program under the same conditions.

Each run gets a fresh Xvfb (1280x800x24), a trayer tray host, a private D-Bus
session bus and temporary XDG folders; the program is started as a user
starts it. Prints the median over the runs of:

  icon ms      start (fork) to the tray icon embedded and mapped in trayer.
               Measured from X events: the script selects SubstructureNotify
               on every window of trayer's panel (and on each window created in
               it) and takes the first MapNotify/ReparentNotify after which the
               program's window (WM_CLASS) is viewable inside the panel; a tree
               walk every 20 ms backs the events up.
  RSS MB       VmRSS from /proc/PID/status 10 s after the icon is embedded.
  wake/min     voluntary context switches (a thread that went to sleep and was
               woken; preemptions by the machine's other load are left out)
               summed over all threads in /proc/PID/task/*/status, over a
               window of --window
               seconds (default 60) with the pointer still in mid-screen,
               scaled to one minute; sampled per thread every 0.5 s, so a
               thread that ends within the window keeps its count. For
               Zestwatch the hot corner is on.
  ms/10k mot.  utime+stime (/proc/PID/stat, all threads) spent on pointer
               motions injected with XTest in mid-screen (away from the hot
               corner), per 10,000 motions; 50,000 are injected so that the
               10 ms clock ticks of utime/stime resolve it. 1 ms per 10,000
               motions is 0.1 us per motion.
  focus w/min  the same wake-ups while a focus phase runs (started with a
               click on the main window's button, its notice answered with
               Return, the main window hidden again with the tray icon).
  shown w/min  the same with the main window shown again (its countdown
               drawn every second), the pointer moved off it.

--env NAME=VALUE (repeatable) runs Zestwatch with that variable set, to
weigh a setting of the toolkit (QT_XCB_NO_MITSHM=1, for instance).

Needs the Release build (build/bin/zestwatch and build/bin/minimal_tray) and
Debian's /usr/bin/python3 with python3-xlib.

Usage: bench/footprint.py [--runs N] [--window SECONDS] [--build DIR] [--env NAME=VALUE]
"""

import argparse
import json
import os
import select
import statistics
import subprocess
import sys
import time

from Xlib import X
from Xlib.ext import xtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "linux"))
from system_test import Session, wait_for  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")


def context_switches(pid):
    """Voluntary context switches of each thread, by thread id."""
    counts = {}
    task = "/proc/%d/task" % pid
    for tid in os.listdir(task):
        try:
            with open(os.path.join(task, tid, "status")) as f:
                counts[tid] = sum(int(line.split()[1]) for line in f
                                  if line.startswith("voluntary_ctxt_switches"))
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return counts


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def settle_cpu(pid):
    """Waits until the program has used no CPU for 300 ms."""
    last = cpu_ticks(pid)
    quiet_since = time.monotonic()
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now = cpu_ticks(pid)
        if now != last:
            last, quiet_since = now, time.monotonic()
        elif time.monotonic() - quiet_since > 0.3:
            return


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


class FootprintSession(Session):
    """The system tests' session (Xvfb, trayer, private bus, temporary XDG
    folders) with the probes of this script."""

    def __init__(self):
        super().__init__()
        # Let trayer take the tray selection before anything docks.
        atom = self.dpy.intern_atom("_NET_SYSTEM_TRAY_S0")
        wait_for(lambda: self.dpy.get_selection_owner(atom) != X.NONE, what="the tray selection")
        self.proc = None

    @property
    def panels(self):
        """trayer's top-level windows (its leader and the panel that holds
        the icons' sockets), looked up each time: on a loaded machine the
        panel may come after the tray selection is taken."""
        return [w for w in self.windows() if "trayer" in self.wm_class(w)]

    def icon_in_panel(self, cls):
        pending = [(w, 0) for w in self.panels]
        while pending:
            w, depth = pending.pop()
            if cls in self.wm_class(w) and self.viewable(w):
                return w
            if depth < 5:
                pending.extend((c, depth + 1) for c in self.windows(w))
        return None

    def watch_panel(self):
        pending = list(self.panels)
        while pending:
            w = pending.pop()
            try:
                w.change_attributes(event_mask=X.SubstructureNotifyMask)
            except Exception:
                continue
            pending.extend(self.windows(w))
        self.dpy.sync()

    def start_and_time_icon(self, argv, cls):
        """Starts the program; returns ms from fork to its icon embedded."""
        self.watch_panel()
        start = time.monotonic()
        self.proc = subprocess.Popen(argv, env=self.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.proc)
        deadline = start + 20
        last_walk = 0.0
        fd = self.dpy.fileno()
        while time.monotonic() < deadline:
            check = False
            while self.dpy.pending_events():
                event = self.dpy.next_event()
                if event.type == X.CreateNotify:
                    try:
                        event.window.change_attributes(event_mask=X.SubstructureNotifyMask)
                    except Exception:
                        pass
                if event.type in (X.MapNotify, X.ReparentNotify):
                    check = True
            now = time.monotonic()
            if check or now - last_walk > 0.02:
                seen = time.monotonic()
                last_walk = now
                if self.icon_in_panel(cls):
                    return (seen - start) * 1000.0
            select.select([fd], [], [], 0.02)
        raise RuntimeError("no tray icon from " + argv[0])

    def wakeups_per_minute(self, pid, seconds):
        """Sampled every 0.5 s per thread, so that a thread that ends or
        starts within the window is counted up to its last sample."""
        first = context_switches(pid)
        last = dict(first)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(min(0.5, max(0.0, end - time.monotonic())))
            last.update(context_switches(pid))
        return sum(n - first.get(tid, 0) for tid, n in last.items()) * 60.0 / seconds

    def motion_cost_ms(self, pid, count=50000):
        settle_cpu(pid)
        before = cpu_ticks(pid)
        for i in range(count):
            # Mid-screen, far from the hot corner, every motion a real move.
            xtest.fake_input(self.dpy, X.MotionNotify, x=400 + (i % 400), y=300 + (i % 7))
            if i % 500 == 499:
                self.dpy.sync()
        self.dpy.sync()
        settle_cpu(pid)
        return (cpu_ticks(pid) - before) * 1e3 / HZ * 10000 / count


def write_settings(config):
    folder = os.path.join(config, "zestwatch")
    os.makedirs(folder)
    values = {"winkey": "VK_LWIN", "hot_corner_active": "True", "prevent_sleep": "False",
              "run_on_startup": "False", "focus_time": "25", "short_break": "5",
              "long_break": "15", "hot_corner_size": "20", "hot_corner_delay": "200"}
    with open(os.path.join(folder, "settings.json"), "w") as f:
        json.dump({"TApplication": {"MainZestwatch": values}}, f)


def measure(exe, cls, window, focus, extra_env):
    s = FootprintSession()
    try:
        s.extra_env.update(extra_env)
        if focus:
            write_settings(s.config)
        result = {}
        result["icon_ms"] = s.start_and_time_icon([exe], cls)
        pid = s.proc.pid
        s.xdotool("mousemove", "640", "400")
        time.sleep(10)
        result["rss_mb"] = rss_kb(pid) / 1024.0
        result["wake_min"] = s.wakeups_per_minute(pid, window)
        result["ms_10k_motions"] = s.motion_cost_ms(pid)
        if focus:
            icon = wait_for(lambda: s.icon_in_panel(cls), what="the tray icon")
            s.xdotool("mousemove", "--window", str(icon.id), "8", "8", "click", "1")
            # The main window is centred on the screen and its button fills it.
            main = wait_for(lambda: titled_window(s, "Zestwatch"), what="the main window")
            s.xdotool("mousemove", "640", "400", "click", "1")
            # The phase's notice is a message box (the main window takes the
            # phase's name as its title too); a user answers it.
            box = wait_for(lambda: titled_window(s, "Focus Time", besides=main),
                           what="the focus notice")
            s.xdotool("windowfocus", "--sync", str(box.id), "key", "Return")
            wait_for(lambda: not s.viewable(box), what="the notice answered")
            time.sleep(0.7)  # beyond the double-click interval
            s.xdotool("mousemove", "--window", str(icon.id), "8", "8", "click", "1")
            wait_for(lambda: not s.viewable(main), what="the main window hidden")
            s.xdotool("mousemove", "640", "400")
            time.sleep(2)
            result["focus_wake_min"] = s.wakeups_per_minute(pid, window)
            s.xdotool("mousemove", "--window", str(icon.id), "8", "8", "click", "1")
            wait_for(lambda: s.viewable(main), what="the main window shown again")
            s.xdotool("mousemove", "5", "790")
            time.sleep(2)
            result["shown_wake_min"] = s.wakeups_per_minute(pid, window)
        if s.proc.poll() is not None:
            raise RuntimeError(exe + " ended during the measurement")
        return result
    finally:
        s.close()


def titled_window(s, title, besides=None):
    """The program's top-level window with this title, when it is shown."""
    for w in s.windows():
        try:
            if besides is not None and w.id == besides.id:
                continue
            if "zestwatch" in s.wm_class(w) and s.viewable(w) and w.get_wm_name() == title:
                return w
        except Exception:
            pass
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--build", default=os.path.join(root, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--window", type=float, default=60.0,
                        help="seconds over which wake-ups are counted (scaled to a minute)")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="a variable set for Zestwatch (not for the minimal program)")
    args = parser.parse_args()
    extra_env = dict(item.split("=", 1) for item in args.env)
    programs = [("zestwatch", os.path.join(args.build, "bin", "zestwatch"), "zestwatch", True),
                ("minimal Qt tray", os.path.join(args.build, "bin", "minimal_tray"),
                 "minimal_tray", False)]
    for _, exe, _, _ in programs:
        if not os.access(exe, os.X_OK):
            sys.exit("footprint: %s is not built (cmake --build %s --target zestwatch "
                     "minimal_tray)" % (exe, args.build))
    keys = [("icon_ms", "icon ms", "%.0f"), ("rss_mb", "RSS MB", "%.1f"),
            ("wake_min", "wake/min", "%.1f"), ("ms_10k_motions", "ms/10k mot.", "%.0f"),
            ("focus_wake_min", "focus w/min", "%.1f"), ("shown_wake_min", "shown w/min", "%.1f")]
    print("%d runs, wake-ups counted over %g s; medians" % (args.runs, args.window))
    print("%-16s" % "" + "".join("%13s" % title for _, title, _ in keys))
    for name, exe, cls, focus in programs:
        runs = []
        for i in range(args.runs):
            runs.append(measure(exe, cls, args.window, focus, extra_env if focus else {}))
            print("  %s run %d: %s" % (name, i + 1,
                                       ", ".join("%s %.2f" % kv for kv in runs[-1].items())),
                  file=sys.stderr, flush=True)
        row = "%-16s" % name
        for key, _, fmt in keys:
            values = [r[key] for r in runs if key in r]
            row += "%13s" % (fmt % statistics.median(values) if values else "-")
        print(row, flush=True)


if __name__ == "__main__":
    main()
