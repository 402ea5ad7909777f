"""The minimal Qt program for the web (bench/web_floor) in Chromium, Firefox
and WebKit.

Usage: PYTHONPATH=tests /usr/bin/python3 -B tests/web/test_floor.py
FOLDER [--engines chromium,firefox,webkit] [--screenshot PNG] [unittest
options], FOLDER holding web_floor.html and what it loads
(build-web/floor); --engines names the engines of browser.ENGINES to check,
all by default.  Run by scripts/web.

In each engine, in a Russian and an English browser, each a fresh one whose
page is the program's 826 x 546 window (Qt shows a program's first window
full-screen in its canvas), served by a plain static server:

- the page runs without cross-origin isolation (no SharedArrayBuffer), and
  the browser language is what the page sees;
- the first frame shows the window, at 96 dpi, exactly the canvas's size,
  with the label's text where the program puts it and nothing else, in the
  same pixels whatever the language and the engine;
- a double click selects the label's word, a click clears it, Ctrl+A
  selects it again: the mouse and the keyboard reach the program.
"""

import os
import unittest

from browser import ENGINES, Keys
from kavlintest import pictures, runner
from server import Server

PAGE = "web_floor.html"
LANGUAGES = ("ru-RU", "en-US")
WINDOW = (826, 546)
LABEL = (20, 20, 60, 20)           # the label's place, with room for its text
# Where "Kavlin" leaves ink, set in Liberation Sans (the one face the floor
# brings) at its default size.
INK = (21, 22, 42, 13)
WORD = (35, 29)                    # inside "Kavlin"
# Also inside it, but too far from WORD for a click there to make a double or
# triple click of it.
OTHER = (58, 29)
FUSION_WINDOW = (239, 239, 239)    # Fusion's window colour
SELECTED = 100                     # fewer lit pixels than a selected word has


def highlighted(px):
    # Fusion's selection colour, (48, 140, 198), and its anti-aliased edges.
    r, g, b = px
    return b > 150 and r < 120 and b - r > 80


def ink_box(img):
    """(x, y, width, height) around every pixel that is not the window's
    background."""
    xs, ys = [], []
    for x, y, px in pictures.pixels(img, (0, 0, img.width, img.height)):
        if px != FUSION_WINDOW:
            xs.append(x)
            ys.append(y)
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if xs else None


def lit(img):
    """How many of the label's pixels are drawn selected."""
    return pictures.count(img, LABEL, highlighted)


def settled(page, done, tries=50):
    """The first screenshot for which done holds; the last one taken
    otherwise.  Waiting for any change would not do: the first press of a
    double click shows a text cursor, and a browser may still show that
    frame when the second press has already selected the word."""
    for _ in range(tries):
        img = page.screenshot()
        if done(img):
            return img
    return img


class FloorInTheBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = os.environ["KAVLIN_BINARY"]
        engines = os.environ.get("KAVLIN_ENGINES", ",".join(ENGINES)).split(",")
        cls.seen = {}
        with Server(folder) as server:
            for engine in engines:
                for language in LANGUAGES:
                    with ENGINES[engine](language, viewport=WINDOW) as b:
                        cls.seen[engine, language] = cls.drive(b.open(f"{server.url}/{PAGE}"))
        print("\npage open to first frame: " + ", ".join(
            f"{engine} {lang} {s['first_frame_ms']:.0f} ms" for (engine, lang), s in cls.seen.items()), flush=True)

    @staticmethod
    def drive(page):
        s = {"first_frame_ms": page.wait_first_frame()}
        s["status"] = page.loader_status()
        s["isolated"] = page.js("return window.crossOriginIsolated")
        s["languages"] = page.language()
        s["pixel_ratio"] = page.device_pixel_ratio()
        s["canvas_rect"] = page.canvas_rect()
        s["canvas_pixels"] = page.canvas_pixels()
        s["start"] = page.screenshot()

        page.click(*WORD, clicks=2)
        s["word_selected"] = settled(page, lambda img: lit(img) > SELECTED)
        page.click(*OTHER)
        s["cleared"] = settled(page, lambda img: lit(img) == 0)
        page.keys(Keys.CONTROL, "a")
        s["all_selected"] = settled(page, lambda img: lit(img) > SELECTED)
        s["errors"] = page.errors()
        shot = os.environ.get("KAVLIN_SCREENSHOT")
        if shot:
            pictures.save_png(s["start"], shot)
        return s

    def test_plain_static_page_in_the_browser_language(self):
        for (engine, language), s in self.seen.items():
            with self.subTest(engine=engine, language=language):
                self.assertFalse(s["isolated"], "the page must run without cross-origin isolation")
                self.assertEqual(s["status"], "Running")
                self.assertEqual(s["languages"], (language, language))
                self.assertEqual(s["errors"], [])

    def test_first_frame_is_the_window_at_96_dpi(self):
        for (engine, language), s in self.seen.items():
            with self.subTest(engine=engine, language=language):
                self.assertEqual(s["pixel_ratio"], 1)
                self.assertEqual(s["canvas_rect"], (0, 0, *WINDOW))
                self.assertEqual(s["canvas_pixels"], WINDOW)
                img = s["start"]
                self.assertEqual((img.width, img.height), WINDOW)
                self.assertEqual(ink_box(img), INK, "the label's text moved or changed its face or size")

    def test_same_pixels_in_every_engine_and_language(self):
        (first, s), *others = self.seen.items()
        for other, o in others:
            with self.subTest(first=first, other=other):
                self.assertEqual(len(pictures.changed(s["start"], o["start"])), 0)

    def test_mouse_and_keys_reach_the_program(self):
        for (engine, language), s in self.seen.items():
            with self.subTest(engine=engine, language=language):
                self.assertEqual(lit(s["start"]), 0)
                self.assertGreater(lit(s["word_selected"]), SELECTED, "a double click selects no word")
                self.assertEqual(lit(s["cleared"]), 0, "a click leaves the selection")
                self.assertGreater(lit(s["all_selected"]), SELECTED, "Ctrl+A selects nothing")


if __name__ == "__main__":
    runner.main({"--engines": "KAVLIN_ENGINES", "--screenshot": "KAVLIN_SCREENSHOT"})
