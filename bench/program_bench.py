#!/usr/bin/python3
"""Whole-program figures for Kavlin on this machine, from one run.

Usage: PYTHONPATH=tests /usr/bin/python3 -B bench/program_bench.py [BINARY]
       [--minutes D] [--runs N] [--locale L] [--sample S] [--cpu-window W]

- start-up: process start to its window mapped (the X server's MapNotify),
  median of N runs, timed by bench/startup_time.py's startup_times();
- resident memory (VmRSS, VmHWM from /proc/PID/status) after start-up,
  every S seconds while the animation runs for D minutes, and after it is
  stopped;
- CPU share (utime + stime from /proc/PID/stat) over W-second windows:
  at rest before the first start, while animating, and paused afterwards;
  the X server's share beside it, since it does the drawing the program
  asks for.

The program is driven through its window, on a private Xvfb, like a person:
a click on "Рисовать" starts the animation and a second click stops it.
CPU share is of one core: 100 % is one core busy all the time.
"""

import argparse
import os
import statistics
import sys
import time

from kavlintest import kavlin, pictures
from kavlintest.display import Display
from kavlintest.kavlin import LAMP, LEFT_GRAPH, START_STOP
from kavlintest.window import park_pointer
from startup_time import startup_times

TICK = os.sysconf("SC_CLK_TCK")


def status_value(pid, field):
    """A number from /proc/PID/status (kB for the Vm fields)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def cpu_seconds(pid):
    """utime + stime of the whole process (all threads), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def cpu_share(pids, seconds):
    """Per pid, the share of one core used over the next `seconds`, in %."""
    before = {p: cpu_seconds(p) for p in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - t0
    return {p: 100 * (cpu_seconds(p) - before[p]) / wall for p in pids}


def graph_moves(win, seconds=3.0):
    """Whether the left graph's picture changes within `seconds`."""
    def graph():
        return pictures.crop(pictures.screenshot(win), LEFT_GRAPH)
    first = graph()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(0.1)
        if graph() != first:
            return True
    return False


def mib(kib):
    return f"{kib / 1024:8.1f} MiB"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("binary", nargs="?",
                    default=os.path.join(here, "..", "build", "src", "kavlin"))
    ap.add_argument("--minutes", type=float, default=10,
                    help="how long the animation runs (default 10)")
    ap.add_argument("--runs", type=int, default=10, help="start-up runs (default 10)")
    ap.add_argument("--locale", default="ru_RU.UTF-8")
    ap.add_argument("--sample", type=float, default=30,
                    help="seconds between memory samples (default 30)")
    ap.add_argument("--cpu-window", type=float, default=20,
                    help="seconds per CPU measurement (default 20)")
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit(f"no program at {args.binary}: build it first")

    with Display() as display:
        server = display.server_pid
        print(f"program: {os.path.realpath(args.binary)}\nlocale: {args.locale}, "
              f"{os.cpu_count()} CPUs, display {display.name}\n", flush=True)
        times = startup_times(args.binary, args.locale, args.runs, display)

        proc = kavlin.launch(display, args.binary, args.locale)
        pid = proc.pid
        win = kavlin.main_window(display, proc, timeout=60)
        park_pointer(display)
        pictures.wait_stable(win, ignore=[LAMP])
        time.sleep(2)                          # let start-up work die down
        rss_start = status_value(pid, "VmRSS")
        print(f"  after start-up: VmRSS {mib(rss_start)}", flush=True)

        print(f"  at rest, {args.cpu_window:g} s ...", flush=True)
        idle = cpu_share([pid, server], args.cpu_window)

        win.click(*START_STOP)
        park_pointer(display)
        t_start = time.monotonic()
        if not graph_moves(win):
            sys.exit("the animation did not start: the left graph stands still")
        cpu_anim0 = {p: cpu_seconds(p) for p in (pid, server)}
        print(f"  animating for {args.minutes:g} min ...", flush=True)
        samples = [(0.0, status_value(pid, "VmRSS"))]
        anim_window = None
        end = t_start + args.minutes * 60
        while time.monotonic() < end:
            if anim_window is None:
                # The CPU window while animating is the first one; the memory
                # samples go on after it.
                anim_window = cpu_share([pid, server], min(args.cpu_window,
                                                           args.minutes * 60))
            next_at = t_start + len(samples) * args.sample
            time.sleep(max(0.0, min(next_at, end) - time.monotonic()))
            if proc.poll() is not None:
                sys.exit(f"the program ended while animating (code {proc.returncode})")
            samples.append((time.monotonic() - t_start, status_value(pid, "VmRSS")))
            print(f"    {samples[-1][0]:6.0f} s: VmRSS {mib(samples[-1][1])}", flush=True)
        wall = time.monotonic() - t_start
        anim_whole = {p: 100 * (cpu_seconds(p) - cpu_anim0[p]) / wall
                      for p in (pid, server)}

        win.click(*START_STOP)
        park_pointer(display)
        time.sleep(2)
        print(f"  paused, {args.cpu_window:g} s ...", flush=True)
        paused = cpu_share([pid, server], args.cpu_window)
        rss_paused = status_value(pid, "VmRSS")
        hwm = status_value(pid, "VmHWM")
        threads = status_value(pid, "Threads")

        win.close()
        code = proc.wait_exit(30)

    first, last = samples[0][1], samples[-1][1]
    later = [kib for t, kib in samples if t >= min(60, samples[-1][0])]
    print()
    print("Kavlin, whole program")
    print(f"{'measure':<52}{'value':>16}")
    print("-" * 68)
    print(f"{'start to window mapped, median of %d' % len(times):<52}"
          f"{statistics.median(times):13.1f} ms")
    print(f"{'  min / max':<52}{'%.1f / %.1f' % (min(times), max(times)):>13} ms")
    print(f"{'VmRSS after start-up':<52}{mib(rss_start):>16}")
    print(f"{'VmRSS just after clicking Рисовать':<52}{mib(first):>16}")
    for t, kib in samples[1:]:
        print(f"{'VmRSS after %.0f s of animation' % t:<52}{mib(kib):>16}")
    print(f"{'VmRSS growth over the animation':<52}{(last - first) / 1024:+12.1f} MiB")
    if len(later) >= 2:
        print(f"{'VmRSS growth from 60 s to the end':<52}"
              f"{(later[-1] - later[0]) / 1024:+12.1f} MiB")
    print(f"{'VmRSS paused after the animation':<52}{mib(rss_paused):>16}")
    print(f"{'VmHWM (peak resident)':<52}{mib(hwm):>16}")
    print(f"{'threads when paused':<52}{threads:>16}")
    for what, d in (("at rest before the first start, %g s" % args.cpu_window, idle),
                    ("animating, first %g s" % args.cpu_window, anim_window),
                    ("animating, whole %.0f s" % wall, anim_whole),
                    ("paused after the animation, %g s" % args.cpu_window, paused)):
        print(f"{'CPU ' + what:<52}{d[pid]:14.1f} %")
        print(f"{'  X server meanwhile':<52}{d[server]:14.1f} %")
    print(f"{'exit code after the window was closed':<52}{code:>16}")
    print("(CPU % of one core; MiB = 1024 KiB)")


if __name__ == "__main__":
    main()
