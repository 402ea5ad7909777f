"""A web build in a browser, driven as a person drives it, in three engines:
Chromium, Firefox and WebKit.

Run with /usr/bin/python3 and PYTHONPATH naming tests/ (for kavlintest).
What each engine needs (scripts/web installs it all):

- Chromium: Debian's chromium and chromium-driver with python3-selenium
  (4.8); headless.
- Firefox: Debian's firefox-esr, driven over WebDriver BiDi by
  puppeteer-core (tests/web/package.json, installed into
  tests/web/node_modules by `npm ci`) through firefox.mjs beside this file.
- WebKit: Debian's webkit2gtk-driver (WebKitWebDriver and MiniBrowser) with
  python3-selenium.

Firefox and MiniBrowser draw WebGL only on a display: each runs on an Xvfb
of its own, with a private session bus, both ended with the browser.

For the screen readers' checks every engine takes screen=Screen(...): it
then runs on that display and its buses, which it shares with the checks'
own reader (pyatspi) and outlives, and puts its pages on the accessibility
bus (Chromium not headless then, with --force-renderer-accessibility and
told that a reader is there, ACCESSIBILITY_ENABLED=1; Firefox told so with
GNOME_ACCESSIBILITY=1).  Neither rests on the desktop's setting
toolkit-accessibility, which Orca turns on for good and a fresh machine has
off.

- ENGINES:        {name: browser class}; each class takes (language,
                  viewport[, screen]) and gives a fresh browser with an empty profile,
                  the language given as the page's navigator.language, at
                  96 dpi (device pixel ratio 1) and that inner size
- Page:           one opened page, the same in every engine: the first frame
                  of its Qt canvas and when it came, exact pixels, clicks
                  and keys, the pointer parked off the canvas, the times of
                  the frames that repaint given rectangles, the page's errors

What a Page reads of the first frame, the repaints and (in WebKit) the
errors, the page hook notes (page_hook.js), which must run before the page's
own scripts: server.Server puts it first into every page it serves.

Typical use::

    with server.Server("build-web/floor") as server, ENGINES["firefox"]("ru-RU") as b:
        page = b.open(server.url + "/web_floor.html")
        ms = page.wait_first_frame()
        img = page.screenshot()            # the canvas, as a pictures.Image
        page.click(30, 40)                 # canvas coordinates
        page.keys(Keys.CONTROL, "z")       # Ctrl+Z

Coordinates are CSS pixels, which at a device pixel ratio of 1 are the
canvas's own pixels and Qt's device-independent ones.  Keys are WebDriver's
(Selenium's Keys), which every engine here takes.
"""

import base64
import contextlib
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.webkitgtk.service import Service as WebKitService

from kavlintest import ToolError, poll
from kavlintest.display import Buses, Display, require, stop_process
from kavlintest.pictures import crop, parse_ppm

__all__ = ["Browser", "ENGINES", "Firefox", "Keys", "Page", "Screen", "WebKit", "parse_png"]

HERE = os.path.dirname(os.path.abspath(__file__))
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
FIREFOX = "/usr/bin/firefox-esr"
WEBKIT_DRIVER = "/usr/bin/WebKitWebDriver"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
# The browser's inner size: room for an 826 x 546 window and what Qt's page
# puts around it.
VIEWPORT = (1024, 768)
# What a browser on a display has around its page (toolbars), and room to
# spare: the display is this much larger than the page.
DISPLAY_ROOM = 256


