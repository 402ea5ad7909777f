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
- safe on any host: two copies of two builds in two folders of one server
  (/a/ and /b/), each visited once, both open offline, each its own build,
  and each folder keeps a cache of its own; the worker's cache cleared (as
  a browser clears a site's data, its HTTP cache too), the page opened
  online still works and its worker keeps the build anew, and opened
  offline says so in the loading area; a host that alters a file (an icon, a byte more): the page works
  online, no cache is kept, and the console says which file and why; a
  first visit after a new build was uploaded over one that the browser has
  cached (no worker yet, or its registration lost) loads only the new
  build's files; a program that crashes (its memory manager given a pointer
  past its memory, in a callback as in an event's handler) leaves no frozen
  window: the canvas hidden, the spinner stopped, the reason in Russian;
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
HERE = os.path.dirname(os.path.abspath(__file__))
WRITE_PAGE = os.path.join(HERE, "..", "..", "cmake", "WebPage.cmake")
RESOURCES = os.path.join(HERE, "..", "..", "resources")
# The files of a build as it is linked, which the page's own step names
# by the build's hash.
BUILT = ("kavlin.js", "kavlin.wasm", "qtloader.js", "kavlin-192.png", "kavlin-512.png")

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


def build_of(folder):
    """The hash that names the build in folder."""
    with open(os.path.join(folder, WORKER), encoding="utf-8") as f:
        for line in f:
            if line.startswith("const BUILD = "):
                return line.split("'")[1]
    raise ToolError(f"no build in {folder}/{WORKER}")


def hashed(folder, name):
    """The name under which folder's build serves the file built as name."""
    stem, ext = os.path.splitext(name)
    return f"{stem}-{build_of(folder)}{ext}"


def new_build(source, target, mark):
    """The page in source made again in target as another build, its page
    marked: the build's own last step (WebPage.cmake) on the files the
    build links, with every name and hash its own."""
    os.makedirs(target, exist_ok=True)
    resources = os.path.join(target, "resources")
    os.makedirs(resources)
    for name in BUILT:
        shutil.copy(os.path.join(source, hashed(source, name)), os.path.join(target, name))
    for name in ("kavlin.webmanifest", "kavlin-sw.js.in"):
        shutil.copy(os.path.join(RESOURCES, name), resources)
    with open(os.path.join(RESOURCES, PAGE), encoding="utf-8") as f:
        text = f.read()
    with open(os.path.join(resources, PAGE), "w", encoding="utf-8") as f:
        f.write(text.replace("</body>", f"<!-- {mark} --></body>"))
    subprocess.run(["cmake", f"-DDIR={target}", f"-DRESOURCES={resources}", "-P", WRITE_PAGE],
                   check=True, capture_output=True)


def deploy(source, target, names=None):
    """Copies the page's files (or only names) from source into target, as
    an upload to the host does."""
    for name in names or page_files(source):
        shutil.copy(os.path.join(source, name), target)


def offline(driver, on):
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": on, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})


def build_of_marked(cache):
    """The build's hash in a cache's name."""
    return cache.split()[-1]


# A fault in the running program's code, in a callback of the page's as an
# event's handler is: its memory manager given a pointer past its memory.
CRASH = "setTimeout(() => qtLoader.module()._free(2 ** 31 - 16))"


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


