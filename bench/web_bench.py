#!/usr/bin/python3
"""The web program's start, first answer and animation, beside the floor.

Usage: PYTHONPATH=tests /usr/bin/python3 -B bench/web_bench.py [BUILD_WEB]
       [-n LOADS] [--seconds S] [--language TAG] [--engines E,...]
       [--today FLOOR] [--slow LOADS]

BUILD_WEB (build-web by default, as scripts/web leaves it) holds Kavlin's
page kavlin.html and, in floor/, the minimal Qt program web_floor.html, the
floor: what any Qt widgets program built with the same Qt and settings costs
to download, compile and show here.  Both are served by a plain static
server on 127.0.0.1 and opened in each engine of browser.ENGINES named
(Chromium alone by default), turn about, LOADS times each:

- cold: a new browser with an empty profile, so nothing is cached;
- warm: a reload in the browser of the first cold load, where the HTTP cache
  and the compiled WebAssembly may be reused.

--today FLOOR names another build of the floor (web_floor.html, from the Qt
and settings of another day), loaded in the same turns: the figures are
then given against it as well.

Times are the page's own clock: from the start of its navigation to the
first frame that draws the window on the canvas.  In each load of Kavlin the
pointer then clicks "Я сразу пойду пешком": the first answer takes effect
with the frame that changes the question line, timed from the press.  Last,
one page animates ("Рисовать") for S seconds: a step shown is a frame that
repaints a graph.

--slow LOADS adds, in Chromium, that many cold loads of Kavlin and of the
floor, turn about, over a slow mobile network (DevTools' network emulation:
1.6 Mbit/s down, 150 ms latency, no cache), and samples Kavlin's download
bar meanwhile.  Prints every load, then medians, minima and maxima.
"""

import argparse
import contextlib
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


# A slow mobile network, as DevTools' presets have one: bytes a second.
SLOW = {"offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8, "uploadThroughput": 750e3 / 8}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("folder", nargs="?", default=os.path.join(here, "..", "build-web"))
    ap.add_argument("-n", "--loads", type=int, default=7)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--language", default="ru-RU")
    ap.add_argument("--engines", default="chromium")
    ap.add_argument("--today", help="another build of the floor, to compare with as well")
    ap.add_argument("--slow", type=int, default=0, help="cold loads on a slow network")
    args = ap.parse_args()
    os.environ.setdefault("KAVLIN_LAYOUT", os.path.join(args.folder, "kavlin-layout.json"))
    from browser import ENGINES, ToolError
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

    def slow_load(what, bar):
        """The first frame of a cold load over the slow network; bar gets
        Kavlin's download bar as (ms, per cent) each time it changes."""
        with ENGINES["chromium"](args.language) as b:
            for command, params in (("Network.enable", {}), ("Network.setCacheDisabled", {"cacheDisabled": True}),
                                    ("Network.emulateNetworkConditions", SLOW)):
                b.driver.execute_cdp_cmd(command, params)
            page = b.open(pages[what])
            while not what and not page.js("return window.__firstFrame !== undefined"):
                seen = page.js("const p = document.querySelector('#progress');"
                               "return p && [performance.now(), p.hasAttribute('value') ? p.value : null]")
                if seen and (not bar or bar[-1][1] != seen[1]):
                    bar.append(seen)
                time.sleep(0.2)
            return page.wait_first_frame(120)

    floors = ["floor", "today"] if args.today else ["floor"]
    engines = args.engines.split(",")
    runs = {(e, f"{what} {state}".strip()): [] for e in engines for what in floors + [""]
            for state in ("cold", "warm", "answer cold", "answer warm")}
    steps = {}
    with Server(args.folder) as server, Server(args.today or args.folder) as today:
        pages = {"floor": f"{server.url}/floor/web_floor.html", "today": f"{today.url}/web_floor.html",
                 "": f"{server.url}/kavlin.html"}
        for engine in engines:
            Engine = ENGINES[engine]
            with contextlib.ExitStack() as kept:
                browsers = {what: kept.enter_context(Engine(args.language)) for what in floors + [""]}
                for i in range(args.loads):
                    for what in floors + [""]:
                        for state in ("cold", "warm"):
                            # The kept browser's first load is a cold one.
                            if state == "cold" and i > 0:
                                with Engine(args.language) as b:
                                    ms, answer = load(b, what)
                            else:
                                ms, answer = load(browsers[what], what)
                            name = f"{what} {state}".strip()
                            runs[engine, name].append(ms)
                            line = f"{Engine.name} load {i + 1:2} {name:10}: first frame {ms:6.0f} ms"
                            if answer is not None:
                                runs[engine, f"answer {state}"].append(answer)
                                line += f", first answer {answer:5.0f} ms after the press"
                            print(line, flush=True)

                page = browsers[""].open(pages[""])
                page.wait_first_frame()
                page.click(*START_STOP)
                time.sleep(1)  # past the start
                page.watch(LEFT_GRAPH, RIGHT_GRAPH)
                time.sleep(args.seconds)
                counts = [len(c) for c in page.changes()]
                if not all(counts):
                    raise ToolError(f"the graphs did not move: {counts}")
                steps[engine] = [c / args.seconds for c in counts]

        slow = {"floor": [], "": []}
        bars = []
        for i in range(args.slow):
            for what in ("floor", ""):
                bar = []
                slow[what].append(slow_load(what, bar))
                print(f"slow network, load {i + 1} {what or 'Kavlin'}: first frame {slow[what][-1]:6.0f} ms", flush=True)
                if not what:
                    bars.append(bar)

    for engine in engines:
        name = ENGINES[engine].name
        print()
        for state, words in (("cold", "new browser each"), ("warm", "reloaded")):
            print(summary(f"{name}: floor, page open to first frame, {words}", runs[engine, f"floor {state}"]))
            if args.today:
                print(summary(f"{name}: today's floor, page open to first frame, {words}", runs[engine, f"today {state}"]))
        for state, words in (("cold", "new browser each"), ("warm", "reloaded")):
            print(summary(f"{name}: Kavlin, page open to first frame, {words}", runs[engine, state],
                          runs[engine, f"floor {state}"]))
            if args.today:
                print(summary(f"{name}: Kavlin, against today's floor, {words}", runs[engine, state],
                              runs[engine, f"today {state}"]))
        for state, words in (("cold", "new browser each"), ("warm", "reloaded")):
            print(summary(f"{name}: Kavlin, first answer, press to new question, {words}",
                          runs[engine, f"answer {state}"]))
        print(f"{name}: Kavlin animating over {args.seconds:.0f} s: left graph {steps[engine][0]:.1f} steps/s, "
              f"right graph {steps[engine][1]:.1f} steps/s")
    if args.slow:
        print()
        print(summary("slow network: floor, page open to first frame", slow["floor"]))
        print(summary("slow network: Kavlin, page open to first frame", slow[""], slow["floor"]))
        for bar in bars:
            print("slow network: Kavlin's download bar, per cent at ms: " +
                  ", ".join(f"{v}" + (f" at {t:.0f}" if v in (0, 100) or v is None else "") for t, v in bar))


if __name__ == "__main__":
    main()