class Page:
    """One opened page, the same in every engine.  An engine's page adds
    js(script, *args) (the body of a function, its arguments as
    `arguments`, its return value back as JSON), _pixels(x, y, width,
    height) (the page's pixels there as a pictures.Image), _pointer(x, y,
    clicks) (moves the
    pointer to a point of the page and clicks there that many times, left
    button), keys(*keys) and errors()."""

    canvas = "#qtcanvas"

    def wait_first_frame(self, timeout=60.0):
        """Milliseconds from the start of the page's navigation to the first
        frame that drew the window on the canvas; fails after timeout."""
        return float(poll(lambda: self.js("return window.__firstFrame === undefined ? null : window.__firstFrame"),
                          lambda ms: ms is not None, timeout,
                          fail=lambda _: f"no frame on the canvas within {timeout} s; loader status "
                                         f"{self.loader_status()!r}; errors: {self.errors()}"))

    def wait_for(self, condition, timeout=30.0):
        """Waits until the JavaScript expression condition is true in the
        page; fails naming it after timeout seconds."""
        poll(lambda: self.js(f"return Boolean({condition})"), timeout=timeout,
             fail=f"not true within {timeout} s: {condition}")

    def watch(self, *rects, pixels=False):
        """From now on, notes the page-clock time of every frame that
        repaints one of rects (canvas coordinates, x, y, width, height);
        changes() reads them.  pixels=True counts a frame only where the
        rectangle's pixels differ from the frame before (each frame is then
        read back, which slows the page; the first one only sets what the
        next is compared with); otherwise any new pixels Qt hands the canvas
        there count, even the same ones again."""
        self.js("window.__regionWatch = arguments[0].map(r => ({rect: r, pixels: arguments[1], changes: []}));",
                [list(r) for r in rects], pixels)

    def changes(self):
        """For each watched rectangle, the milliseconds (page clock, from
        the start of the navigation) of the frames that changed it."""
        return self.js("return (window.__regionWatch || []).map(r => r.changes)")

    def pointer_down(self):
        """The page-clock time of the last press of a pointer, or None."""
        return self.js("return window.__pointerDown === undefined ? null : window.__pointerDown")

    def title(self):
        return self.js("return document.title")

    def loader_status(self):
        """Qt's loader: Created, Loading, Running, Exited or Error."""
        return self.js("return typeof qtLoader === 'undefined' || !qtLoader ? null : qtLoader.status")

    def language(self):
        """(navigator.language, navigator.languages[0])."""
        return tuple(self.js("return [navigator.language, navigator.languages[0]]"))

    def canvas_rect(self):
        """(x, y, width, height) of the canvas in the page, CSS pixels."""
        r = self.js(f"const r = document.querySelector('{self.canvas}').getBoundingClientRect();"
                    "return [r.x, r.y, r.width, r.height];")
        return tuple(round(v) for v in r)

    def canvas_pixels(self):
        """(width, height) of the canvas's own pixels, which Qt renders."""
        return tuple(self.js(f"const c = document.querySelector('{self.canvas}'); return [c.width, c.height];"))

    def device_pixel_ratio(self):
        return self.js("return window.devicePixelRatio")

    def inner_size(self):
        return tuple(self.js("return [window.innerWidth, window.innerHeight]"))

    def screenshot(self, rect=None):
        """Exact pixels of rect (canvas coordinates; the whole canvas by
        default) as a pictures.Image, as the page shows them."""
        cx, cy, cw, ch = self.canvas_rect()
        x, y, w, h = rect or (0, 0, cw, ch)
        img = self._pixels(cx + x, cy + y, w, h)
        if (img.width, img.height) != (w, h):
            raise ToolError(f"screenshot is {img.width} x {img.height}, not {w} x {h}: "
                            f"device pixel ratio {self.device_pixel_ratio()}")
        return img

    def click(self, x, y, clicks=1):
        """A left click (clicks=2: a double click) at (x, y) of the canvas,
        through the driver's pointer actions: the engine's own input
        pipeline, with pointer, mouse and focus events as from a real
        mouse."""
        cx, cy, _, _ = self.canvas_rect()
        self._pointer(cx + x, cy + y, clicks)

    def move(self, x, y):
        """Moves the pointer to (x, y) of the canvas, pressing nothing."""
        cx, cy, _, _ = self.canvas_rect()
        self._pointer(cx + x, cy + y, 0)

    def park(self):
        """Moves the pointer to the page's bottom right corner, off a canvas
        that does not fill the page: a button under the pointer is drawn
        hovered."""
        w, h = self.inner_size()
        self._pointer(w - 4, h - 4, 0)


