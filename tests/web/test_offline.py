"""Kavlin installed and offline: its manifest, its service worker through a
new build and a half-uploaded one, and what the page says when its program
cannot come.

Usage: PYTHONPATH=tests /usr/bin/python3 -B tests/web/test_offline.py
--web FOLDER [unittest options].  FOLDER holds the page's files (those its
service worker kavlin-sw.js names, and the worker) and kavlin-layout.json
(build-web).  Run by scripts/web.

The page is served from a copy of FOLDER by the checks' static server
(server.py) on 127.0.0.1 (a secure context, as a real host must be through
HTTPS), its files as built (the browser runs the page hook), and the checks
have it refuse a file, hold one and drop its connection, or answer nothing
at all.  In headless Chromium, its network emulated through the DevTools
protocol (Network.emulateNetworkConditions):

- installable: Chromium reports no installability errors; the manifest
  names Kavlin, standalone, with PNG icons of 192 and 512 pixels;
- offline: opened once, then with the browser offline and the server gone,
  a reload shows the window from the service worker's cache, an answer
  changes the question and "Рисовать" animates both graphs;
- a new build whose files have all come: its worker, installed, waits,
  and the page still open keeps the old build; opened again once it was
  closed, it is the new one, and the old build's cache is gone;
- a half-uploaded build (its service worker there, the page's own file
  still the build before): its worker does not install, no cache of it is
  kept, and the build before still opens offline;
- a first visit whose program cannot come: with the network gone while it
  loads, and with kavlin.wasm refused by the server, the loading area says
  so in place of its spinner;
- the download's progress: on a first visit over a slow network the loading
  area's bar (a progress bar to a screen reader too, with its value) and
  its text go from 0 to 100 % and on to the start; from the worker's cache
  the bar ends at 100 % too, the window shown.
"""

import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from browser import Browser
from kavlintest import ToolError, pictures, poll, runner
from server import Server, page_hook

PAGE = "kavlin.html"
WORKER = "kavlin-sw.js"
MANIFEST = "kavlin.webmanifest"
PROGRAM = ("kavlin.js", "kavlin.wasm")
HERE = os.path.dirname(os.path.abspath(__file__))
WRITE_WORKER = os.path.join(HERE, "..", "..", "cmake", "WebPage.cmake")

# The page's own script, run in it: the service worker's registration and
# caches, once no worker is installing.
WORKER_STATE = """
const done = arguments[arguments.length - 1];
(async () => {
  const reg = await navigator.serviceWorker.getRegistration();
  while (reg && reg.installing)
    await new Promise(r => setTimeout(r, 50));
  done({active: !!(reg && reg.active), waiting: !!(reg && reg.waiting),
        controlled: !!navigator.serviceWorker.controller, caches: (await caches.keys()).sort()});
})().catch(e => done({error: String(e)}));
"""
# Asks the worker to look for a new build now, as opening the page does.
UPDATE = """
const done = arguments[arguments.length - 1];
navigator.serviceWorker.getRegistration().then(reg => reg.update()).then(() => done(true), () => done(false));
"""


def page_files(folder):
    """The page's files: those its service worker keeps, and the worker."""
    with open(os.path.join(folder, WORKER), encoding="utf-8") as f:
        kept = re.findall(r"^  '([^']+)': '[0-9a-f]{64}',$", f.read(), re.M)
    return kept + [WORKER]


def new_build(source, target, mark):
    """A copy of the page in source, in target, as another build: its page
    file marked, its service worker written for it."""
    os.makedirs(target, exist_ok=True)
    files = page_files(source)
    for name in files:
        shutil.copy(os.path.join(source, name), target)
    path = os.path.join(target, PAGE)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace("</body>", f"<!-- {mark} --></body>"))
    subprocess.run(["cmake", f"-DDIR={target}", "-DFILES=" + ",".join(n for n in files if n != WORKER),
                    "-P", WRITE_WORKER], check=True, capture_output=True)


def deploy(source, target, names=None):
    """Copies the page's files (or only names) from source into target, as
    an upload to the host does."""
    for name in names or page_files(source):
        shutil.copy(os.path.join(source, name), target)


def offline(driver, on):
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": on, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


