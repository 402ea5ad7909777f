"""The real program in a real X window (Xvfb), driven as a person drives it.

Usage: PYTHONPATH=tests /usr/bin/python3 test_real_window.py PATH/TO/kavlin
[unittest options] (or set KAVLIN_BINARY).  For each of ru_RU.UTF-8 and
en_US.UTF-8: the window appears with its title, one click on the upper arrow
next to the lower bound changes the bound and the precision on screen and
nothing unrelated, and the window manager's close ends the program with
code 0.  And a click on the description's heading before an answer leaves
the next question looking as it does without that click.
"""

import unittest

from kavlintest import ToolError, kavlin, pictures, runner
from kavlintest.display import Display
from kavlintest.kavlin import AFROM, LAMP, PRECISION, TITLE
from kavlintest.window import park_pointer

EXPECTED_TO_CHANGE = (AFROM, kavlin.UPDOWN_AFROM, PRECISION, kavlin.QUESTION_LINE)


def inside(point, rect):
    x, y = point
    rx, ry, rw, rh = rect
    return rx <= x < rx + rw and ry <= y < ry + rh


def ink_box(img, rect, is_ink):
    """(left, top, right, bottom) of the pixels inside rect for which
    is_ink(rgb) holds, or None when there are none."""
    pts = [(x, y) for x, y, px in pictures.pixels(img, rect) if is_ink(px)]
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
    base = pictures.pixel(img, x + w - 5, y + h // 2)
    return ink_box(img, inner, lambda px: px != base)


class Run:
    """What one start of the program showed, gathered before any assertion
    so that the program is always closed and both locales can be compared."""

    def __init__(self, binary, locale):
        with Display() as d:
            proc = kavlin.launch(d, binary, locale)
            try:
                self.observe(d, proc)
            except BaseException:
                proc.report(locale)
                raise

    def observe(self, display, proc):
        win = kavlin.main_window(display, proc, timeout=20)
        self.name = win.name()
        park_pointer(display)
        self.before = pictures.wait_stable(win, ignore=[LAMP])

        win.click(*kavlin.AFROM_UP)
        park_pointer(display)
        # The click is handled asynchronously: wait until both places have
        # been repainted (or give up and let the assertions say what is
        # missing), then until painting has settled.
        pictures.wait_changed(win, self.before, [AFROM, PRECISION], timeout=5)
        self.after = pictures.wait_stable(win, ignore=[LAMP])

        self.alive_before_close = proc.poll() is None
        win.close()
        try:
            self.exit_code, self.exit_error = proc.wait_exit(10), None
        except ToolError as e:
            self.exit_code, self.exit_error = None, str(e)


class RealWindowTest(unittest.TestCase):
    """Each locale's run is made once, by the first test that needs it."""

    @classmethod
    def setUpClass(cls):
        cls.binary = kavlin.binary()
        cls.runs = {}

    def run_in(self, locale):
        if locale not in self.runs:
            self.runs[locale] = Run(self.binary, locale)
        return self.runs[locale]

    def check_locale(self, locale):
        r = self.run_in(locale)
        self.assertEqual(r.name, TITLE)
        self.assertEqual(r.before[:2], kavlin.CLIENT_SIZE, "client area size")

        diff = pictures.changed(pictures.masked(r.before, [LAMP]),
                                pictures.masked(r.after, [LAMP]))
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
        ru, en = self.run_in("ru_RU.UTF-8"), self.run_in("en_US.UTF-8")
        # "-1" has no separator and must look the same in both.
        self.assertTrue(pictures.crop(ru.before, AFROM) == pictures.crop(en.before, AFROM),
                        "-1 looks different in the two locales")
        self.assertTrue(pictures.crop(ru.after, AFROM) != pictures.crop(en.after, AFROM),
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


def question_panel_after(binary, clicks):
    """The question panel once the clicks (points in the window) are made
    and painting has settled."""
    with Display() as d:
        proc = kavlin.launch(d, binary, "ru_RU.UTF-8")
        try:
            win = kavlin.main_window(d, proc, timeout=20)
            park_pointer(d)
            pictures.wait_stable(win, ignore=[LAMP])
            for point in clicks:
                win.click(*point)
                park_pointer(d)
                pictures.wait_stable(win, ignore=[LAMP])
            img = pictures.wait_stable(win, ignore=[LAMP])
        except BaseException:
            proc.report()
            raise
        win.close()
        proc.wait_exit(10)
    return pictures.crop(img, kavlin.QUESTION_PANEL)


class QuestionAfterClicksTest(unittest.TestCase):

    def test_click_on_the_heading_spoils_nothing(self):
        # The click leaves the description's cursor on the blue bold italic
        # heading; the question that the answer brings must not take it on.
        binary = kavlin.binary()
        clicked = question_panel_after(binary, [kavlin.DESCRIPTION_HEADING, kavlin.WALK])
        plain = question_panel_after(binary, [kavlin.WALK])
        diff = pictures.changed(clicked, plain)
        if diff:
            pictures.save_png(clicked, "question_after_click_failure.png")
        self.assertEqual(sorted(diff)[:10], [], f"{len(diff)} pixels differ in the question panel")


if __name__ == "__main__":
    runner.main()