class _SeleniumPage(Page):
    """A page of a browser driven through Selenium (Chromium, WebKit)."""

    def __init__(self, driver):
        self.driver = driver

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def _pointer(self, x, y, clicks):
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(x, y)
        for _ in range(clicks):
            actions.pointer_action.click()
        actions.perform()

    def keys(self, *keys):
        """Presses keys together, the first ones held (modifiers), and
        releases them in reverse order: keys(Keys.CONTROL, "z") is Ctrl+Z.
        They go to the element that has the browser's focus: Qt gives it to
        its canvas at start and on a click; Tab, unless the page stops it,
        also moves it on, out of the canvas, and later keys are lost."""
        chain = ActionChains(self.driver)
        for k in keys:
            chain.key_down(k)
        for k in reversed(keys):
            chain.key_up(k)
        chain.perform()


class Browser:
    """Chromium, headless, with a fresh profile; language is a BCP 47 tag
    ("ru-RU", "en-US") that becomes both the interface language and the
    first of the accepted languages (navigator.language and languages)."""

    name = "Chromium"

    def __init__(self, language="en-US", viewport=VIEWPORT, screen=None):
        self.language = language
        self.viewport = viewport
        self.screen = screen
        self.profile = None
        self.driver = None

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="kavlin-chromium-")
        o = webdriver.ChromeOptions()
        o.binary_location = CHROMIUM
        where = ["--headless=new"] if self.screen is None else ["--force-renderer-accessibility"]
        for arg in (
            *where,
            "--no-sandbox",                     # as root
            # WebGL in software: no GPU here.
            "--use-gl=swiftshader", "--enable-unsafe-swiftshader",
            # This machine's network is closed: no calls home.
            "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-quic", "--no-first-run",
            "--disable-default-apps", "--disable-extensions", "--mute-audio",
            "--no-default-browser-check", "--disable-features=Translate",
            f"--user-data-dir={self.profile}",
            # 96 dpi: one CSS pixel is one device pixel.
            "--force-device-scale-factor=1",
            f"--window-size={self.viewport[0]},{self.viewport[1]}",
            f"--lang={self.language}",
        ):
            o.add_argument(arg)
        primary = self.language.split("-")[0]
        o.add_experimental_option("prefs", {"intl.accept_languages": f"{self.language},{primary}"})
        o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        try:
            env = None if self.screen is None else self.screen.env({"ACCESSIBILITY_ENABLED": "1"})
            self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER, env=env), options=o)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        # The viewport exactly as asked, whatever the window around it.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": self.viewport[0], "height": self.viewport[1],
            "deviceScaleFactor": 1, "mobile": False})
        return self

    def __exit__(self, *exc):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def add_script(self, source):
        """Runs source in every page opened from now on, before the page's
        own scripts (through the DevTools protocol: Chromium only)."""
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def open(self, url):
        """Opens url in the one tab and returns its Page."""
        self.driver.get(url)
        return ChromiumPage(self.driver)


class ChromiumPage(_SeleniumPage):
    def _pixels(self, x, y, w, h):
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "fromSurface": True,
            "clip": {"x": x, "y": y, "width": w, "height": h, "scale": 1}})
        return parse_png(base64.b64decode(shot["data"]))

    def console(self):
        """What the page wrote to the console since the last call (Qt's
        qDebug and friends arrive here), as (level, text) pairs; level is
        Chromium's: SEVERE, WARNING, INFO, DEBUG."""
        return [(e["level"], e["message"]) for e in self.driver.get_log("browser")]

    def errors(self):
        """The errors the console showed since the last call, but for the
        icon a page without one is asked for."""
        return [text for level, text in self.console() if level == "SEVERE" and "favicon.ico" not in text]