# A slow network for the download's progress (DevTools' network emulation):
# the page's files take some seconds to come.
SLOW = {"offline": False, "latency": 150, "downloadThroughput": 8e6 / 8, "uploadThroughput": 750e3 / 8}
# The bar and its text, read in the page.
PROGRESS = ("const p = document.querySelector('#progress');"
            "return [p.hasAttribute('value') ? p.value : null, document.querySelector('#status').textContent,"
            " getComputedStyle(document.querySelector('#qtcanvas')).visibility === 'visible'];")


def loading_text(page):
    """(the loading area's text, whether its spinner shows)."""
    return page.js("return [document.querySelector('#status').textContent,"
                   " !document.querySelector('#spinner').hidden && getComputedStyle(document.querySelector('#loading')).display !== 'none']")


def build_shown(page):
    """The mark of the build the page came from, or None for the first."""
    return page.js("const m = document.body.innerHTML.match(/<!-- (build \\w+) -->/); return m && m[1];")


def wait_shown(page, timeout=60.0):
    page.wait_first_frame(timeout)
    page.wait_for("getComputedStyle(document.querySelector('#qtcanvas')).visibility === 'visible'", timeout)


def wait_message(page, timeout=30.0):
    """The loading area's text once its spinner stops (or as it is)."""
    return poll(lambda: loading_text(page), lambda seen: not seen[1], timeout, 0.1)


def worker(page):
    state = page.driver.execute_async_script(WORKER_STATE)
    if "error" in state:
        raise ToolError(f"service worker state: {state['error']}")
    return state


def wait_worker(page, want, timeout=60.0):
    """The worker's state once want(state) holds, or the last one seen."""
    return poll(lambda: worker(page), want, timeout, 0.2)


def cache_of(folder):
    """The cache a build's service worker fills."""
    with open(os.path.join(folder, WORKER), encoding="utf-8") as f:
        for line in f:
            if line.startswith("const BUILD = "):
                return "kavlin-" + line.split("'")[1]
    raise ToolError(f"no build in {folder}/{WORKER}")


def layout():
    """Kavlin's window in numbers (kavlintest.kavlin), from the layout table
    beside the page."""
    os.environ.setdefault("KAVLIN_LAYOUT", os.path.join(os.environ["KAVLIN_WEB"], "kavlin-layout.json"))
    from kavlintest import kavlin
    return kavlin


def answer_and_draw(page):
    """Pictures of the window: before, after "Я сразу пойду пешком", and
    once "Рисовать" has drawn both graphs in both colours (or the last)."""
    k = layout()
    page.park()
    before = pictures.wait_stable(page.screenshot)
    page.click(*k.WALK)
    page.park()
    answered = pictures.wait_changed(page.screenshot, before, [k.QUESTION_LINE], timeout=15)
    page.click(*k.START_STOP)
    page.park()
    drawing = poll(page.screenshot, lambda img: all(min(pictures.step_colours(img, g)) >= 20
                                                    for g in (k.LEFT_GRAPH, k.RIGHT_GRAPH)), 20, interval=0)
    return before, answered, drawing


