"""kavlin.exe under Wine on a private Xvfb, driven as a person drives it.

Usage: PYTHONPATH=tests /usr/bin/python3 test_wine.py PATH/TO/kavlin.exe
[--screenshot PNG] [unittest options].  Run by scripts/windows.

Wine gets a prefix of its own (created on the first start, which is slow),
no debug output, and no Mono or Gecko to ask for.  Two starts:

1. the window appears with its caption and an 826 x 546 client area; a
   click on the upper arrow of a2 from changes the edit (against a picture
   taken in the same run); an answer changes the question; "Рисовать"
   animates both graphs (blue and green); closing the window as a window
   manager does while the animation runs ends the process with exit code 0
   within 5 s;
2. a right click on a2 from, and one on the question line, opens Qt's own
   menu in Russian: its first item, "Копировать", is wider than its key
   "Ctrl+C" beside it, where "Copy" would be narrower (Qt's translation is
   built into the program); then the same close at rest.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from kavlintest import kavlin, pictures, poll, runner
from kavlintest.display import Display
from kavlintest.kavlin import (AFROM, AFROM_UP, LAMP, LEFT_GRAPH, QUESTION_LINE,
                               RIGHT_GRAPH, START_STOP, TITLE, WALK)
from kavlintest.window import Window, find_window, park_pointer

LOCALE = "ru_RU.UTF-8"
CLOSE_LIMIT = 5.0       # Wine's own shutdown takes about 2 s of it
# Where a right click opens Qt's menu: a bound, the question.
MENUS = (("a2 from", AFROM), ("question line", QUESTION_LINE))
FIRST_START_LIMIT = 120  # the first start also creates the prefix


def blue(px):
    r, g, b = px
    return b >= 150 and r < 90 and g < 90


def green(px):
    r, g, b = px
    return g >= 150 and r < 90 and b < 90


def wine_tool(names):
    """The first of names on PATH or in Debian's /usr/lib/wine."""
    for name in names:
        path = shutil.which(name) or shutil.which(name, path="/usr/lib/wine")
        if path:
            return path
    raise AssertionError(f"none of {names} is installed (scripts/windows installs Wine)")


class Wine:
    """A private Wine prefix; programs started in it on a display."""

    def __init__(self):
        self.loader = wine_tool(("wine", "wine64"))
        self.server = wine_tool(("wineserver", "wineserver64"))
        self.prefix = tempfile.mkdtemp(prefix="kavlin-wine-")

    def env(self):
        return kavlin.program_env(LOCALE, {
            "WINEPREFIX": self.prefix, "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=", "LANG": LOCALE})

    def start(self, display, exe):
        return display.start([self.loader, exe], self.env(), cwd=os.path.dirname(exe))

    def shutdown(self):
        # wineserver of this prefix only; then the prefix goes.
        env = self.env()
        env.pop("DISPLAY", None)
        subprocess.run([self.server, "-k"], env=env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.prefix, ignore_errors=True)


