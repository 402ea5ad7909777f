#!/usr/bin/python3
"""The web program's start, first answer and animation, beside the floor.

Usage: PYTHONPATH=tests /usr/bin/python3 -B bench/web_bench.py [BUILD_WEB]
       [-n LOADS] [--seconds S] [--language TAG]

BUILD_WEB (build-web by default, as scripts/web leaves it) holds Kavlin's
page kavlin.html and, in floor/, the minimal Qt program web_floor.html, the
floor: what any Qt widgets program costs to download, compile and show here.
Both are served by a plain static server on 127.0.0.1 and opened in headless
Chromium, turn about, LOADS times each:

- cold: a new browser with an empty profile, so nothing is cached;
- warm: a reload in the browser of the first cold load, where the HTTP cache
  and the compiled WebAssembly may be reused.

Times are the page's own clock: from the start of its navigation to the
first frame that draws the window on the canvas.  In each load of Kavlin the
pointer then clicks "Я сразу пойду пешком": the first answer takes effect
with the frame that changes the question line, timed from the press.  Last,
one page animates ("Рисовать") for S seconds: a step shown is a frame that
repaints a graph.  Prints every load, then medians, minima and maxima.
"""

import argparse
import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "web"))


def summary(what, times, floor=None):
    line = (f"{what}: median {statistics.median(times):.0f} ms "
            f"(min {min(times):.0f}, max {max(times):.0f}, {len(times)} loads)")
    if floor:
        line += f" = {statistics.median(times) / statistics.median(floor):.2f} x the floor"
    return line


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("folder", nargs="?", default=os.path.join(here, "..", "build-web"))
    ap.add_argument("-n", "--loads", type=int, default=7)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--language", default="ru-RU")
    args = ap.parse_args()
    os.environ.setdefault("KAVLIN_LAYOUT", os.path.join(args.folder, "kavlin-layout.json"))
    from browser import Browser, ToolError
    from server import Server
    from kavlintest.kavlin import LEFT_GRAPH, QUESTION_LINE, RIGHT_GRAPH, START_STOP, WALK

    def first_answer(page):
        """Milliseconds from the press on "Я сразу пойду пешком" to the
        frame that shows the new question."""
        page.watch(QUESTION_LINE, pixels=True)
        page.move(*WALK)  # the button drawn hovered: a frame to compare with
        page.wait_for("window.__regionWatch[0].hash !== undefined")
        page.click(*WALK)
        page.wait_for("window.__regionWatch[0].changes.length > 0")
        return page.changes()[0][0] - page.pointer_down()

    def load(browser, what):
        """(first frame, first answer or None) of a page opened in browser."""
        page = browser.open(pages[what])
        return page.wait_first_frame(), None if what else first_answer(page)

    runs = {k: [] for k in ("floor cold", "floor warm", "cold", "warm", "answer cold", "answer warm")}
    with Server(args.folder) as server:
        pages = {"floor": f"{server.url}/floor/web_floor.html", "": f"{server.url}/kavlin.html"}
        with Browser(args.language) as kept_floor, Browser(args.language) as kept:
            for i in range(args.loads):
                for what, browser in (("floor", kept_floor), ("", kept)):
                    for state in ("cold", "warm"):
                        # The kept browser's first load is a cold one.
                        if state == "cold" and i > 0:
                            with Browser(args.language) as b:
                                ms, answer = load(b, what)
                        else:
                            ms, answer = load(browser, what)
                        name = f"{what} {state}".strip()
                        runs[name].append(ms)
                        line = f"load {i + 1:2} {name:10}: first frame {ms:6.0f} ms"
                        if answer is not None:
                            runs[f"answer {state}"].append(answer)
                            line += f", first answer {answer:5.0f} ms after the press"
                        print(line, flush=True)

            page = kept.open(pages[""])
            page.wait_first_frame()
            page.click(*START_STOP)
            time.sleep(1)  # past the start
            page.watch(LEFT_GRAPH, RIGHT_GRAPH)
            time.sleep(args.seconds)
            counts = [len(c) for c in page.changes()]
            if not all(counts):
                raise ToolError(f"the graphs did not move: {counts}")
            steps = [c / args.seconds for c in counts]

    print()
    print(summary("floor, page open to first frame, new browser each", runs["floor cold"]))
    print(summary("floor, page open to first frame, reloaded", runs["floor warm"]))
    print(summary("Kavlin, page open to first frame, new browser each", runs["cold"], runs["floor cold"]))
    print(summary("Kavlin, page open to first frame, reloaded", runs["warm"], runs["floor warm"]))
    print(summary("Kavlin, first answer, press to new question, new browser each", runs["answer cold"]))
    print(summary("Kavlin, first answer, press to new question, reloaded", runs["answer warm"]))
    print(f"Kavlin animating over {args.seconds:.0f} s: left graph {steps[0]:.1f} steps/s, "
          f"right graph {steps[1]:.1f} steps/s")


if __name__ == "__main__":
    main()
