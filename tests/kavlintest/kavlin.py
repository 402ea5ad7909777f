"""Kavlin's window in numbers, and how to start the program for a test.

Every place is in the window's client area, in pixels at 96 dpi (the
launcher sets Qt up for exactly that): rectangles as (x, y, width, height),
points as (x, y), read from the layout table that the build writes beside
the program.  The names follow the controls they stand for.
"""

import json
import os
import sys

from kavlintest import ToolError, pictures
from kavlintest.window import find_window, park_pointer


def _layout_file():
    """The layout table the build wrote beside the program: KAVLIN_LAYOUT,
    or kavlin-layout.json in the folder of a program under test (given by
    KAVLIN_BINARY or on the command line), or that of the default build
    folder beside the sources."""
    path = os.environ.get("KAVLIN_LAYOUT")
    if path:
        return path
    default = os.path.join(os.path.dirname(__file__), "..", "..", "build", "src", "kavlin")
    for program in (os.environ.get("KAVLIN_BINARY"), *sys.argv[1:], default):
        if program:
            path = os.path.join(os.path.dirname(os.path.abspath(program)),
                                "kavlin-layout.json")
            if os.path.exists(path):
                return path
    raise ToolError("no layout table: set KAVLIN_LAYOUT to the build's "
                    "src/kavlin-layout.json")


with open(_layout_file(), encoding="utf-8") as _file:
    _LAYOUT = json.load(_file)

TITLE = _LAYOUT["title"]
# The Qt the program is built with, as a tuple of ints: (6, 4, 2).
QT_VERSION = tuple(int(part) for part in _LAYOUT["qt_version"].split("."))
CLIENT_SIZE = tuple(_LAYOUT["client_size"])


def place(name):
    """A control's rectangle in the window's client area."""
    return tuple(_LAYOUT["controls"][name]["window_rect"])


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def upper_half(rect):
    """Middle of an up-down's upper arrow."""
    x, y, w, h = rect
    return x + w // 2, y + h // 4


def lower_half(rect):
    """Middle of an up-down's lower arrow."""
    x, y, w, h = rect
    return x + w // 2, y + 3 * h // 4


# Top row.
LAMP = place("ImageLamp")              # blinks on a timer of its own
LAMP_PICTURE = place("ImageLamp1")
AFROM = place("Afrom")                 # edit showing the interval's lower bound
UPDOWN_AFROM = place("UpDownAfrom")
ATO = place("Ato")                     # edit showing the upper bound
UPDOWN_ATO = place("UpDownAto")


def _precision():
    """The precision number, right of "ρ=", with room for taller glyphs:
    from the label's left edge, three pixels above it, to the group's inner
    edges."""
    x, y, _, _ = place("Label_Precision")
    gx, gy, gw, gh = place("GroupBoxR")
    top = y - 3
    return x, top, gx + gw - 2 - x, gy + gh - 2 - top


PRECISION = _precision()

# Middle row: the two graph pictures.
LEFT_GRAPH = place("UtilLeftImage1")
RIGHT_GRAPH = place("UtilRightImage1")

# Bottom row, the question panel.
QUESTION_PANEL = place("QPanel")
DESCRIPTION = place("QDescr")          # its first line begins " Описание:"
QUESTION_LINE = place("QQuest")        # recomposed whenever the interval moves
QUESTION_PICTURE = place("QImage")     # click: the other question
START_STOP_BUTTON = place("StartStopButton")  # "Рисовать" / "Остановить"
WALK_BUTTON = place("QButton1")        # "Я сразу пойду пешком"
BUS_BUTTON = place("QButton2")         # "Понадеюсь на автобус"
SWAP_BUTTON = place("QButton3")        # "Изменить вопрос"

# Where a person clicks.
AFROM_UP, AFROM_DOWN = upper_half(UPDOWN_AFROM), lower_half(UPDOWN_AFROM)
ATO_UP, ATO_DOWN = upper_half(UPDOWN_ATO), lower_half(UPDOWN_ATO)
START_STOP = centre(START_STOP_BUTTON)
WALK = centre(WALK_BUTTON)
BUS = centre(BUS_BUTTON)
SWAP = centre(SWAP_BUTTON)
PICTURE = centre(QUESTION_PICTURE)
DESCRIPTION_HEADING = (DESCRIPTION[0] + 30, DESCRIPTION[1] + 8)   # on "Описание:"

# Qt variables that would change the layout, the style or the platform, and
# the buses of the session the test runs in.
_DROPPED = ("LANG", "LANGUAGE", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY",
            "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
            "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_STYLE_OVERRIDE",
            "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")


def program_env(locale, extra_env=None, base=None):
    """The environment Kavlin runs in under test: base (default this
    process's) without inherited LC_*, LANG and LANGUAGE, so that only
    `locale` decides, without QT_QPA_PLATFORM and WAYLAND_DISPLAY, so that
    Qt uses xcb, with the 96-dpi, unscaled settings the layout is designed
    for, and with no session bus; then extra_env on top (a test's own bus:
    display.Buses.program_env()).

    No bus is an address that cannot be reached: with none set, the D-Bus
    library would start a session bus through dbus-launch (dbus-x11), which
    outlives the program, so that whatever waits for the program's
    descendants (strace -f) waits for ever."""
    env = {k: v for k, v in (os.environ if base is None else base).items()
           if not (k.startswith("LC_") or k in _DROPPED)}
    env.update(LC_ALL=locale, QT_FONT_DPI="96", QT_ENABLE_HIGHDPI_SCALING="0",
               QT_SCALE_FACTOR="1", DBUS_SESSION_BUS_ADDRESS="disabled:")
    env.update(extra_env or {})
    return env


def launch(display, binary, locale, extra_env=None, prefix=(), cwd=None, args=()):
    """Start Kavlin on the display in `locale`; a display.Program.

    prefix, e.g. ("strace", "-f", "-o", "log", "--"), runs binary under
    another program; the process returned is then that program's.  args go
    to the program (Qt's own, such as "-style", "Fusion")."""
    return display.start([*prefix, binary, *args], program_env(locale, extra_env), cwd)


def main_window(display, program, timeout=20.0):
    """Kavlin's window, once the program (a pid or a process) shows it."""
    pid = getattr(program, "pid", program)
    return find_window(display, TITLE, pid=pid, timeout=timeout)


class Running:
    """The program under test (binary()) on the display in locale, at a
    scale (QT_SCALE_FACTOR: device pixels per layout pixel), its window
    focused and the pointer parked off it, until the context ends.  Points
    are layout pixels, as the places above.  With touch the pointer stays
    where it clicked, as Qt keeps the point of the last tap: the control
    there is drawn hovered."""

    def __init__(self, display, locale, scale=1, touch=False, extra_env=None):
        self.display, self.scale, self.touch = display, scale, touch
        self.proc = launch(display, binary(), locale, {"QT_SCALE_FACTOR": repr(scale), **(extra_env or {})})
        self.win = main_window(display, self.proc, timeout=30)
        self.win.focus()
        park_pointer(display)

    def shot(self):
        return pictures.screenshot(self.win)

    def click(self, point):
        self.win.click(round(point[0] * self.scale), round(point[1] * self.scale))
        if not self.touch:
            park_pointer(self.display)

    def undo(self):
        self.win.key("ctrl+z")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.stop()


def binary():
    """The program under test, as the runner was given it."""
    path = os.environ.get("KAVLIN_BINARY")
    if not path or not os.access(path, os.X_OK):
        raise ToolError(f"no program to test: KAVLIN_BINARY is {path!r}")
    return path
