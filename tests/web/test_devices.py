"""Kavlin in Chromium's device emulation, beside the Linux window at the
same scale.

Usage: PYTHONPATH=tests /usr/bin/python3 -B tests/web/test_devices.py
PATH/TO/kavlin --web FOLDER [unittest options].  PATH/TO/kavlin is the
Linux program built from the same sources, run on a private Xvfb; FOLDER
holds kavlin.html, what it loads and kavlin-layout.json (build-web).  Run by
scripts/web.

Each device of DEVICES is a fresh headless Chromium in a Russian browser
language that emulates its viewport (CSS pixels), device pixel ratio and,
for tablets and phones, touch with a phone's user agent (DevTools protocol:
Emulation.setDeviceMetricsOverride, setTouchEmulationEnabled); taps are
Input.dispatchTouchEvent, clicks the mouse.  On each:

- the whole window lies inside the viewport: at 1:1, centred, where it fits
  with a margin, else scaled down keeping its aspect ratio and filling the
  room within a step; the hint to turn the phone shows below the window,
  inside the viewport, on a phone upright and nowhere else;
- the canvas holds its displayed size times the device pixel ratio, within
  a pixel: crisp, not a picture stretched by CSS;
- a tap or click on the upper arrow of a₂ от, then on "Я сразу пойду
  пешком", and on the phone upright every control in turn, does what a
  click does in the Linux window: the same pixels, state by state, as the
  Linux program started with QT_SCALE_FACTOR = device pixel ratio × the
  page's scale, within test_kavlin's tolerance grown with the area; where
  the window's device size is not whole pixels (1.25 × 826) the browser
  stretches the canvas's whole pixels over it, and each pixel shown must be
  a blend of the Linux window's within a pixel of its place (a comparison
  that fails for the picture after the arrow and for a control one pixel
  off);
- touching the window neither zooms the page nor puts the focus where an
  on-screen keyboard would rise (the canvas asks for none).

Then one page (a laptop, 1280 x 800) is zoomed from 50 to 200 % and turned
about as a phone is, at run time (the viewport and ratio change together,
as Ctrl+Plus and Ctrl+Minus change them): after each change the window is
whole, crisp, reaches the canvas's edges, is drawn no finer than a device
pixel to its pixel when zoomed out, and responds (an arrow up and down
again); where its device size is whole pixels its pixels equal the Linux
window's at that scale in the same state.
"""

import base64
import math
import os
import time
import unittest

from browser import Browser, parse_png
from kavlintest import pictures, poll, runner
from kavlintest.display import Display
from kavlintest.kavlin import (AFROM, AFROM_DOWN, AFROM_UP, ATO, ATO_DOWN, ATO_UP, BUS, CLIENT_SIZE,
                               DESCRIPTION, LAMP, LEFT_GRAPH, PICTURE, PRECISION, QUESTION_LINE,
                               RIGHT_GRAPH, START_STOP, SWAP, WALK, Running)
from server import Server
import test_kavlin
from test_kavlin import keep

PAGE = "kavlin.html"
LANGUAGE, LOCALE = "ru-RU", "ru_RU.UTF-8"
# (name, CSS viewport, device pixel ratio, touch)
DEVICES = (
    ("laptop", (1280, 800), 1, False),
    ("laptop at 125 %", (1536, 864), 1.25, False),
    ("laptop at 200 %", (1440, 900), 2, False),
    ("tablet upright", (768, 1024), 2, True),
    ("tablet", (1024, 768), 2, True),
    ("phone", (844, 390), 3, True),
    ("phone upright", (390, 844), 3, True),
)
PHONE_UPRIGHT = "phone upright"
# Chrome on Android: Qt takes the phone's ways (its text input element in
# the page) from the user agent.
MOBILE_AGENT = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 "
                "(KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36")
# CSS pixels the page keeps free round a window it scales down, and the
# steps it scales by (826 x 546 is 59 x 39 times 14).
MARGIN, STEPS = 8, 14
# The Linux window's screen: room for the window at twice its size.
SCREEN = (1800, 1200)