class Screen:
    """An Xvfb with a private session bus and its accessibility bus, for a
    browser that draws WebGL only on a display; the bus keeps the browser
    from starting one of the machine's that would outlive it.  display and
    buses are kavlintest.display's Display and Buses."""

    def __init__(self, viewport=VIEWPORT):
        self.display = Display(viewport[0] + DISPLAY_ROOM, viewport[1] + DISPLAY_ROOM)
        self.buses = Buses(self.display)

    def __enter__(self):
        self.display.__enter__()
        try:
            self.buses.__enter__()
        except BaseException:
            self.display.__exit__()
            raise
        return self

    def env(self, extra=None):
        env = self.display.env()
        env.update(self.buses.program_env())
        env.update(extra or {})
        return env

    def __exit__(self, *exc):
        try:
            self.buses.__exit__()
        finally:
            self.display.__exit__()


class Firefox:
    """Firefox ESR on a display of its own, driven over WebDriver BiDi by
    puppeteer-core (firefox.mjs); language becomes the first of the
    accepted languages, which is navigator.language."""

    name = "Firefox"

    def __init__(self, language="en-US", viewport=VIEWPORT, screen=None, timeout=120.0):
        self.language = language
        self.viewport = viewport
        self.timeout = timeout
        self.own_screen = screen is None
        self.screen = Screen(viewport) if screen is None else screen
        self.node = None
        self.version = None

    def __enter__(self):
        require("node")
        if not os.path.isdir(os.path.join(HERE, "node_modules", "puppeteer-core")):
            raise ToolError("puppeteer-core is not installed: `npm ci` in tests/web (scripts/web does it)")
        if self.own_screen:
            self.screen.__enter__()
        try:
            self._stderr = tempfile.TemporaryFile()
            env = self.screen.env(None if self.own_screen else {"GNOME_ACCESSIBILITY": "1"})
            self.node = subprocess.Popen(["node", os.path.join(HERE, "firefox.mjs")], env=env,
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._stderr)
            self._answers = queue.Queue()
            self._reader = threading.Thread(target=self._read, daemon=True)
            self._reader.start()
            self.version = self.call("launch", executable=FIREFOX, language=self.language,
                                     viewport=list(self.viewport))
        except BaseException:
            self.__exit__()
            raise
        return self

    def _read(self):
        for line in self.node.stdout:
            self._answers.put(json.loads(line))
        self._answers.put(None)

    def call(self, cmd, **args):
        """One request to firefox.mjs; its answer's value."""
        self.node.stdin.write((json.dumps({"cmd": cmd, **args}) + "\n").encode())
        self.node.stdin.flush()
        try:
            answer = self._answers.get(timeout=self.timeout)
        except queue.Empty:
            raise ToolError(f"Firefox: no answer to {cmd} within {self.timeout} s") from None
        if answer is None:
            raise ToolError(f"Firefox's driver ended (code {self.node.wait(5)}): {self._log()}")
        if "error" in answer:
            raise ToolError(f"Firefox, {cmd}: {answer['error']}")
        return answer["value"]

    def _log(self):
        self._stderr.seek(0)
        return self._stderr.read().decode(errors="replace")[-3000:]

    def __exit__(self, *exc):
        try:
            if self.node is not None:
                if self.node.poll() is None:
                    with contextlib.suppress(ToolError, OSError):
                        self.call("close")
                    try:
                        self.node.wait(20)
                    except subprocess.TimeoutExpired:
                        stop_process(self.node)
                self._reader.join(5)
                for f in (self.node.stdin, self.node.stdout, self._stderr):
                    f.close()
        finally:
            if self.own_screen:
                self.screen.__exit__()

    def open(self, url):
        """Opens url in the one tab and returns its Page."""
        self.call("goto", url=url)
        return FirefoxPage(self)


class FirefoxPage(Page):
    def __init__(self, browser):
        self.browser = browser

    def js(self, script, *args):
        return self.browser.call("js", script=script, args=list(args))

    def _pixels(self, x, y, w, h):
        return parse_png(base64.b64decode(self.browser.call("screenshot", clip=[x, y, w, h])))

    def _pointer(self, x, y, clicks):
        self.browser.call("pointer", x=x, y=y, clicks=clicks)

    def keys(self, *keys):
        """As in Chromium: keys(Keys.CONTROL, "z") is Ctrl+Z."""
        self.browser.call("keys", keys=list(keys))

    def errors(self):
        """The errors the console showed since the last call, uncaught
        exceptions among them."""
        return [text for level, text in self.browser.call("console") if level == "error"]


