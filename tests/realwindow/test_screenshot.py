"""A screenshot of the real window at start-up, and what a person would
notice missing from it: the question icon, the lamp, the button glyphs.

Usage: /usr/bin/python3 test_screenshot.py PATH/TO/kavlin [--output FILE.png]
       [unittest options]
The binary may come from KAVLIN_BINARY, the output path from
KAVLIN_SCREENSHOT; by default the picture goes to kavlin_startup.png in the
current directory (the build directory under CTest).  It is saved before any
check, so a failing run leaves the picture to look at.
"""

import colorsys
import os
import sys
import unittest

sys.dont_write_bytecode = True       # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "scripts"))
import xwin  # noqa: E402

BINARY = os.environ.get("KAVLIN_BINARY")
OUTPUT = os.environ.get("KAVLIN_SCREENSHOT") or "kavlin_startup.png"
LOCALE = "ru_RU.UTF-8"
TITLE = "Kavlin double"
LAMP = (390, 0, 48, 48)

# Window-relative rectangles (x, y, w, h).
ICON = (766, 381, 48, 48)            # question icon
LAMP_PICTURE = (398, 8, 32, 32)
START = (12, 504, 92, 32)            # "Рисовать"
SWAP = (630, 504, 184, 32)           # "Изменить вопрос"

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
    return sum(colour_name(px) == name for _, _, px in xwin.pixels(img, rect))


def split(rect, left_width):
    """rect's left part left_width wide, and the rest."""
    x, y, w, h = rect
    return (x, y, left_width, h), (x + left_width, y, w - left_width, h)


class StartupScreenshotTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with xwin.Session() as s:
            proc = s.launch(BINARY, LOCALE)
            try:
                win = xwin.find_window(proc.pid, TITLE, timeout=20)
                xwin.park_pointer()
                # The lamp blinks by itself; everything else must settle.
                cls.img = xwin.wait_stable(win, ignore=[LAMP])
            except BaseException:
                sys.stderr.write("--- program output ---\n" + xwin.program_log(proc))
                raise
            xwin.close_window(win)
            xwin.wait_exit(proc, 10)
        xwin.save_png(cls.img, OUTPUT)
        print(f"\nscreenshot saved to {os.path.abspath(OUTPUT)}", file=sys.stderr)

    def test_question_icon_is_drawn(self):
        colours = {px for _, _, px in xwin.pixels(self.img, ICON)}
        self.assertGreaterEqual(len(colours), 50, "icon looks flat or blank")
        # The icon is mostly a blue disc.
        self.assertGreater(count(self.img, ICON, "blue"), 48 * 48 // 5)

    def test_lamp_is_drawn(self):
        x, y, _, _ = LAMP
        background = xwin.pixel(self.img, x + 2, y + 2)   # panel, off the picture
        pts = [px for _, _, px in xwin.pixels(self.img, LAMP_PICTURE)]
        self.assertGreaterEqual(len(set(pts)), 20, "lamp looks flat or blank")
        drawn = sum(px != background for px in pts)
        self.assertGreater(drawn, len(pts) // 6, "lamp is mostly background")

    def test_glyphs_sit_left_of_the_captions(self):
        # (button, width of its glyph part, colours the glyph must have);
        # each glyph is centred together with its caption
        cases = (("StartStopButton", START, 36, ("green",)),
                 ("QButton3", SWAP, 72, ("violet", "amber")))
        for button, rect, glyph_width, colours in cases:
            glyph, caption = split(rect, glyph_width)
            for colour in colours:
                with self.subTest(button=button, colour=colour):
                    self.assertGreaterEqual(count(self.img, glyph, colour), 40,
                                            f"no {colour} glyph at the left")
                    self.assertEqual(count(self.img, caption, colour), 0,
                                     f"{colour} beside the caption")


if __name__ == "__main__":
    args = sys.argv[1:]
    if args and not args[0].startswith("-"):
        BINARY = args.pop(0)
    if "--output" in args:
        i = args.index("--output")
        OUTPUT = args[i + 1]
        del args[i:i + 2]
    if not BINARY or not os.access(BINARY, os.X_OK):
        sys.exit(f"usage: {sys.argv[0]} PATH/TO/kavlin [--output FILE.png] "
                 f"[unittest options] (or KAVLIN_BINARY); got {BINARY!r}")
    unittest.main(argv=[sys.argv[0], *args], verbosity=2)