# (state, control, where the window must change); the second part only on
# the phone upright.
WALK_THROUGH = (
    ("start", None, ()),
    ("a₂ от up", AFROM_UP, (AFROM, PRECISION)),
    ("one answer", WALK, (QUESTION_LINE,)),
)
EVERY_CONTROL = (
    ("a₂ от down", AFROM_DOWN, (AFROM, PRECISION)),
    ("a₂ до down", ATO_DOWN, (ATO, PRECISION)),
    ("a₂ до up", ATO_UP, (ATO, PRECISION)),
    ("bus", BUS, (QUESTION_LINE,)),
    ("other question", SWAP, (DESCRIPTION,)),
    ("question picture", PICTURE, (DESCRIPTION,)),
)
# The arrow of a₂ от up and down again: the window responds.
ARROWS = (
    ("up", AFROM_UP, (AFROM,)),
    ("down", AFROM_DOWN, (AFROM,)),
)
# Run-time changes of the zoomed laptop: (what, CSS viewport, ratio).
BASE = (1280, 800)
CHANGES = tuple((f"zoom {z:g}", (round(BASE[0] / z), round(BASE[1] / z)), z)
                for z in (2, 1.5, 1.25, 1.1, 0.9, 0.8, 2 / 3, 0.5, 1)) + (
    ("phone upright", (390, 844), 3),
    ("phone turned", (844, 390), 3),
)
# Qt's compositor clears the canvas to this grey where no window lies.
NO_WINDOW = (51, 51, 51)


def scaled(rect, scale):
    """A rectangle of the window's layout in the pixels of a picture drawn
    at scale: every pixel it touches."""
    x, y, w, h = rect
    x0, y0 = math.floor(x * scale), math.floor(y * scale)
    return x0, y0, math.ceil((x + w) * scale) - x0, math.ceil((y + h) * scale) - y0


def whole(length, scale):
    """Whether length layout pixels are whole pixels at scale."""
    return abs(length * scale - round(length * scale)) < 1e-9


def difference(a, b, scale):
    """(how many pixels differ outside the lamp, the largest difference of
    one of their channels), in pictures drawn at scale."""
    return test_kavlin.difference(a, b, scaled(LAMP, scale))


def alike(a, b, scale):
    return test_kavlin.alike(a, b, scaled(LAMP, scale), max(scale, 1) ** 2)


# Where the window's device size is not whole pixels (1.25 x 826 = 1032.5),
# the browser stretches the canvas's whole pixels over it: each pixel shown
# is then a blend of the Linux window's pixels within one pixel of its
# place, no channel beyond all of theirs (by more than BLEND_LEVELS, for
# rounding).  At most BLEND_MOST pixels outside the lamp may be no such
# blend: none; a comma drawn for a full stop makes a dozen.
BLEND_LEVELS, BLEND_MOST = 2, 0


def unblended(web, linux, scale):
    """The pixels of web, outside the lamp, that no blend of linux's pixels
    within one pixel of the same place gives."""
    lamp = [scaled(LAMP, scale)]
    web, linux = pictures.masked(web, lamp), pictures.masked(linux, lamp)
    out = []
    for x, y in pictures.changed(web, linux):
        near = [pictures.pixel(linux, i, j) for i in range(max(x - 1, 0), min(x + 2, linux.width))
                for j in range(max(y - 1, 0), min(y + 2, linux.height))]
        px = pictures.pixel(web, x, y)
        if any(not min(q[c] for q in near) - BLEND_LEVELS <= px[c] <= max(q[c] for q in near) + BLEND_LEVELS
               for c in range(3)):
            out.append((x, y))
    return out


def exact(scale):
    """Whether the window is whole pixels at scale."""
    return whole(CLIENT_SIZE[0], scale) and whole(CLIENT_SIZE[1], scale)