def program_windows(d, exe):
    """{id: (width, height)} of the top-level X windows larger than a pixel
    that Wine made for the program exe (their class is its file name)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=d.env(), capture_output=True,
                          text=True, timeout=30, check=True).stdout
    name = re.escape(os.path.basename(exe))
    return {int(wid, 16): (int(w), int(h)) for wid, w, h in
            re.findall(rf'^\s+(0x[0-9a-f]+) .*\("{name}" "{name}"\)\s+(\d+)x(\d+)', tree, re.M)
            if int(w) > 1 and int(h) > 1}


def first_item(menu):
    """(width of the text, width of the key) of a menu's first item, from
    the ink in its first line of text (greyed or not, inside the frame): the
    key is the last run of ink, right-aligned, the text all before it."""
    img = pictures.crop(menu, (3, 3, menu.width - 6, menu.height - 6))

    def ink(px):
        return sum(px) < 3 * 200

    rows = [y for y in range(img.height) if pictures.count(img, (0, y, img.width, 1), ink)]
    if not rows:
        return None
    top = bottom = rows[0]
    while bottom + 1 in rows:
        bottom += 1
    columns = [x for x in range(img.width) if pictures.count(img, (x, top, 1, bottom - top + 1), ink)]
    gaps = [k for k in range(1, len(columns)) if columns[k] - columns[k - 1] >= 10]
    if not gaps:
        return None
    last = gaps[-1]
    return columns[last - 1] - columns[0] + 1, columns[-1] - columns[last] + 1


def close_timed(win, proc):
    t0 = time.monotonic()
    win.close()
    code = proc.wait_exit(30)
    return code, time.monotonic() - t0


class UnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = os.path.realpath(kavlin.binary())
        cls.wine = Wine()
        cls.seen = {}
        try:
            with Display() as d:
                cls.first_start(d)
                cls.second_start(d)
        finally:
            cls.wine.shutdown()

    @classmethod
    def first_start(cls, d):
        s = cls.seen
        t0 = time.monotonic()
        proc = cls.wine.start(d, cls.exe)
        # The window belongs to a Wine process, not necessarily to this one.
        win = find_window(d, TITLE, owner=proc.pid, timeout=FIRST_START_LIMIT)
        s["first_start"] = time.monotonic() - t0
        s["title"] = win.name()
        park_pointer(d)
        start = pictures.wait_stable(win, ignore=[LAMP], timeout=30)
        s["size"] = (start.width, start.height)

        win.click(*AFROM_UP)
        park_pointer(d)
        after_arrow = pictures.wait_changed(win, start, [AFROM])
        s["edit_changed"] = pictures.crop(after_arrow, AFROM) != pictures.crop(start, AFROM)

        before = pictures.wait_stable(win, ignore=[LAMP])
        win.click(*WALK)
        park_pointer(d)
        after_answer = pictures.wait_changed(win, before, [QUESTION_LINE])
        s["question_changed"] = pictures.crop(after_answer, QUESTION_LINE) != pictures.crop(before, QUESTION_LINE)

        win.click(*START_STOP)
        park_pointer(d)

        def graphs(img):
            return {side: (pictures.count(img, rect, blue), pictures.count(img, rect, green))
                    for side, rect in (("left", LEFT_GRAPH), ("right", RIGHT_GRAPH))}

        img = poll(lambda: pictures.screenshot(win), lambda img: all(b and g for b, g in graphs(img).values()),
                   20, 0.2)
        s["graphs"] = graphs(img)
        later = pictures.screenshot(win)
        s["still_animating"] = pictures.crop(later, LEFT_GRAPH) != pictures.crop(img, LEFT_GRAPH)
        shot = os.environ.get("KAVLIN_SCREENSHOT")
        if shot:
            pictures.save_png(later, shot)
        s["close_animating"] = close_timed(win, proc)

    @classmethod
    def second_start(cls, d):
        t0 = time.monotonic()
        proc = cls.wine.start(d, cls.exe)
        win = find_window(d, TITLE, owner=proc.pid, timeout=60)
        cls.seen["second_start"] = time.monotonic() - t0
        pictures.wait_stable(win, ignore=[LAMP], timeout=30)
        # Each menu opens in a window of its own, which Escape closes.
        before = program_windows(d, cls.exe)

        def new_windows():
            return program_windows(d, cls.exe).keys() - before.keys()

        cls.seen["menu_items"] = {}
        for what, (x, y, _, h) in MENUS:
            win.click(x + 10, y + h // 2, button=3)
            menus = poll(new_windows, timeout=10, interval=0.2)
            cls.seen["menu_items"][what] = [first_item(pictures.wait_stable(Window(d, m))) for m in menus]
            win.key("Escape")
            poll(new_windows, lambda new: not new, timeout=10, interval=0.2, fail=f"the menu of the {what} stays")
        cls.seen["close_at_rest"] = close_timed(win, proc)
        print(f"\nstart under Wine: {cls.seen['first_start']:.1f} s with a new prefix, "
              f"{cls.seen['second_start']:.1f} s after; close: "
              f"{cls.seen['close_animating'][1]:.1f} s animating, "
              f"{cls.seen['close_at_rest'][1]:.1f} s at rest", flush=True)

    def test_window_caption_and_client_area(self):
        self.assertEqual(self.seen["title"], TITLE)
        self.assertEqual(self.seen["size"], kavlin.CLIENT_SIZE)

    def test_arrow_changes_the_edit(self):
        self.assertTrue(self.seen["edit_changed"])

    def test_answer_changes_the_question(self):
        self.assertTrue(self.seen["question_changed"])

    def test_animation_draws_both_graphs(self):
        for side, (b, g) in self.seen["graphs"].items():
            self.assertGreater(b, 0, f"no blue in the {side} graph")
            self.assertGreater(g, 0, f"no green in the {side} graph")
        self.assertTrue(self.seen["still_animating"])

    def test_menus_in_russian(self):
        for what, _ in MENUS:
            with self.subTest(menu=what):
                menus = self.seen["menu_items"][what]
                self.assertEqual(len(menus), 1, f"a right click on the {what} opened no menu")
                self.assertIsNotNone(menus[0], "no text and key found in the menu's first line")
                text, key = menus[0]
                self.assertGreater(text, 1.2 * key, f"the first item ({text} px) is not much longer than its "
                                   f"key ({key} px): not \"Копировать\"")

    def test_close_ends_with_code_0_in_time(self):
        for when in ("close_animating", "close_at_rest"):
            code, seconds = self.seen[when]
            self.assertEqual(code, 0, when)
            self.assertLess(seconds, CLOSE_LIMIT, when)


if __name__ == "__main__":
    runner.main({"--screenshot": "KAVLIN_SCREENSHOT"})
