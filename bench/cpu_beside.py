#!/usr/bin/python3
"""CPU of two Kavlin builds animating side by side, over the same windows.

Usage: PYTHONPATH=tests /usr/bin/python3 -B bench/cpu_beside.py BASELINE
       CANDIDATE [--windows N] [--seconds S] [--locale L]

The CPU share of one program moves with the load of the machine (on a shared
virtual machine by half and more from one minute to the next), so two builds
measured one after the other cannot be compared.  Here both run at once, each
on its own private Xvfb, both animating; every S-second window measures both
(and both X servers), so whatever slows the machine slows both alike.  Prints
each window and the median of the candidate's share as a ratio to the
baseline's.
"""

import argparse
import statistics
import time

from kavlintest import kavlin, pictures
from kavlintest.display import Display
from kavlintest.kavlin import LAMP, START_STOP
from kavlintest.window import park_pointer
from program_bench import cpu_share, graph_moves


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("baseline")
    ap.add_argument("candidate")
    ap.add_argument("--windows", type=int, default=12)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--locale", default="ru_RU.UTF-8")
    args = ap.parse_args()

    with Display() as first, Display() as second:
        runs = []
        for display, binary in ((first, args.baseline), (second, args.candidate)):
            proc = kavlin.launch(display, binary, args.locale)
            win = kavlin.main_window(display, proc, timeout=60)
            park_pointer(display)
            pictures.wait_stable(win, ignore=[LAMP])
            runs.append((display, proc, win))
        for display, proc, win in runs:
            win.click(*START_STOP)
            park_pointer(display)
            if not graph_moves(win):
                raise SystemExit(f"{proc.args[0]}: the animation did not start")
        time.sleep(1)
        pids = [runs[0][1].pid, runs[1][1].pid, first.server_pid, second.server_pid]
        print(f"{'baseline':>9}{'candidate':>11}{'X base':>9}{'X cand':>9}{'ratio':>8}")
        rows = []
        for _ in range(args.windows):
            share = cpu_share(pids, args.seconds)
            rows.append([share[p] for p in pids])
            ratio = rows[-1][1] / rows[-1][0] if rows[-1][0] else float("nan")
            print(f"{rows[-1][0]:8.2f}%{rows[-1][1]:10.2f}%{rows[-1][2]:8.2f}%{rows[-1][3]:8.2f}%"
                  f"{ratio:8.2f}", flush=True)
        for display, proc, win in runs:
            win.close()
            code = proc.wait_exit(30)
            if code != 0:
                raise SystemExit(f"{proc.args[0]} exited with {code}")

    base = statistics.median(r[0] for r in rows)
    cand = statistics.median(r[1] for r in rows)
    ratios = [r[1] / r[0] for r in rows if r[0]]
    print(f"\nmedian CPU of one core: baseline {base:.2f} %, candidate {cand:.2f} %")
    print(f"candidate / baseline: median {statistics.median(ratios):.2f} "
          f"(windows {min(ratios):.2f} … {max(ratios):.2f})")


if __name__ == "__main__":
    main()