def emulate(driver, viewport, ratio, touch=False):
    """The browser as a device: its CSS viewport, device pixel ratio and,
    with touch, a phone's touch screen and user agent."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": viewport[0], "height": viewport[1], "deviceScaleFactor": ratio, "mobile": touch})
    if touch:
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        driver.execute_cdp_cmd("Emulation.setUserAgentOverride",
                               {"userAgent": MOBILE_AGENT, "platform": "Linux armv8l"})


class Screen:
    """The page's window on an emulated device: its place, and pictures
    and input in the window's layout pixels."""

    def __init__(self, page, touch):
        self.page, self.touch = page, touch

    def place(self):
        """Everything the checks read of the page's layout, at once."""
        return self.page.js("""
            const c = document.querySelector('#qtcanvas').getBoundingClientRect();
            const t = document.querySelector('#turn');
            const h = t.hidden ? null : t.getBoundingClientRect();
            const e = document.documentElement;
            return {viewport: [e.clientWidth, e.clientHeight], ratio: devicePixelRatio,
                    rect: [c.x, c.y, c.width, c.height],
                    pixels: [document.querySelector('#qtcanvas').width, document.querySelector('#qtcanvas').height],
                    hint: h && [h.x, h.y, h.width, h.height], scroll: [scrollX, scrollY],
                    zoom: visualViewport.scale};""")

    @property
    def scale(self):
        """Device pixels per layout pixel."""
        p = self.place()
        return p["ratio"] * p["rect"][2] / CLIENT_SIZE[0]

    def shot(self):
        """The canvas as the screen shows it, in device pixels: the page
        puts it on whole device pixels, which a clip in CSS pixels may miss
        by one."""
        p = self.place()
        r = p["ratio"]
        x, y, w, h = p["rect"]
        x0, y0, x1, y1 = (math.floor(v * r + 0.5) for v in (x, y, x + w, y + h))
        vw, vh = p["viewport"]
        data = self.page.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "fromSurface": True,
            "clip": {"x": 0, "y": 0, "width": vw, "height": vh, "scale": 1}})
        page = parse_png(base64.b64decode(data["data"]))
        return pictures.crop(page, (x0, y0, x1 - x0, y1 - y0))

    def click(self, point):
        """A tap with touch, else a click, at a point of the layout; the
        mouse is then parked off the window."""
        p = self.place()
        x, y, w, _ = p["rect"]
        s = w / CLIENT_SIZE[0]
        at = {"x": x + point[0] * s, "y": y + point[1] * s}
        cdp = self.page.driver.execute_cdp_cmd
        if self.touch:
            cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [at]})
            cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        else:
            for kind in ("mousePressed", "mouseReleased"):
                cdp("Input.dispatchMouseEvent", {"type": kind, **at, "button": "left", "clickCount": 1})
            cdp("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": 0, "y": 0})


def settle(ui, scale, before=None, changes=(), timeout=20.0):
    """The window's picture once every rect of changes differs from
    before's and the window has finished painting (outside the lamp)."""
    pictures.wait_changed(ui.shot, before, [scaled(r, scale) for r in changes], timeout=timeout)
    return pictures.wait_stable(ui.shot, timeout=timeout, ignore=[scaled(LAMP, scale)])


def walk(ui, scale, steps, before=None):
    """{state: picture} of the steps, from the window as it is (before, if
    its picture is at hand)."""
    seen = {}
    for state, control, changes in steps:
        if control:
            ui.click(control)
        seen[state] = before = settle(ui, scale, before, changes)
    return seen


def open_page(browser, url):
    page = browser.open(url)
    page.wait_first_frame()
    page.wait_for("getComputedStyle(document.querySelector('#qtcanvas')).visibility === 'visible'")
    return page