class KavlinOffline(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = os.environ["KAVLIN_WEB"]
        cls.seen = {}
        with tempfile.TemporaryDirectory() as tmp:
            served, first = os.path.join(tmp, "served"), os.path.join(tmp, "first")
            second, third = os.path.join(tmp, "second"), os.path.join(tmp, "third")
            os.makedirs(served)
            deploy(folder, served)
            shutil.copytree(served, first)
            new_build(first, second, "build B")
            new_build(first, third, "build C")
            cls.builds = {name: cache_of(f) for name, f in (("first", first), ("second", second), ("third", third))}
            with open(os.path.join(served, MANIFEST), encoding="utf-8") as f:
                cls.manifest = json.load(f)
            cls.icons = {icon["src"]: png_size(os.path.join(served, icon["src"])) for icon in cls.manifest["icons"]}
            with Server(served, hook=False) as host:
                cls.failures(host)
                cls.slow_download(host)
                with Browser("ru-RU") as b:
                    # The page hook through the browser: the files are served
                    # as built, for the service worker checks their hashes.
                    b.add_script(page_hook())
                    cls.installed_and_offline(b, host)
                    cls.updates(b, host, second, third)
        print("\n" + "\n".join(f"{case}: {cls.seen[case][0]}" for case in ("refused", "offline at first")),
              flush=True)

    @classmethod
    def failures(cls, host):
        url = f"{host.url}/{PAGE}"
        host.refused = {"kavlin.wasm": 404}
        with Browser("ru-RU") as b:
            page = b.open(url)
            cls.seen["refused"] = wait_message(page)
        host.refused = {}
        host.held, host.asked = set(PROGRAM), []
        host.arrived.clear()
        host.release.clear()
        with Browser("ru-RU") as b:
            page = b.open(url)
            if not host.arrived.wait(30):
                raise ToolError(f"the page asked for {host.asked}, not its program")
            offline(b.driver, True)
            host.release.set()
            cls.seen["offline at first"] = wait_message(page)
        host.held = set()

    @classmethod
    def slow_download(cls, host):
        """The bar and its text, each time they change, until the window
        shows; and the bar as a screen reader meets it midway."""
        seen = cls.seen["slow"] = []
        with Browser("ru-RU") as b:
            for command, params in (("Network.enable", {}), ("Network.setCacheDisabled", {"cacheDisabled": True}),
                                    ("Network.emulateNetworkConditions", SLOW)):
                b.driver.execute_cdp_cmd(command, params)
            page = b.open(f"{host.url}/{PAGE}")

            def note():
                now = page.js(PROGRESS)
                if not seen or now != seen[-1]:
                    seen.append(now)
                if 30 <= (now[0] or 0) <= 70 and "reader" not in cls.seen:
                    b.driver.execute_cdp_cmd("Accessibility.enable", {})
                    nodes = b.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
                    cls.seen["reader"] = [(n["role"]["value"], n.get("name", {}).get("value"),
                                           n.get("value", {}).get("value")) for n in nodes
                                          if not n.get("ignored") and n["role"]["value"] == "progressbar"]
                return now[2]

            poll(note, timeout=120)

    @classmethod
    def installed_and_offline(cls, b, host):
        s = cls.seen
        page = b.open(f"{host.url}/{PAGE}")
        wait_shown(page)
        s["first"] = wait_worker(page, lambda w: w["active"] and w["caches"])
        s["installability"] = b.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
        s["manifest errors"] = b.driver.execute_cdp_cmd("Page.getAppManifest", {}).get("errors")
        offline(b.driver, True)
        host.down, host.asked = True, []
        page = b.open(f"{host.url}/{PAGE}")
        wait_shown(page)
        s["offline"] = worker(page)
        s["offline pictures"] = answer_and_draw(page)
        # The browser may look for a new worker now and then, past the
        # page's network: not the page.
        s["offline asked"] = [name for name in host.asked if name != WORKER]
        s["offline errors"] = page.errors()
        s["offline progress"] = page.js(PROGRESS)
        offline(b.driver, False)
        host.down = False

    @classmethod
    def updates(cls, b, host, second, third):
        s = cls.seen
        deploy(second, host.folder)
        page = b.open(f"{host.url}/{PAGE}")
        wait_shown(page)
        page.driver.execute_async_script(UPDATE)
        # Installed, the new build's worker either waits or, were it not to
        # wait, takes over, and its taking over drops the old build's cache.
        s["second waiting"] = wait_worker(page, lambda w: w["waiting"] or w["caches"] == [cls.builds["second"]])
        s["second waiting build"] = build_shown(page)
        # The page closed (the driver waits for about:blank to load), the
        # page opened again finds the new build's worker waiting and no page
        # of the old one open: the browser has it take over then.
        b.driver.get("about:blank")
        page = b.open(f"{host.url}/{PAGE}")
        wait_shown(page)
        s["second"] = wait_worker(page, lambda w: len(w["caches"]) == 1)
        s["second build"] = build_shown(page)
        # The third build's worker is uploaded, its page not yet.
        deploy(third, host.folder, [WORKER])
        host.asked = []
        page.driver.execute_async_script(UPDATE)
        s["half"] = wait_worker(page, lambda w: WORKER in host.asked)
        s["half asked"] = list(host.asked)
        offline(b.driver, True)
        host.down = True
        page = b.open(f"{host.url}/{PAGE}")
        wait_shown(page)
        s["half offline build"] = build_shown(page)
        s["half offline"] = worker(page)
        offline(b.driver, False)
        host.down = False

    def test_installable(self):
        self.assertEqual(self.seen["installability"], [])
        self.assertFalse(self.seen["manifest errors"])
        m = self.manifest
        self.assertEqual((m["name"], m["display"], m["start_url"]), ("Kavlin", "standalone", PAGE))
        self.assertEqual(sorted(self.icons.values()), [(192, 192), (512, 512)])
        for icon in m["icons"]:
            self.assertEqual(icon["sizes"], "{0}x{1}".format(*self.icons[icon["src"]]))

    def test_opened_once_it_works_offline(self):
        s = self.seen
        self.assertEqual(s["first"]["caches"], [self.builds["first"]])
        self.assertTrue(s["offline"]["controlled"], "the reload offline was not the worker's")
        self.assertEqual(s["offline asked"], [], "the page asked the server while offline")
        k = layout()
        before, answered, drawing = s["offline pictures"]
        self.assertTrue(pictures.crop(answered, k.QUESTION_LINE) != pictures.crop(before, k.QUESTION_LINE),
                        "the answer leaves the question as it was")
        for graph in (k.LEFT_GRAPH, k.RIGHT_GRAPH):
            self.assertGreaterEqual(min(pictures.step_colours(drawing, graph)), 20, f"graph at {graph} not drawn")
        self.assertEqual(s["offline errors"], [])

    def test_a_new_build_replaces_the_old_once_closed(self):
        s = self.seen
        self.assertTrue(s["second waiting"]["waiting"], "the new build's worker does not wait")
        self.assertEqual(s["second waiting"]["caches"], sorted(self.builds[b] for b in ("first", "second")),
                         "the open page lost its build's files")
        self.assertIsNone(s["second waiting build"], "the open page changed its build")
        self.assertEqual(s["second build"], "build B")
        self.assertEqual(s["second"]["caches"], [self.builds["second"]])

    def test_a_half_uploaded_build_is_never_used(self):
        s = self.seen
        self.assertIn(PAGE, s["half asked"], "the new worker never tried its build")
        self.assertFalse(s["half"]["waiting"], "a worker of files not all its build's installed")
        self.assertEqual(s["half"]["caches"], [self.builds["second"]])
        self.assertEqual(s["half offline build"], "build B")
        self.assertEqual(s["half offline"]["caches"], [self.builds["second"]])

    def test_the_download_shows_its_progress(self):
        seen = self.seen["slow"]
        self.assertTrue(seen and seen[-1][2], f"the window never showed: {seen[-3:]}")
        bar = [value for value, _, shown in seen if not shown]
        self.assertEqual(bar[0], 0, seen[:3])
        self.assertEqual(bar, sorted(bar), "the bar went back")
        self.assertGreaterEqual(len({v for v in bar if 0 < v < 100}), 5, f"the bar jumped: {bar}")
        self.assertEqual(bar[-1], 100)
        texts = [text for value, text, _ in seen if 0 < value < 100]
        self.assertTrue(texts and all(text == f"Kavlin загружается: {value}\u00a0%"
                                      for (value, text, _) in seen if 0 < value < 100), texts[:3])
        self.assertEqual(seen[-2][1], "Kavlin запускается…")
        # A reader meets a progress bar, named, with its value midway.
        (role, name, value), = self.seen["reader"]
        self.assertEqual(name, "Загрузка Kavlin")
        self.assertTrue(30 <= value <= 70, value)
        # From the worker's cache, the bar is full once the window shows.
        self.assertEqual(self.seen["offline progress"][0], 100)

    def test_a_program_that_cannot_come_is_said_so(self):
        for case, words in (("refused", ("kavlin.wasm", "404")), ("offline at first", ("Нет связи с сетью",))):
            with self.subTest(case=case):
                text, spinning = self.seen[case]
                self.assertFalse(spinning, f"the spinner still turns: {text!r}")
                for word in words:
                    self.assertIn(word, text)


if __name__ == "__main__":
    runner.main({"--web": "KAVLIN_WEB"}, program=False)
