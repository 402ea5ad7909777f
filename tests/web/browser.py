"""A web build in headless Chromium, driven as a person drives it.

Debian's chromium, chromium-driver and python3-selenium (4.8); run with
/usr/bin/python3 and PYTHONPATH naming tests/ (for kavlintest's pictures).

- serve(folder):      the folder on a plain static server on 127.0.0.1, as
                      any static host serves it: no special headers
- Browser(language):  a fresh headless Chromium rendering at 96 dpi (device
                      pixel ratio 1) with the browser language given
- Page:               one opened page: the first frame of its Qt canvas and
                      when it came, exact pixels, clicks and keys, the
                      pointer parked off the canvas, the times of the
                      frames that repaint given rectangles

Typical use::

    with serve("build-web/floor") as url, Browser("ru-RU") as b:
        page = b.open(url + "/web_floor.html")
        ms = page.wait_first_frame()
        img = page.screenshot()            # the canvas, as a pictures.Image
        page.click(30, 40)                 # canvas coordinates
        page.keys(Keys.CONTROL, "z")       # Ctrl+Z

Coordinates are CSS pixels, which at a device pixel ratio of 1 are the
canvas's own pixels and Qt's device-independent ones.
"""

import base64
import contextlib
import functools
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.keys import Keys

from kavlintest import ToolError
from kavlintest.display import require
from kavlintest.pictures import parse_ppm

__all__ = ["Browser", "Keys", "Page", "parse_png", "serve"]

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# The browser's inner size: room for an 826 x 546 window and what Qt's page
# puts around it.
VIEWPORT = (1024, 768)


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


@contextlib.contextmanager
def serve(folder):
    """The folder on http://127.0.0.1:PORT (a free port), with the headers
    `python3 -m http.server` sends and no others; yields the base address."""
    handler = functools.partial(_Handler, directory=os.fspath(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}"
    finally:
        server.shutdown()
        server.server_close()
        thread.join(10)


# Installed before any page script runs: notes the time of the first frame
# that puts more than one colour on a WebGL canvas, the time of the last
# press of a pointer and, once Page.watch has named rectangles, the time of
# every frame that repaints one of them.  A frame is read from the drawing
# buffer in a microtask right after its draw calls, while it is still there
# to read (the buffer is not preserved once shown); reading back stalls the
# renderer, so a frame is read only for the first frame and for rectangles
# watched by their pixels; otherwise a repaint is a frame that uploads
# pixels into the rectangle (Qt hands the canvas only what changed).
_FIRST_FRAME_HOOK = r"""
(() => {
  addEventListener('pointerdown', () => { window.__pointerDown = performance.now(); }, true);
  const meets = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    const gl = getContext.call(this, type, attributes);
    if (!gl || !/webgl/.test(type) || gl.__firstFrameWatched)
      return gl;
    gl.__firstFrameWatched = true;
    let pending = false;
    let uploads = [];
    const check = () => {
      pending = false;
      if (gl.getParameter(gl.FRAMEBUFFER_BINDING) !== null)
        return;
      const t = performance.now();
      if (window.__firstFrame === undefined) {
        const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
        const px = new Uint32Array(w * h);
        gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(px.buffer));
        if (px.some(v => v !== px[0]))
          window.__firstFrame = t;
      }
      for (const r of window.__regionWatch || []) {
        let changed = uploads.some(u => meets(u, r.rect));
        if (r.pixels) {
          const [x, y, w, h] = r.rect;
          const px = new Uint32Array(w * h);
          gl.readPixels(x, gl.drawingBufferHeight - y - h, w, h, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(px.buffer));
          let hash = 0;
          for (const v of px)
            hash = (Math.imul(hash, 31) + v) | 0;
          changed = r.hash !== undefined && hash !== r.hash;
          r.hash = hash;
        }
        if (changed)
          r.changes.push(t);
      }
      uploads = [];
    };
    const texImage2D = gl.texImage2D, texSubImage2D = gl.texSubImage2D;
    gl.texImage2D = function (...args) {
      uploads.push([0, 0, Infinity, Infinity]);
      return texImage2D.apply(this, args);
    };
    gl.texSubImage2D = function (...args) {
      uploads.push(args.slice(2, 6));
      return texSubImage2D.apply(this, args);
    };
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = gl[name];
      gl[name] = function (...args) {
        const result = draw.apply(this, args);
        if (!pending) {
          pending = true;
          queueMicrotask(check);
        }
        return result;
      };
    }
    return gl;
  };
})();
"""


class Browser:
    """Headless Chromium with a fresh profile; language is a BCP 47 tag
    ("ru-RU", "en-US") that becomes both the interface language and the
    first of the accepted languages (navigator.language and languages)."""

    def __init__(self, language="en-US", viewport=VIEWPORT):
        self.language = language
        self.viewport = viewport
        self.profile = None
        self.driver = None

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="kavlin-chromium-")
        o = webdriver.ChromeOptions()
        o.binary_location = CHROMIUM
        for arg in (
            "--headless=new",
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
            self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=o)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        # The viewport exactly as asked, whatever the window around it.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": self.viewport[0], "height": self.viewport[1],
            "deviceScaleFactor": 1, "mobile": False})
        self.add_script(_FIRST_FRAME_HOOK)
        return self

    def __exit__(self, *exc):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def add_script(self, source):
        """Runs source in every page opened from now on, before the page's
        own scripts (as the first-frame hook runs)."""
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def open(self, url):
        """Opens url in the one tab and returns its Page."""
        self.driver.get(url)
        return Page(self.driver)


