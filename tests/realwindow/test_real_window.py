"""The real program in a real X window (Xvfb), driven as a person drives it.

Usage: /usr/bin/python3 test_real_window.py PATH/TO/kavlin [unittest options]
(or set KAVLIN_BINARY).  For each of ru_RU.UTF-8 and en_US.UTF-8: the window
appears with its title, one click on the upper arrow next to the lower bound
changes the bound and the precision on screen and nothing unrelated, and the
window manager's close ends the program with code 0.
"""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True       # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "scripts"))
import xwin  # noqa: E402

BINARY = os.environ.get("KAVLIN_BINARY")

TITLE = "Kavlin double"
CLIENT_SIZE = (826, 546)
# Window-relative rectangles (x, y, w, h).
AFROM = (600, 16, 56, 18)            # edit showing the interval's lower bound
UPDOWN_AFROM = (656, 16, 18, 18)
UPPER_ARROW = (656 + 9, 16 + 4)      # middle of the up-down's top half
PRECISION = (477, 14, 66, 24)        # precision value, right of "ρ="
QUESTION = (14, 480, 752, 24)        # question line: recomposed for the interval
LAMP = (390, 0, 48, 48)              # blinks on a timer of its own
EXPECTED_TO_CHANGE = (AFROM, UPDOWN_AFROM, PRECISION, QUESTION)


def inside(point, rect):
    x, y = point
    rx, ry, rw, rh = rect
    return rx <= x < rx + rw and ry <= y < ry + rh


def ink_box(img, rect, is_ink):
    """(left, top, right, bottom) of the pixels inside rect for which
    is_ink(rgb) holds, or None when there are none."""
    pts = [(x, y) for x, y, px in xwin.pixels(img, rect) if is_ink(px)]
    if not pts:
        return None
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return min(xs), min(ys), max(xs), max(ys)


def dark(px):
    return sum(px) < 3 * 128


def edit_ink(img):
    """Extent of whatever is drawn in the edit's interior (text, or the
    selection behind it): pixels unlike the interior's far-right end, which
    no short number reaches."""
    x, y, w, h = AFROM
    inner = (x + 3, y + 3, w - 6, h - 6)
    base = xwin.pixel(img, x + w - 5, y + h // 2)
    return ink_box(img, inner, lambda px: px != base)


class Run:
    """What one start of the program showed, gathered before any assertion
    so that the program is always closed and both locales can be compared."""

    def __init__(self, locale):
        with xwin.Session() as s:
            proc = s.launch(BINARY, locale)
            try:
                self.observe(proc)
            except BaseException:
                sys.stderr.write(f"--- program output ({locale}) ---\n"
                                 + xwin.program_log(proc))
                raise

    def observe(self, proc):
        win = xwin.find_window(proc.pid, TITLE, timeout=20)
        self.name = xwin.window_name(win)
        xwin.park_pointer()
        self.before = xwin.wait_stable(win, ignore=[LAMP])

        xwin.click(win, *UPPER_ARROW)
        xwin.park_pointer()
        # The click is handled asynchronously: wait until both places have
        # been repainted (or give up and let the assertions say what is
        # missing), then until painting has settled.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            now = xwin.screenshot(win)
            diff = xwin.changed(xwin.masked(self.before, [LAMP]),
                                xwin.masked(now, [LAMP]))
            if (any(inside(p, AFROM) for p in diff)
                    and any(inside(p, PRECISION) for p in diff)):
                break
            time.sleep(0.05)
        self.after = xwin.wait_stable(win, ignore=[LAMP])

        self.alive_before_close = proc.poll() is None
        xwin.close_window(win)
        try:
            self.exit_code, self.exit_error = xwin.wait_exit(proc, 10), None
        except xwin.XwinError as e:
            self.exit_code, self.exit_error = None, str(e)


_runs = {}


def run(locale):
    if locale not in _runs:
        _runs[locale] = Run(locale)
    return _runs[locale]


class RealWindowTest(unittest.TestCase):

    def check_locale(self, locale):
        r = run(locale)
        self.assertEqual(r.name, TITLE)
        self.assertEqual(r.before[:2], CLIENT_SIZE, "client area size")

        diff = xwin.changed(xwin.masked(r.before, [LAMP]),
                            xwin.masked(r.after, [LAMP]))
        self.assertTrue(any(inside(p, AFROM) for p in diff),
                        "the lower bound's edit did not change")
        self.assertTrue(any(inside(p, PRECISION) for p in diff),
                        "the precision did not change")
        stray = sorted(p for p in diff
                       if not any(inside(p, rc) for rc in EXPECTED_TO_CHANGE))
        self.assertEqual(stray[:10], [], f"{len(stray)} pixels changed elsewhere")

        # -1 -> -0.95 and 0.5 -> 0.4875: both texts get longer.
        for what, before, after in (
                ("lower bound", edit_ink(r.before), edit_ink(r.after)),
                ("precision", ink_box(r.before, PRECISION, dark),
                 ink_box(r.after, PRECISION, dark))):
            with self.subTest(what):
                self.assertIsNotNone(before, "nothing shown before the click")
                self.assertIsNotNone(after, "nothing shown after the click")
                self.assertGreater(after[2] - after[0], before[2] - before[0],
                                   "text did not get longer")

        self.assertTrue(r.alive_before_close, "program ended before the close")
        self.assertIsNone(r.exit_error)
        self.assertEqual(r.exit_code, 0)

    def test_ru_RU(self):
        self.check_locale("ru_RU.UTF-8")

    def test_en_US(self):
        self.check_locale("en_US.UTF-8")

    def test_decimal_separator_follows_locale(self):
        ru, en = run("ru_RU.UTF-8"), run("en_US.UTF-8")
        # "-1" has no separator and must look the same in both.
        self.assertTrue(xwin.crop(ru.before, AFROM) == xwin.crop(en.before, AFROM),
                        "-1 looks different in the two locales")
        self.assertTrue(xwin.crop(ru.after, AFROM) != xwin.crop(en.after, AFROM),
                        "-0,95 and -0.95 look the same")
        # Digits sit on the baseline; a comma reaches below it, a full stop
        # does not: the lowest ink of "0,5" is lower than that of "0.5".
        for img in ("before", "after"):
            with self.subTest(img):
                ru_box = ink_box(getattr(ru, img), PRECISION, dark)
                en_box = ink_box(getattr(en, img), PRECISION, dark)
                self.assertIsNotNone(ru_box)
                self.assertIsNotNone(en_box)
                self.assertGreater(ru_box[3], en_box[3])


if __name__ == "__main__":
    args = sys.argv[1:]
    if args and not args[0].startswith("-"):
        BINARY = args.pop(0)
    if not BINARY or not os.access(BINARY, os.X_OK):
        sys.exit(f"usage: {sys.argv[0]} PATH/TO/kavlin [unittest options] "
                 f"(or KAVLIN_BINARY); got {BINARY!r}")
    unittest.main(argv=[sys.argv[0], *args], verbosity=2)
