#!/usr/bin/python3
"""How long a web build takes from opening its page to its first frame.

Usage: PYTHONPATH=tests /usr/bin/python3 -B bench/web_first_frame.py
       [FOLDER [PAGE]] [-n LOADS] [--language TAG]

FOLDER (build-web/floor by default, the minimal Qt program) is served by a
plain static server on 127.0.0.1; PAGE is its HTML file (the folder's only
one by default).  Each cold load opens the page in a new headless Chromium
with an empty profile, so nothing is cached; each warm load reloads it in
the browser of the first cold load, where the HTTP cache and the compiled
WebAssembly may be reused.  The time is the page's own clock: from the start
of its navigation to the first frame that draws the window on the canvas.
Prints every load and the median, minimum and maximum in milliseconds.
"""

import argparse
import glob
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Browser, serve  # noqa: E402


def summary(what, times):
    return (f"{what}, {len(times)} loads: median {statistics.median(times):.0f} ms, "
            f"min {min(times):.0f} ms, max {max(times):.0f} ms")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("folder", nargs="?", default=os.path.join(here, "..", "build-web", "floor"))
    ap.add_argument("page", nargs="?")
    ap.add_argument("-n", "--loads", type=int, default=7)
    ap.add_argument("--language", default="ru-RU")
    args = ap.parse_args()
    page = args.page
    if page is None:
        pages = glob.glob("*.html", root_dir=args.folder)
        if len(pages) != 1:
            sys.exit(f"{args.folder}: give the page; HTML files there: {pages}")
        page = pages[0]

    cold, warm = [], []
    with serve(args.folder) as url:
        address = f"{url}/{page}"
        with Browser(args.language) as kept:
            for i in range(args.loads):
                if i == 0:
                    ms = kept.open(address).wait_first_frame()
                else:
                    with Browser(args.language) as b:
                        ms = b.open(address).wait_first_frame()
                cold.append(ms)
                print(f"cold load {i + 1:2}: {ms:7.0f} ms", flush=True)
            for i in range(args.loads):
                ms = kept.open(address).wait_first_frame()
                warm.append(ms)
                print(f"warm load {i + 1:2}: {ms:7.0f} ms", flush=True)
    print(summary("page open to first frame, new browser each", cold))
    print(summary("page open to first frame, reloaded", warm))


if __name__ == "__main__":
    main()