class Page:
    def __init__(self, driver, canvas="#qtcanvas"):
        self.driver = driver
        self.canvas = canvas

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_first_frame(self, timeout=60.0):
        """Milliseconds from the start of the page's navigation to the first
        frame that drew the window on the canvas; fails after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            ms = self.js("return window.__firstFrame === undefined ? null : window.__firstFrame")
            if ms is not None:
                return float(ms)
            if time.monotonic() > deadline:
                raise ToolError(f"no frame on the canvas within {timeout} s; "
                                f"loader status {self.loader_status()!r}; console: {self.console()}")
            time.sleep(0.05)

    def wait_for(self, condition, timeout=30.0):
        """Waits until the JavaScript expression condition is true in the
        page; fails naming it after timeout seconds."""
        deadline = time.monotonic() + timeout
        while not self.js(f"return Boolean({condition})"):
            if time.monotonic() > deadline:
                raise ToolError(f"not true within {timeout} s: {condition}")
            time.sleep(0.05)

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
        return self.driver.title

    def loader_status(self):
        """Qt's loader: Created, Loading, Running, Exited or Error."""
        return self.js("return typeof qtLoader === 'undefined' || !qtLoader ? null : qtLoader.status")

    def console(self):
        """What the page wrote to the console since the last call (Qt's
        qDebug and friends arrive here), as (level, text) pairs; level is
        Chromium's: SEVERE, WARNING, INFO, DEBUG."""
        return [(e["level"], e["message"]) for e in self.driver.get_log("browser")]

    def errors(self):
        """The errors the page wrote to the console since the last call,
        but for the icon a page without one is asked for."""
        return [text for level, text in self.console() if level == "SEVERE" and "favicon.ico" not in text]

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

    def screenshot(self, rect=None):
        """Exact pixels of rect (canvas coordinates; the whole canvas by
        default) as a pictures.Image, as the page shows them."""
        cx, cy, cw, ch = self.canvas_rect()
        x, y, w, h = rect or (0, 0, cw, ch)
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "fromSurface": True,
            "clip": {"x": cx + x, "y": cy + y, "width": w, "height": h, "scale": 1}})
        img = parse_png(base64.b64decode(shot["data"]))
        if (img.width, img.height) != (w, h):
            raise ToolError(f"screenshot is {img.width} x {img.height}, not {w} x {h}: "
                            f"device pixel ratio {self.device_pixel_ratio()}")
        return img

    def click(self, x, y, clicks=1):
        """A left click (clicks=2: a double click) at (x, y) of the canvas,
        through WebDriver's pointer actions: Chromium's own input pipeline,
        with pointer, mouse and focus events as from a real mouse."""
        cx, cy, _, _ = self.canvas_rect()
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(cx + x, cy + y)
        for _ in range(clicks):
            actions.pointer_action.click()
        actions.perform()

    def move(self, x, y):
        """Moves the pointer to (x, y) of the canvas, pressing nothing."""
        cx, cy, _, _ = self.canvas_rect()
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(cx + x, cy + y)
        actions.perform()

    def park(self):
        """Moves the pointer to the page's bottom right corner, off a canvas
        that does not fill the page: a button under the pointer is drawn
        hovered."""
        w, h = self.js("return [window.innerWidth, window.innerHeight]")
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(w - 4, h - 4)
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


def parse_png(data):
    """A PNG as an RGB pictures.Image (netpbm's pngtopnm drops the alpha
    channel, which Chromium's screenshots have opaque anyway)."""
    require("pngtopnm")
    pnm = subprocess.run(["pngtopnm"], input=data, capture_output=True, timeout=30)
    if pnm.returncode != 0:
        raise ToolError(f"pngtopnm failed: {pnm.stderr.decode(errors='replace').strip()}")
    return parse_ppm(pnm.stdout)
