"""Kavlin in Chromium, Firefox and WebKit, beside the Linux program's own
window.

Usage: PYTHONPATH=tests /usr/bin/python3 -B tests/web/test_kavlin.py
PATH/TO/kavlin --web FOLDER [--engines chromium,firefox,webkit]
[--screenshot PNG] [unittest options].  PATH/TO/kavlin is the Linux program
built from the same sources, run on a private Xvfb; FOLDER holds
kavlin.html, what it loads and kavlin-layout.json (build-web).  --engines
names the engines of browser.ENGINES to check, all by default.  Run by
scripts/web.

In each engine, for a Russian and an English browser (ru-RU, en-US), each a
fresh browser at 96 dpi whose page comes from a plain static server, and
the Linux program in the matching locale (ru_RU.UTF-8, en_US.UTF-8), the
same walk through the window: start, the upper arrow of a₂ от, its lower
arrow, "Я сразу пойду пешком", "Понадеюсь на автобус", Ctrl+Z; the window
has the focus and the pointer is parked off it, and each picture is taken
once the window has settled.  Then "Рисовать" in the browser.

- the page: its title, no errors (browser.Page.errors says what each engine
  can see of its console), the download's bar full, the window shown
  centred at 826 x 546 at 96 dpi;
  printed per engine: the time from opening the page to the first frame,
  the steps the animation shows a second, and how long the engine's checks
  took;
- every picture of the walk equals the Linux window's in the same state,
  outside the blinking lamp, up to text anti-aliasing;
- that tolerance fails for the Linux window with its faces resolved to
  others (a fontconfig file of the test's own) and for a control moved by
  one pixel;
- what the steps do: the arrows move the bound and the precision and back,
  each answer changes the question, Ctrl+Z takes the second answer back, and
  the bound's text follows the browser language;
- "Рисовать" animates both graphs in the two step colours.

--screenshot PNG saves the Russian Chromium's window after that, the
animation stopped (docs/kavlin-web.png).
"""

import os
import tempfile
import time
import unittest

from browser import ENGINES, Keys
from kavlintest import pictures, poll, runner
from kavlintest.display import Display
from kavlintest.kavlin import (AFROM, AFROM_DOWN, AFROM_UP, ATO, BUS, CLIENT_SIZE,
                               DESCRIPTION, LAMP, LEFT_GRAPH, PRECISION, QUESTION_LINE,
                               RIGHT_GRAPH, START_STOP, START_STOP_BUTTON, UPDOWN_AFROM, WALK, Running)
from kavlintest.pictures import Image
from server import Server

PAGE = "kavlin.html"
# Browser language and the Linux locale that writes numbers the same way.
LANGUAGES = {"ru-RU": "ru_RU.UTF-8", "en-US": "en_US.UTF-8"}
TITLE = "Kavlin"
VIEWPORT = (1024, 768)

# Text anti-aliasing may differ a little, nothing else: at most this many
# pixels outside the lamp differ, none by more than this much in a channel.
MOST_PIXELS = 200
MOST_LEVELS = 32

UNDO = "Ctrl+Z"
# (state, what the person does, where the window must change); the same
# walk in the browser and on Linux.
WALK_THROUGH = (
    ("start", None, ()),
    ("a₂ от up", AFROM_UP, (AFROM, PRECISION)),
    ("a₂ от down", AFROM_DOWN, (AFROM, PRECISION)),
    ("one answer", WALK, (QUESTION_LINE,)),
    ("two answers", BUS, (QUESTION_LINE,)),
    (UNDO, UNDO, (QUESTION_LINE,)),
)
DIALOGUE = (AFROM, ATO, PRECISION, DESCRIPTION, QUESTION_LINE)

# How long the animation's steps shown are counted, with nothing else asked
# of the page.
STEPS_SECONDS = 4.0

# The two graphs.
GRAPHS = (LEFT_GRAPH, RIGHT_GRAPH)

