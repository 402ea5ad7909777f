"""The real window on a dark KDE desktop: the question stays readable.

Usage: PYTHONPATH=tests /usr/bin/python3 test_dark_theme.py PATH/TO/kavlin
[unittest options] (or set KAVLIN_BINARY).

The program runs twice on one private Xvfb in ru_RU.UTF-8: once as the other
window tests run it (a light palette), once as on a Plasma desktop with the
Breeze Dark colour scheme, through Qt's own KDE theme reading a kdeglobals
the test writes (QT_QPA_PLATFORMTHEME=kde, KDE_SESSION_VERSION=5,
XDG_CONFIG_HOME, -style Fusion).  In both the same steps: an answer, then the
other question, so that both boxes hold numbers.

- The dark scheme took effect: the window's face is Breeze Dark's.
- The question's ground and everything on it but the buttons, and the two
  graphs not yet drawn, are the same pixels as on the light palette: the
  question's fixed colours keep the ground they were chosen for.
"""

import os
import tempfile
import unittest

from kavlintest import kavlin, pictures, runner
from kavlintest.display import Display
from kavlintest.kavlin import BUS, LAMP, PICTURE, QUESTION_PANEL, WALK_BUTTON
from kavlintest.window import park_pointer

LOCALE = "ru_RU.UTF-8"

# Plasma 5's Breeze Dark, the groups Qt's KDE theme reads.
BREEZE_DARK = {
    "Button": ("49,54,59", "252,252,252"),
    "View": ("35,38,41", "252,252,252"),
    "Window": ("49,54,59", "239,240,241"),
    "Selection": ("61,174,233", "252,252,252"),
    "Tooltip": ("49,54,59", "252,252,252"),
}
FACE = (49, 54, 59)

# The question panel inside its frame, above the buttons' row.
_px, _py, _pw, _ = QUESTION_PANEL
QUESTION_GROUND = (_px + 2, _py + 2, _pw - 4, WALK_BUTTON[1] - (_py + 2))
GROUNDS = {"question": QUESTION_GROUND,
           "left graph": kavlin.place("UtilLeft"),
           "right graph": kavlin.place("UtilRight")}
# The window's own face, left of the formula's group box.
FACE_POINT = (2, 30)


def kdeglobals(folder):
    with open(os.path.join(folder, "kdeglobals"), "w", encoding="utf-8") as f:
        for group, (background, foreground) in BREEZE_DARK.items():
            f.write(f"[Colors:{group}]\nBackgroundNormal={background}\n"
                    f"ForegroundNormal={foreground}\n\n")


class DarkTheme(unittest.TestCase):

    def shoot(self, display, extra_env=None, args=()):
        proc = kavlin.launch(display, kavlin.binary(), LOCALE, extra_env=extra_env, args=args)
        try:
            win = kavlin.main_window(display, proc, timeout=30)
            park_pointer(display)
            before = pictures.wait_stable(win, ignore=[LAMP])
            for point in (BUS, PICTURE):
                win.click(*point)
                park_pointer(display)
                before = pictures.wait_changed(win, before, [kavlin.QUESTION_LINE], timeout=5)
            img = pictures.wait_stable(win, ignore=[LAMP])
            win.close()
            self.assertEqual(proc.wait_exit(30), 0)
            return img
        except BaseException:
            proc.report()
            proc.stop()
            raise

    def test_question_keeps_its_light_ground(self):
        with Display() as d, tempfile.TemporaryDirectory(prefix="kavlin-kde-") as config:
            kdeglobals(config)
            light = self.shoot(d)
            dark = self.shoot(d, extra_env={"QT_QPA_PLATFORMTHEME": "kde", "KDE_SESSION_VERSION": "5",
                                            "XDG_CONFIG_HOME": config},
                              args=("-style", "Fusion"))
        self.assertEqual(pictures.pixel(dark, *FACE_POINT), FACE, "the dark scheme did not take effect")
        for what, rect in GROUNDS.items():
            differ = pictures.changed(pictures.crop(light, rect), pictures.crop(dark, rect))
            self.assertEqual(len(differ), 0, f"{what}: the dark desktop changed {len(differ)} pixels")


if __name__ == "__main__":
    runner.main()