class WebKit:
    """WebKitGTK's MiniBrowser on a display of its own, driven by
    WebKitWebDriver through Selenium.  WebKitGTK takes the page's language
    from its process's locale: language ("ru-RU") becomes LANG and LC_ALL
    (ru_RU.UTF-8)."""

    name = "WebKit"

    def __init__(self, language="en-US", viewport=VIEWPORT, screen=None):
        self.language = language
        self.viewport = viewport
        self.own_screen = screen is None
        self.screen = Screen(viewport) if screen is None else screen
        self.service = None
        self.driver = None

    def __enter__(self):
        require(WEBKIT_DRIVER)
        if self.own_screen:
            self.screen.__enter__()
        try:
            locale = self.language.replace("-", "_") + ".UTF-8"
            env = self.screen.env({"LANG": locale, "LC_ALL": locale})
            env.pop("LANGUAGE", None)
            self.service = WebKitService(WEBKIT_DRIVER, env=env)
            self.service.start()
            o = webdriver.WebKitGTKOptions()
            o.binary_location = MINIBROWSER
            o.add_argument("--automation")
            self.driver = webdriver.Remote(self.service.service_url, options=o)
            self._fit_window()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _fit_window(self):
        """Sizes the window so that the page inside it has the viewport's
        size: the window's toolbar takes its share."""
        w, h = self.viewport
        self.driver.set_window_rect(0, 0, w, h)
        page = _SeleniumPage(self.driver)
        iw, ih = page.inner_size()
        self.driver.set_window_rect(0, 0, 2 * w - iw, 2 * h - ih)
        if page.inner_size() != self.viewport:
            raise ToolError(f"MiniBrowser's page is {page.inner_size()}, not {self.viewport}")

    def __exit__(self, *exc):
        try:
            if self.driver is not None:
                self.driver.quit()
        finally:
            try:
                if self.service is not None:
                    self.service.stop()
            finally:
                if self.own_screen:
                    self.screen.__exit__()

    def open(self, url):
        """Opens url in the one tab and returns its Page."""
        self.driver.get(url)
        return WebKitPage(self.driver)


class WebKitPage(_SeleniumPage):
    def _pixels(self, x, y, w, h):
        # WebKitWebDriver takes the whole page or one element: the page, cut.
        return crop(parse_png(self.driver.get_screenshot_as_png()), (x, y, w, h))

    # Qt 6.4 asks for the clipboard permissions at start and never reads
    # the answers; WebKit knows neither name and refuses both queries, which
    # its console shows as unhandled rejections.  Nothing follows from them.
    QT_PERMISSION_QUERIES = {
        'permission query "clipboard-read": TypeError: Type error',
        'permission query "clipboard-write": TypeError: Type error',
    }

    def errors(self):
        """The errors the page hook saw since the last call, but for Qt's
        permission queries: WebKitWebDriver cannot read the console.  What
        the console shows of the page's own console.error, its uncaught
        exceptions and rejections and its files that failed to load; not
        what the engine itself writes there (its warnings about WebGL,
        say)."""
        seen = self.js("const e = window.__pageErrors || []; window.__pageErrors = []; return e;")
        return [text for text in seen if text not in self.QT_PERMISSION_QUERIES]


ENGINES = {"chromium": Browser, "firefox": Firefox, "webkit": WebKit}


def parse_png(data):
    """A PNG as an RGB pictures.Image (netpbm's pngtopnm drops the alpha
    channel, which the engines' screenshots have opaque anyway)."""
    require("pngtopnm")
    pnm = subprocess.run(["pngtopnm"], input=data, capture_output=True, timeout=30)
    if pnm.returncode != 0:
        raise ToolError(f"pngtopnm failed: {pnm.stderr.decode(errors='replace').strip()}")
    return parse_ppm(pnm.stdout)