def cache_of(folder, scope="/"):
    """The cache a build's service worker fills, served from scope."""
    return f"kavlin {scope} {build_of(folder)}"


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
            cls.program = [hashed(first, name) for name in ("kavlin.js", "kavlin.wasm")]
            with open(os.path.join(served, hashed(first, "kavlin.webmanifest")), encoding="utf-8") as f:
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
            cls.crashed(tmp, first)
            cls.cleared(tmp, first)
            cls.two_copies(tmp, first, second)
            cls.altered(tmp, first)
            cls.first_visit_after_a_new_build(tmp, first, second)
        print("\n" + "\n".join(f"{case}: {cls.seen[case][0]}" for case in ("refused", "offline at first")),
              flush=True)

    @classmethod
    def failures(cls, host):
        url = f"{host.url}/{PAGE}"
        host.refused = {cls.program[1]: 404}
        with Browser("ru-RU") as b:
            page = b.open(url)
            cls.seen["refused"] = wait_message(page)
        host.refused = {}
        host.held, host.asked = set(cls.program), []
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

    @classmethod
    def cleared(cls, tmp, first):
        """The site's data cleared (the worker's cache and the browser's
        HTTP cache; the worker still registered) once the page was kept:
        the page opened online, then, with its data cleared again, offline."""
        s = cls.seen
        folder = os.path.join(tmp, "cleared")
        os.makedirs(folder)
        deploy(first, folder)
        clear = "const done = arguments[0]; caches.keys().then(k => Promise.all(k.map(n => caches.delete(n)))).then(done);"
        with Server(folder, hook=False) as host, Browser("ru-RU") as b:
            b.add_script(page_hook())
            page = b.open(f"{host.url}/{PAGE}")
            wait_shown(page)
            wait_worker(page, lambda w: w["active"] and w["caches"])
            for on in (True, False):
                b.driver.execute_async_script(clear)
                b.driver.execute_cdp_cmd("Network.clearBrowserCache", {})
                if not on:
                    offline(b.driver, True)
                    host.down = True
                page = b.open(f"{host.url}/{PAGE}")
                if on:
                    wait_shown(page)
                    s["cleared online"] = wait_worker(page, lambda w: w["caches"])
                    s["cleared online errors"] = page.errors()
                else:
                    s["cleared offline"] = wait_message(page)

    @classmethod
    def crashed(cls, tmp, first):
        """(the loading area's text and spinner, the canvas's visibility)
        after the program crashed."""
        with Server(first, hook=False) as host, Browser("ru-RU") as b:
            b.add_script(page_hook())
            page = b.open(f"{host.url}/{PAGE}")
            wait_shown(page)
            page.js(CRASH)
            text = wait_message(page)
            cls.seen["crash"] = (text, page.js("return getComputedStyle(document.querySelector('#qtcanvas')).visibility"))

    @classmethod
    def two_copies(cls, tmp, first, second):
        """Two builds in /a/ and /b/ of one server, each visited once, then
        both opened with the server gone."""
        s = cls.seen
        root = os.path.join(tmp, "two")
        for folder, source in (("a", first), ("b", second)):
            os.makedirs(os.path.join(root, folder))
            deploy(source, os.path.join(root, folder))
        cls.builds["/a/"], cls.builds["/b/"] = cache_of(first, "/a/"), cache_of(second, "/b/")
        with Server(root, hook=False) as host, Browser("ru-RU") as b:
            b.add_script(page_hook())
            for folder in ("a", "b"):
                page = b.open(f"{host.url}/{folder}/{PAGE}")
                wait_shown(page)
                s[f"two {folder}"] = wait_worker(page, lambda w: w["active"] and len(w["caches"]) == (folder == "b") + 1)
            offline(b.driver, True)
            host.down = True
            for folder in ("a", "b"):
                page = b.open(f"{host.url}/{folder}/{PAGE}")
                wait_shown(page)
                s[f"two {folder} offline"] = (build_shown(page), worker(page))

    @classmethod
    def altered(cls, tmp, first):
        """A host that serves one of the build's files altered."""
        s = cls.seen
        folder = os.path.join(tmp, "altered")
        os.makedirs(folder)
        deploy(first, folder)
        s["altered file"] = hashed(first, "kavlin-512.png")
        with open(os.path.join(folder, s["altered file"]), "ab") as f:
            f.write(b"\0")
        with Server(folder, hook=False) as host, Browser("ru-RU") as b:
            b.add_script(page_hook())
            page = b.open(f"{host.url}/{PAGE}")
            wait_shown(page)
            s["altered said"] = poll(page.console, lambda lines: any("not kept" in text for _, text in lines),
                                     timeout=30)
            s["altered"] = worker(page)
            s["altered pictures"] = answer_and_draw(page)

    @classmethod
    def first_visit_after_a_new_build(cls, tmp, first, second):
        """The first build visited with no worker to take it (its
        registration lost: unregistered), the browser's cache keeping its
        files; then the second build uploaded, and the page opened again."""
        s = cls.seen
        folder = os.path.join(tmp, "again")
        os.makedirs(folder)
        deploy(first, folder)
        unregister = ("const done = arguments[0]; navigator.serviceWorker.getRegistrations()"
                      ".then(r => Promise.all(r.map(x => x.unregister()))).then(done);")
        loaded = "return performance.getEntriesByType('resource').map(e => e.name.split('/').pop())"
        with Server(folder, hook=False) as host, Browser("ru-RU") as b:
            b.add_script(page_hook())
            page = b.open(f"{host.url}/{PAGE}")
            wait_shown(page)
            wait_worker(page, lambda w: w["active"])
            b.driver.execute_async_script(unregister)
            deploy(second, folder)
            # By a link of its own, so that the browser asks for the page
            # itself again, whatever it keeps of its files.
            page = b.open(f"{host.url}/{PAGE}?visit=2")
            wait_shown(page)
            s["again"] = (build_shown(page), page.js(loaded), worker(page)["controlled"])

    def test_safe_on_any_host(self):
        s, builds = self.seen, self.builds
        with self.subTest(case="two copies, one origin"):
            self.assertEqual(s["two b"]["caches"], sorted([builds["/a/"], builds["/b/"]]))
            for folder, mark in (("a", None), ("b", "build B")):
                shown, state = s[f"two {folder} offline"]
                self.assertEqual(shown, mark, folder)
                self.assertTrue(state["controlled"], folder)
                self.assertEqual(state["caches"], sorted([builds["/a/"], builds["/b/"]]), folder)
        with self.subTest(case="cache cleared"):
            self.assertEqual(s["cleared online"]["caches"], [builds["first"]])
            self.assertEqual(s["cleared online errors"], [])
            text, spinning = s["cleared offline"]
            self.assertFalse(spinning, text)
            self.assertIn("Нет связи с сетью", text)
        with self.subTest(case="a file altered by the host"):
            self.assertEqual(s["altered"]["caches"], [])
            said = [text for _, text in s["altered said"] if "not kept" in text]
            self.assertTrue(any(s["altered file"] in text for text in said), said)
            k = layout()
            before, answered, drawing = s["altered pictures"]
            self.assertTrue(pictures.crop(answered, k.QUESTION_LINE) != pictures.crop(before, k.QUESTION_LINE))
        with self.subTest(case="first visit after a new build"):
            shown, loaded, controlled = s["again"]
            self.assertEqual(shown, "build B")
            self.assertFalse(controlled)
            old = build_of_marked(self.builds["first"])
            self.assertFalse([name for name in loaded if old in name], loaded)
            new = build_of_marked(self.builds["second"])
            self.assertTrue({f"kavlin-{new}.js", f"kavlin-{new}.wasm", f"qtloader-{new}.js"} <= set(loaded), loaded)

    def test_a_crash_is_said_in_place_of_the_window(self):
        (text, spinning), canvas = self.seen["crash"]
        self.assertFalse(spinning, text)
        self.assertEqual(canvas, "hidden")
        self.assertEqual(text, "Kavlin прервал работу из-за ошибки. Обновите страницу, чтобы начать заново.")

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
        # The last state polled before the window shows may be any per cent:
        # the full bar can last a few milliseconds. The first one with the
        # window shown still holds the bar and the text as they were left.
        bar = [value for value, _, _ in seen]
        self.assertEqual(bar[0], 0, seen[:3])
        self.assertEqual(bar, sorted(bar), "the bar went back")
        self.assertGreaterEqual(len({v for v in bar if 0 < v < 100}), 5, f"the bar jumped: {bar}")
        self.assertEqual(seen[-1][:2], [100, "Kavlin запускается…"], "the bar was not full once the window showed")
        texts = [text for value, text, _ in seen if 0 < value < 100]
        self.assertTrue(texts and all(text == f"Kavlin загружается: {value}\u00a0%"
                                      for (value, text, _) in seen if 0 < value < 100), texts[:3])
        # A reader meets a progress bar, named, with its value midway.
        (role, name, value), = self.seen["reader"]
        self.assertEqual(name, "Загрузка Kavlin")
        self.assertTrue(30 <= value <= 70, value)
        # From the worker's cache, the bar is full once the window shows.
        self.assertEqual(self.seen["offline progress"][0], 100)

    def test_a_program_that_cannot_come_is_said_so(self):
        for case, words in (("refused", (self.program[1], "404")), ("offline at first", ("Нет связи с сетью",))):
            with self.subTest(case=case):
                text, spinning = self.seen[case]
                self.assertFalse(spinning, f"the spinner still turns: {text!r}")
                for word in words:
                    self.assertIn(word, text)


if __name__ == "__main__":
    runner.main({"--web": "KAVLIN_WEB"}, program=False)
