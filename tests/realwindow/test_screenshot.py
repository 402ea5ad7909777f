"""A screenshot of the real window at start-up, and what a person would
notice missing from it: the question icon, the lamp, the button glyphs.

Usage: PYTHONPATH=tests /usr/bin/python3 test_screenshot.py PATH/TO/kavlin
       [--output FILE.png] [unittest options]
The binary may come from KAVLIN_BINARY, the output path from
KAVLIN_SCREENSHOT; by default the picture goes to kavlin_startup.png in the
current directory (the build directory under CTest).  It is saved before any
check, so a failing run leaves the picture to look at.
"""

import colorsys
import os
import sys
import unittest

from kavlintest import kavlin, pictures, runner
from kavlintest.display import Display
from kavlintest.kavlin import LAMP, LAMP_PICTURE, QUESTION_PICTURE
from kavlintest.window import park_pointer

LOCALE = "ru_RU.UTF-8"

# Hue ranges in degrees for saturated, not too dark pixels.
HUES = {"blue": (190, 250), "green": (80, 160), "violet": (250, 310),
        "amber": (15, 55)}


def colour_name(px):
    h, s, v = colorsys.rgb_to_hsv(*(c / 255 for c in px))
    if s < 0.4 or v < 0.25:
        return None
    for name, (lo, hi) in HUES.items():
        if lo <= h * 360 < hi:
            return name
    return None


def count(img, rect, name):
    return pictures.count(img, rect, lambda px: colour_name(px) == name)


def split(rect, left_width):
    """rect's left part left_width wide, and the rest."""
    x, y, w, h = rect
    return (x, y, left_width, h), (x + left_width, y, w - left_width, h)


class StartupScreenshotTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        output = os.environ.get("KAVLIN_SCREENSHOT") or "kavlin_startup.png"
        with Display() as d:
            proc = kavlin.launch(d, kavlin.binary(), LOCALE)
            try:
                win = kavlin.main_window(d, proc, timeout=20)
                park_pointer(d)
                # The lamp blinks by itself; everything else must settle.
                cls.img = pictures.wait_stable(win, ignore=[LAMP])
            except BaseException:
                proc.report()
                raise
            win.close()
            proc.wait_exit(10)
        pictures.save_png(cls.img, output)
        print(f"\nscreenshot saved to {os.path.abspath(output)}", file=sys.stderr)

    def test_question_icon_is_drawn(self):
        colours = {px for _, _, px in pictures.pixels(self.img, QUESTION_PICTURE)}
        self.assertGreaterEqual(len(colours), 50, "icon looks flat or blank")
        # The icon is mostly a blue disc.
        self.assertGreater(count(self.img, QUESTION_PICTURE, "blue"), 48 * 48 // 5)

    def test_lamp_is_drawn(self):
        x, y, _, _ = LAMP
        background = pictures.pixel(self.img, x + 2, y + 2)   # panel, off the picture
        pts = [px for _, _, px in pictures.pixels(self.img, LAMP_PICTURE)]
        self.assertGreaterEqual(len(set(pts)), 20, "lamp looks flat or blank")
        drawn = sum(px != background for px in pts)
        self.assertGreater(drawn, len(pts) // 6, "lamp is mostly background")

    def test_glyphs_sit_left_of_the_captions(self):
        # (button, width of its glyph part, colours the glyph must have);
        # each glyph is centred together with its caption
        cases = (("StartStopButton", kavlin.START_STOP_BUTTON, 36, ("green",)),
                 ("QButton3", kavlin.SWAP_BUTTON, 72, ("violet", "amber")))
        for button, rect, glyph_width, colours in cases:
            glyph, caption = split(rect, glyph_width)
            for colour in colours:
                with self.subTest(button=button, colour=colour):
                    self.assertGreaterEqual(count(self.img, glyph, colour), 40,
                                            f"no {colour} glyph at the left")
                    self.assertEqual(count(self.img, caption, colour), 0,
                                     f"{colour} beside the caption")


if __name__ == "__main__":
    runner.main({"--output": "KAVLIN_SCREENSHOT"})
