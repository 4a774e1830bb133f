#!/usr/bin/python3
"""Cost of the Wayland hot corner on a headless sway, as the system tests run
the program (tests/linux/wayland/system_wayland_test.py: its own sway, user,
session bus and XDG folders; the hot corner on, 20 px, 200 ms).

Prints the median over the runs of:

  ms/10k mot.   utime+stime (/proc/PID/stat, all threads) spent on pointer
                motions over the corner surface, per 10,000 motions; 50,000
                are made by a virtual pointer, alternating between (5, 5) and
                (6, 5), so that each is a real move the compositor reports to
                the program. The first starts a visit and its chord; the rest
                are small moves inside the corner, the common case while the
                pointer rests there. bench/footprint.py gives the X11 figure
                (motions in mid-screen, which the X11 hook sees too).
  wl wake/min   context switches (voluntary + nonvoluntary) of the Wayland
                adapter's thread ("zest-wayland") over --window seconds with
                the pointer in mid-screen, scaled to one minute.
  all wake/min  the same for every thread of the program.
  mend ms       how long the program took, by its own report on standard
                error, from noticing that the compositor dropped its
                connection to a new connection with the corner surface, the
                chord's keyboard and the idle inhibitor made again. The drop
                is made as sway makes it: the program stopped (SIGSTOP) while
                40,000 motions over its corner fill its socket.
  told ms       from the program's SIGCONT to that report on standard
                error: the reading of what the socket held before the drop,
                the noticing, the mending.
  corner ms     from the program's SIGCONT to the first chord of a visit
                after the drop, with no dwell (a 0 ms delay): visits of
                150 ms (enter, stay, leave) are made until one fires, so the
                figure is the time to a working corner rounded up to the
                visit that found it, and includes sway's start of the command
                its key binding runs.

Needs the Release build (build/bin/zestwatch, build/bin/virtual_pointer), sway,
and Debian's /usr/bin/python3. Runs as root (the session runs as zestwayland)
or as a user.

Usage: bench/wayland_corner.py [--runs N] [--window SECONDS] [--build DIR]
                               [--only-mend]
"""

import argparse
import os
import re
import signal
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "linux", "wayland"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import system_wayland_test as wl  # noqa: E402
from footprint import HZ, context_switches, cpu_ticks, settle_cpu  # noqa: E402


def thread_ids(pid, name):
    ids = []
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                if f.read().strip() == name:
                    ids.append(tid)
        except FileNotFoundError:
            pass
    return ids


def start_until_the_corner_answers(s):
    """Starts the program and waits until its corner answers: the program has
    started and its surface is placed. The pointer is left outside."""
    proc = s.start_program()
    deadline = time.monotonic() + 20
    while not s.recorded():
        if time.monotonic() > deadline:
            raise RuntimeError("the corner never answered")
        s.move(640, 360)
        s.move(5, 5)
        time.sleep(0.5)
    s.move(640, 360)
    return proc


def measure(window):
    s = wl.SwaySession(with_tray=False)
    try:
        s.write_settings(hot_corner_size="20", hot_corner_delay="200")
        proc = start_until_the_corner_answers(s)
        pid = proc.pid
        result = {}

        settle_cpu(pid)
        before = cpu_ticks(pid)
        count = 50000
        s.command("wiggle %d 5 5" % count)
        settle_cpu(pid)
        result["ms_10k"] = (cpu_ticks(pid) - before) * 1e3 / HZ * 10000 / count

        s.move(640, 360)
        settle_cpu(pid)
        wayland = thread_ids(pid, "zest-wayland")
        if len(wayland) != 1:
            raise RuntimeError("no zest-wayland thread")
        first = context_switches(pid)
        time.sleep(window)
        last = context_switches(pid)
        result["wl_wake"] = (last[wayland[0]] - first[wayland[0]]) * 60.0 / window
        result["all_wake"] = sum(n - first.get(t, 0) for t, n in last.items()) * 60.0 / window
        return result
    finally:
        s.close()


def measure_mend():
    s = wl.SwaySession(with_tray=False)
    try:
        s.write_settings(hot_corner_size="20", hot_corner_delay="0", prevent_sleep="-1")
        proc = start_until_the_corner_answers(s)
        err = wl.Lines(proc.stderr)
        s.move(2, 2)
        proc.send_signal(signal.SIGSTOP)
        s.command("wiggle 40000 2 2")
        chords = len(s.recorded())
        proc.send_signal(signal.SIGCONT)
        resumed = time.monotonic()
        reported = re.search(r"after (\d+) ms", err.readline(timeout=5))
        told = (time.monotonic() - resumed) * 1e3
        if not reported:
            raise RuntimeError("the program did not report the drop")
        while len(s.recorded()) == chords:
            if time.monotonic() > resumed + 20:
                raise RuntimeError("the corner never answered after the drop")
            s.move(640, 360)
            s.move(5, 5)
            visit = time.monotonic()
            while time.monotonic() < visit + 0.15 and len(s.recorded()) == chords:
                time.sleep(0.002)
        corner = (time.monotonic() - resumed) * 1e3
        return {"mend": float(reported.group(1)), "told": told, "corner": corner}
    finally:
        s.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--window", type=float, default=60)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--only-mend", action="store_true",
                        help="measure only the mending of a dropped connection")
    args = parser.parse_args()
    wl.EXE = os.path.join(args.build, "bin", "zestwatch")
    wl.POINTER = os.path.join(args.build, "bin", "virtual_pointer")
    runs = [{} if args.only_mend else measure(args.window) for _ in range(args.runs)]
    for run in runs:
        run.update(measure_mend())
    keys = [] if args.only_mend else [("ms_10k", "ms/10k mot."), ("wl_wake", "wl wake/min"),
                                      ("all_wake", "all wake/min")]
    for key, title in keys + [("mend", "mend ms"), ("told", "told ms"),
                                 ("corner", "corner ms")]:
        values = [r[key] for r in runs]
        print("%-13s median %.1f  (runs: %s)" % (title, statistics.median(values),
                                               ", ".join("%.1f" % v for v in values)))


if __name__ == "__main__":
    main()