class KavlinOnDevices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = os.environ["KAVLIN_WEB"]
        cls.web, cls.linux, cls.changes = {}, {}, {}
        with Display(*SCREEN) as display, Server(folder) as server:
            url = server.url
            for name, viewport, ratio, touch in DEVICES:
                steps = WALK_THROUGH + (EVERY_CONTROL if name == PHONE_UPRIGHT else ())
                with Browser(LANGUAGE) as b:
                    emulate(b.driver, viewport, ratio, touch)
                    page = open_page(b, f"{url}/{PAGE}")
                    ui = Screen(page, touch)
                    s = cls.web[name] = {"place": ui.place(), "scale": ui.scale}
                    s.update(walk(ui, ui.scale, steps))
                    if touch:
                        s["touch"] = cls.touch_the_window(ui)
                    if name == PHONE_UPRIGHT:
                        ui.click(START_STOP)
                        s["drawing"] = cls.drawing(ui)
                    s["errors"] = page.errors()
                with Running(display, LOCALE, s["scale"], touch) as linux:
                    cls.linux[name] = walk(linux, s["scale"], steps)
            with Browser(LANGUAGE) as b:
                emulate(b.driver, BASE, 1)
                ui = Screen(open_page(b, f"{url}/{PAGE}"), touch=False)
                for what, viewport, ratio in CHANGES:
                    cls.changes[what] = cls.change(b, ui, viewport, ratio)
                cls.changes_errors = ui.page.errors()
            for what, c in cls.changes.items():
                if exact(c["scale"]):
                    with Running(display, LOCALE, c["scale"]) as linux:
                        c["linux"] = walk(linux, c["scale"], ARROWS, settle(linux, c["scale"]))["down"]
        for name, s in cls.web.items():
            scale, linux = s["scale"], cls.linux[name]
            if exact(scale):
                n, level = max(difference(s[state], linux[state], scale) for state in linux)
                seen = f"most pixels differing from Linux {n} (by up to {level})"
            else:
                n = max(len(unblended(s[state], linux[state], scale)) for state in linux)
                seen = f"most pixels no blend of Linux's {n}"
            print(f"\n{name}: scale {scale:.4g} (page {s['place']['rect'][2] / CLIENT_SIZE[0]:.4g}), "
                  f"canvas {s['place']['pixels']}, {seen}", end="", flush=True)
        print(flush=True)

    @staticmethod
    def touch_the_window(ui):
        """What touching does to the page: a pinch on the window, then taps
        on a bound and on the question's text."""
        p = ui.place()
        x, y, w, h = p["rect"]
        ui.page.driver.execute_cdp_cmd("Input.synthesizePinchGesture", {
            "x": x + w / 2, "y": y + h / 2, "scaleFactor": 2, "gestureSourceType": "touch"})
        t = {"after pinch": ui.place()}
        focus = "const e = document.activeElement; return [e.tagName, e.id, e.inputMode, e.readOnly];"
        for what, rect in (("bound", AFROM), ("question", DESCRIPTION)):
            ui.click((rect[0] + rect[2] // 2, rect[1] + rect[3] // 2))
            time.sleep(0.5)
            t[what] = ui.page.js(focus)
        return t

    @staticmethod
    def drawing(ui, timeout=20.0):
        """The picture once both graphs show both step colours (or the
        last one)."""
        s = ui.scale
        return poll(ui.shot, lambda img: all(min(pictures.step_colours(img, scaled(g, s))) >= 20
                                             for g in (LEFT_GRAPH, RIGHT_GRAPH)), timeout, interval=0)

    @staticmethod
    def change(browser, ui, viewport, ratio, timeout=20.0):
        """The page after the browser changed its viewport and ratio at run
        time: its place, its picture once settled, and whether an arrow
        still moves the bound and back."""
        emulate(browser.driver, viewport, ratio)
        # Laid out for the new viewport: until the page has placed the window
        # again, the last layout may overflow it, with a scroll bar.
        p = poll(ui.place, lambda p: abs(p["pixels"][0] - p["rect"][2] * ratio) <= 1
                 and math.isclose(p["ratio"], ratio, rel_tol=1e-6) and p["viewport"] == list(viewport), timeout)
        c = {"place": p, "scale": ui.scale}
        c["start"] = settle(ui, c["scale"])
        c.update(walk(ui, c["scale"], ARROWS, c["start"]))
        return c

    def each_device(self):
        for name, viewport, ratio, touch in DEVICES:
            with self.subTest(device=name):
                yield name, viewport, ratio, touch, self.web[name]

    def assertWholeAndCrisp(self, place, ratio):
        vw, vh = place["viewport"]
        x, y, w, h = place["rect"]
        # The browser keeps the ratio in single precision.
        self.assertAlmostEqual(place["ratio"], ratio, delta=1e-6)
        self.assertTrue(x >= 0 and y >= 0 and x + w <= vw and y + h <= vh,
                        f"window {place['rect']} not inside the viewport {vw} x {vh}")
        self.assertEqual(place["scroll"], [0, 0])
        self.assertAlmostEqual(w / h, CLIENT_SIZE[0] / CLIENT_SIZE[1], delta=1e-9)
        for shown, held in zip((w, h), place["pixels"]):
            self.assertLessEqual(abs(shown * ratio - held), 1,
                                 f"canvas holds {place['pixels']} for {w} x {h} CSS pixels at {ratio}")

    def test_window_whole_crisp_and_scaled_to_fit(self):
        for name, viewport, ratio, _, s in self.each_device():
            p = s["place"]
            self.assertEqual(p["viewport"], list(viewport))
            self.assertWholeAndCrisp(p, ratio)
            x, y, w, h = p["rect"]
            vw, vh = viewport
            if vw >= CLIENT_SIZE[0] + 2 * MARGIN and vh >= CLIENT_SIZE[1] + 2 * MARGIN:
                self.assertEqual([w, h], list(CLIENT_SIZE), "scaled though it fits")
                self.assertLessEqual(abs(x - (vw - w) / 2), 1, "not centred")
                self.assertLessEqual(abs(y - (vh - h) / 2), 1, "not centred")
            else:
                room = vh - 2 * MARGIN - (p["hint"][3] if p["hint"] else 0)
                fill = max(w / (vw - 2 * MARGIN), h / room)
                self.assertGreater(fill, 1 - 1 / STEPS, f"{w} x {h} leaves room unused")
            if name == PHONE_UPRIGHT:
                hx, hy, hw, hh = p["hint"] or (0, 0, 0, 0)
                self.assertTrue(p["hint"], "no hint to turn the phone")
                self.assertGreaterEqual(hy, y + h, "the hint lies on the window")
                self.assertLessEqual(hy + hh, vh, "the hint lies outside the viewport")
            else:
                self.assertIsNone(p["hint"])
            self.assertEqual(s["errors"], [])

    def test_taps_and_clicks_do_what_clicks_do_on_linux(self):
        for name, _, _, _, s in self.each_device():
            scale = s["scale"]
            before = None
            for state, _, changes in WALK_THROUGH + EVERY_CONTROL:
                if state not in self.linux[name]:
                    continue
                with self.subTest(state=state):
                    web, linux = s[state], self.linux[name][state]
                    # What the control changes, changed, whatever the scale.
                    for rect in changes:
                        r = scaled(rect, scale)
                        self.assertTrue(pictures.crop(web, r) != pictures.crop(before, r),
                                        f"{state}: the window at {rect} stays as it was")
                    before = web
                    if exact(scale):
                        n, level = difference(web, linux, scale)
                        if not alike(web, linux, scale):
                            self.fail(f"{n} pixels differ, by up to {level}; "
                                      + keep(f"{name}-{state}", web, linux))
                    else:
                        off = unblended(web, linux, scale)
                        if len(off) > BLEND_MOST:
                            self.fail(f"{len(off)} pixels are no blend of the Linux window's near them, "
                                      f"first {off[:5]}; " + keep(f"{name}-{state}", web, linux))

    def test_blends_tell_another_state_and_a_control_one_pixel_off(self):
        # The device whose window is not whole pixels, against the Linux
        # window after the arrow (another bound, another precision) and with
        # a control one pixel off.
        name = next(name for name, s in self.web.items() if not exact(s["scale"]))
        s, linux = self.web[name], self.linux[name]
        scale = s["scale"]
        self.assertLessEqual(len(unblended(s["start"], linux["start"], scale)), BLEND_MOST)
        for what, other in (("after the arrow", linux["a₂ от up"]),
                            *((f"{control} moved", test_kavlin.moved(linux["start"], scaled(rect, scale), dx, dy))
                              for control, rect, dx, dy in test_kavlin.MOVED)):
            with self.subTest(linux=what):
                self.assertGreater(len(unblended(s["start"], other, scale)), BLEND_MOST, "passes for a blend")

    def test_touch_neither_zooms_nor_raises_a_keyboard(self):
        for name, _, _, touch, s in self.each_device():
            if not touch:
                continue
            t = s["touch"]
            self.assertEqual(t["after pinch"]["zoom"], 1, "a pinch on the window zooms the page")
            self.assertEqual(t["after pinch"]["scroll"], [0, 0])
            for what in ("bound", "question"):
                tag, ident, mode, _ = t[what]
                self.assertEqual((tag, ident), ("CANVAS", "qtcanvas"), f"a tap on the {what} focuses {t[what]}")
                self.assertEqual(mode, "none", "the canvas asks for an on-screen keyboard")

    def test_drawing_on_the_phone(self):
        s = self.web[PHONE_UPRIGHT]
        for graph in (LEFT_GRAPH, RIGHT_GRAPH):
            blue, green = pictures.step_colours(s["drawing"], scaled(graph, s["scale"]))
            self.assertGreaterEqual(min(blue, green), 20, f"graph at {graph}: {blue} blue, {green} green")

    def test_zoom_and_turning_at_run_time(self):
        for what, viewport, ratio in CHANGES:
            with self.subTest(change=what):
                c = self.changes[what]
                self.assertEqual(c["place"]["viewport"], list(viewport))
                self.assertWholeAndCrisp(c["place"], ratio)
                start = c["start"]
                w, h = start.width, start.height
                edges = [(0, 0, w, 1), (0, h - 1, w, 1), (0, 0, 1, h), (w - 1, 0, 1, h)]
                self.assertEqual(sum(pictures.count(start, e, lambda px: px == NO_WINDOW) for e in edges), 0,
                                 "the window does not reach the canvas's edges")
                if ratio < 1:
                    self.assertGreaterEqual(c["scale"], 1 - 1e-9, "the window drawn finer than a device pixel")
                bound = scaled(AFROM, c["scale"])
                self.assertTrue(pictures.crop(c["up"], bound) != pictures.crop(start, bound),
                                "the arrow does not move the bound")
                self.assertTrue(pictures.crop(c["down"], bound) != pictures.crop(c["up"], bound),
                                "the lower arrow does not move it back")
                if "linux" in c:
                    n, level = difference(c["down"], c["linux"], c["scale"])
                    if not alike(c["down"], c["linux"], c["scale"]):
                        self.fail(f"{n} pixels differ from the Linux window, by up to {level}; "
                                  + keep(f"change-{what}", c["down"], c["linux"]))
        self.assertEqual(self.changes_errors, [])


if __name__ == "__main__":
    runner.main({"--web": "KAVLIN_WEB"})