# Liberation rejected, so that every face the window names resolves to
# another one, as on a machine without fonts-liberation.
OTHER_FACES = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><glob>*/liberation/*</glob></rejectfont></selectfont>
</fontconfig>
"""
# Controls moved by one pixel in a picture: (name, rectangle, dx, dy).
MOVED = (
    ("arrows of a₂ от", UPDOWN_AFROM, 1, 0),
    ("precision", PRECISION, 0, 1),
)


def difference(a, b, lamp=LAMP):
    """(how many pixels differ outside the lamp, the largest difference of
    one of their channels)."""
    a, b = pictures.masked(a, [lamp]), pictures.masked(b, [lamp])
    changed = pictures.changed(a, b)
    level = max((max(abs(p - q) for p, q in zip(pictures.pixel(a, x, y), pictures.pixel(b, x, y)))
                 for x, y in changed), default=0)
    return len(changed), level


def alike(a, b, lamp=LAMP, area=1):
    """Whether a and b differ only as text anti-aliasing may, in pictures
    area times the window's."""
    n, level = difference(a, b, lamp)
    return n <= MOST_PIXELS * area and level <= MOST_LEVELS


def keep(name, *images):
    """Saves pictures of a failing comparison to look at; says where."""
    folder = os.path.join(tempfile.gettempdir(), "kavlin-web-checks")
    os.makedirs(folder, exist_ok=True)
    for i, img in enumerate(images):
        pictures.save_png(img, os.path.join(folder, f"{name}-{i}.png".replace(" ", "-")))
    return f"pictures in {folder}"


def moved(img, rect, dx, dy):
    """img with the pixels of rect drawn dx, dy further on."""
    x0, y0, w, h = rect
    data = bytearray(img.data)
    for y in range(y0, y0 + h):
        src, dst = 3 * (y * img.width + x0), 3 * ((y + dy) * img.width + x0 + dx)
        data[dst:dst + 3 * w] = img.data[src:src + 3 * w]
    return Image(img.width, img.height, bytes(data))


def regions(img, rects):
    return [pictures.crop(img, r) for r in rects]


def settle(ui, before=None, changes=(), timeout=15.0):
    """The window's picture once every rect of changes differs from
    before's and the window has finished painting (outside the lamp)."""
    pictures.wait_changed(ui.shot, before, changes, timeout=timeout)
    return pictures.wait_stable(ui.shot, timeout=timeout, ignore=[LAMP])


def walk_through(ui):
    """{state: picture} of WALK_THROUGH."""
    seen, before = {}, None
    for state, action, changes in WALK_THROUGH:
        if action == UNDO:
            ui.undo()
        elif action:
            ui.click(action)
        seen[state] = before = settle(ui, before, changes)
    return seen


class Web:
    """The page in the browser, once its window is shown."""

    def __init__(self, browser, url):
        self.page = browser.open(url)
        self.first_frame_ms = self.page.wait_first_frame()
        self.page.wait_for("getComputedStyle(document.querySelector('#qtcanvas')).visibility === 'visible'")
        self.page.park()

    def shot(self):
        return self.page.screenshot()

    def click(self, point):
        self.page.click(*point)
        self.page.park()

    def undo(self):
        self.page.keys(Keys.CONTROL, "z")

    def draw(self, s, timeout=15.0):
        """Starts the animation; s gets the picture once both graphs show
        both step colours ("drawing"), the next one whose graphs differ
        ("later"), and the steps shown a second over STEPS_SECONDS after
        that ("steps_per_second"): a step shown is a frame that repaints a
        graph."""
        self.click(START_STOP)
        deadline = time.monotonic() + timeout
        drawing = s["drawing"] = poll(self.shot, lambda img: all(min(pictures.step_colours(img, g)) >= 20
                                                                 for g in GRAPHS), timeout, interval=0)
        s["later"] = poll(self.shot, lambda img: regions(img, GRAPHS) != regions(drawing, GRAPHS),
                          deadline - time.monotonic(), interval=0)
        self.page.watch(*GRAPHS)
        time.sleep(STEPS_SECONDS)
        frames = set().union(*self.page.changes())
        s["steps_per_second"] = len(frames) / STEPS_SECONDS

    def stop(self):
        """Stops the animation; the window at rest."""
        before = self.shot()
        self.click(START_STOP)
        return settle(self, before, (START_STOP_BUTTON,))


class KavlinInTheBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = os.environ["KAVLIN_WEB"]
        shot = os.environ.get("KAVLIN_SCREENSHOT")
        cls.engines = os.environ.get("KAVLIN_ENGINES", ",".join(ENGINES)).split(",")
        # {language: pictures} on Linux; {(engine, language): what was seen}.
        cls.web, cls.linux, seconds = {}, {}, {}
        with Display() as display, Server(folder) as server, tempfile.TemporaryDirectory() as tmp:
            url = server.url
            for language, locale in LANGUAGES.items():
                with Running(display, locale) as ui:
                    cls.linux[language] = walk_through(ui)
            for engine in cls.engines:
                t0 = time.monotonic()
                for language in LANGUAGES:
                    with ENGINES[engine](language, viewport=VIEWPORT) as b:
                        s = cls.web[engine, language] = cls.walk_in(b, f"{url}/{PAGE}")
                        if shot and (engine, language) == ("chromium", "ru-RU"):
                            # Round every value of the interval a few times.
                            time.sleep(3)
                            pictures.save_png(s["ui"].stop(), shot)
                        s["errors"] = s.pop("ui").page.errors()
                seconds[engine] = time.monotonic() - t0
            faces = os.path.join(tmp, "fonts.conf")
            with open(faces, "w", encoding="utf-8") as f:
                f.write(OTHER_FACES)
            with Running(display, LANGUAGES["ru-RU"], extra_env={"FONTCONFIG_FILE": faces}) as ui:
                cls.other_faces = settle(ui)
        print(flush=True)
        for engine in cls.engines:
            seen = [(language, cls.web[engine, language]) for language in LANGUAGES]
            print(f"{ENGINES[engine].name}: page open to first frame " + ", ".join(
                f"{lang} {s['first_frame_ms']:.0f} ms" for lang, s in seen) + "; animating " + ", ".join(
                f"{lang} {s['steps_per_second']:.1f} steps/s" for lang, s in seen) + "; most pixels differing "
                "from the Linux window in a state (by up to) " + ", ".join(
                "{} {} ({})".format(lang, *max(difference(s[state], cls.linux[lang][state])
                                              for state, _, _ in WALK_THROUGH)) for lang, s in seen)
                + f"; checks took {seconds[engine]:.0f} s", flush=True)

    @staticmethod
    def walk_in(browser, url):
        """What the page shows in browser through the walk and the
        animation; "ui" is the page, the animation still running."""
        ui = Web(browser, url)
        s = walk_through(ui)
        s["ui"] = ui
        s["first_frame_ms"] = ui.first_frame_ms
        s["title"] = ui.page.title()
        s["pixel_ratio"] = ui.page.device_pixel_ratio()
        s["canvas_rect"] = ui.page.canvas_rect()
        s["canvas_pixels"] = ui.page.canvas_pixels()
        s["download"] = ui.page.js("return document.querySelector('#progress').value")
        ui.draw(s)
        return s

    def test_page_shows_the_window_centred_at_96_dpi(self):
        w, h = CLIENT_SIZE
        for (engine, language), s in self.web.items():
            with self.subTest(engine=engine, language=language):
                self.assertEqual(s["title"], TITLE)
                self.assertEqual(s["pixel_ratio"], 1)
                self.assertEqual(s["canvas_rect"], ((VIEWPORT[0] - w) // 2, (VIEWPORT[1] - h) // 2, w, h))
                self.assertEqual(s["canvas_pixels"], CLIENT_SIZE)
                # Every byte of the program counted on its way, in this engine.
                self.assertEqual(s["download"], 100)
                self.assertEqual(s["errors"], [])

    def test_pixels_equal_the_linux_window(self):
        for (engine, language), s in self.web.items():
            for state, _, _ in WALK_THROUGH:
                with self.subTest(engine=engine, language=language, state=state):
                    web, linux = s[state], self.linux[language][state]
                    n, level = difference(web, linux)
                    if n > MOST_PIXELS or level > MOST_LEVELS:
                        where = keep(f"{engine}-{language}-{state}", web, linux)
                        self.fail(f"{n} pixels differ, by up to {level}; {where}")

    def test_tolerance_sees_other_faces_and_a_control_one_pixel_off(self):
        web, linux = self.web[self.engines[0], "ru-RU"]["start"], self.linux["ru-RU"]["start"]
        self.assertTrue(alike(linux, web))
        self.assertFalse(alike(self.other_faces, web),
                         f"other faces pass: {difference(self.other_faces, web)}")
        for name, rect, dx, dy in MOVED:
            with self.subTest(moved=name):
                off = moved(linux, rect, dx, dy)
                self.assertFalse(alike(off, web), f"passes moved: {difference(off, web)}")

    def test_arrows_answers_and_undo(self):
        numbers = (AFROM, PRECISION)
        for (engine, language), s in self.web.items():
            with self.subTest(engine=engine, language=language):
                self.assertTrue(regions(s["a₂ от up"], numbers) != regions(s["start"], numbers),
                                "the upper arrow leaves the bound or the precision as they were")
                self.assertTrue(regions(s["a₂ от down"], numbers) == regions(s["start"], numbers),
                                "the lower arrow does not take the bound back")
                for state, after in (("one answer", "a₂ от down"), ("two answers", "one answer")):
                    self.assertTrue(regions(s[state], [QUESTION_LINE]) != regions(s[after], [QUESTION_LINE]),
                                    f"{state}: the question stays")
                self.assertTrue(regions(s[UNDO], DIALOGUE) == regions(s["one answer"], DIALOGUE),
                                "Ctrl+Z does not take the second answer back")

    def test_numbers_follow_the_browser_language(self):
        for engine in self.engines:
            with self.subTest(engine=engine):
                ru, en = self.web[engine, "ru-RU"], self.web[engine, "en-US"]
                self.assertTrue(regions(ru["start"], [AFROM]) == regions(en["start"], [AFROM]))
                self.assertTrue(regions(ru["a₂ от up"], [AFROM]) != regions(en["a₂ от up"], [AFROM]),
                                "-0,95 and -0.95 look the same: the browser language is not followed")

    def test_drawing_animates_both_graphs_in_the_step_colours(self):
        for (engine, language), s in self.web.items():
            with self.subTest(engine=engine, language=language):
                for graph in GRAPHS:
                    blue, green = pictures.step_colours(s["drawing"], graph)
                    self.assertGreaterEqual(blue, 20, f"graph at {graph}: blue")
                    self.assertGreaterEqual(green, 20, f"graph at {graph}: green")
                self.assertTrue(regions(s["later"], GRAPHS) != regions(s["drawing"], GRAPHS),
                                "the graphs stand still")


if __name__ == "__main__":
    runner.main({"--web": "KAVLIN_WEB", "--engines": "KAVLIN_ENGINES", "--screenshot": "KAVLIN_SCREENSHOT"})
