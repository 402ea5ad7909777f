#!/usr/bin/python3
"""How long Kavlin takes from process start to its window being mapped.

Usage: PYTHONPATH=tests /usr/bin/python3 -B bench/startup_time.py [BINARY]
       [-n RUNS] [--locale L]

One private Xvfb serves all runs (its own start-up is not measured).  Each
run starts the program, takes the moment the X server reports the program's
top-level window mapped (a MapNotify on the root window, so no polling
interval is added), checks that it is the window titled "Kavlin double",
then closes it as a window manager would and waits for it to exit.
Prints every run and the median, minimum and maximum in milliseconds.
bench/program_bench.py times the start-up with the same startup_times().
"""

import argparse
import os
import statistics
import sys
import time

from kavlintest import kavlin
from kavlintest.display import Display
from kavlintest.window import MapWatcher


def startup_times(binary, locale, runs, display):
    """Milliseconds from launch to the window mapped, one per run, each
    printed as it comes."""
    times = []
    for i in range(runs):
        with MapWatcher(display) as watcher:
            t0 = time.monotonic()
            with kavlin.launch(display, binary, locale) as proc:
                mapped, win = watcher.wait_mapped(proc.pid, timeout=60)
                name = win.name()
                if name != kavlin.TITLE:
                    sys.exit(f"run {i + 1}: the first window mapped is {name!r}, "
                             f"not {kavlin.TITLE!r}")
                times.append((mapped - t0) * 1000)
                win.close()
                code = proc.wait_exit(30)
        if code != 0:
            sys.exit(f"run {i + 1}: the program exited with {code}")
        print(f"  start-up run {i + 1:2}: {times[-1]:7.1f} ms", flush=True)
    return times


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("binary", nargs="?",
                    default=os.path.join(here, "..", "build", "src", "kavlin"))
    ap.add_argument("-n", "--runs", type=int, default=10)
    ap.add_argument("--locale", default="ru_RU.UTF-8")
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit(f"no program at {args.binary}: build it first")

    with Display() as d:
        times = startup_times(args.binary, args.locale, args.runs, d)
    print(f"start to window mapped, {len(times)} runs: "
          f"median {statistics.median(times):.1f} ms, "
          f"min {min(times):.1f} ms, max {max(times):.1f} ms")


if __name__ == "__main__":
    main()
