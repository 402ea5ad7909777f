"""Kavlin's window in numbers, and how to start the program for a test.

Every place is in the window's client area, in pixels at 96 dpi (the
launcher sets Qt up for exactly that): rectangles as (x, y, width, height),
points as (x, y).  The names follow the controls they stand for.
"""

import os

from kavlintest import ToolError
from kavlintest.window import find_window

TITLE = "Kavlin double"
CLIENT_SIZE = (826, 546)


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
LAMP = (390, 0, 48, 48)                # blinks on a timer of its own
LAMP_PICTURE = (398, 8, 32, 32)
PRECISION = (477, 14, 66, 24)          # the precision number, right of "ρ="
AFROM = (600, 16, 56, 18)              # edit showing the interval's lower bound
UPDOWN_AFROM = (656, 16, 18, 18)
ATO = (736, 16, 56, 18)                # edit showing the upper bound
UPDOWN_ATO = (792, 16, 18, 18)

# Middle row: the two graph pictures.
LEFT_GRAPH = (8, 48, 400, 320)
RIGHT_GRAPH = (418, 48, 400, 320)

# Bottom row, the question panel.
QUESTION_LINE = (14, 480, 752, 24)     # recomposed whenever the interval moves
QUESTION_PICTURE = (766, 381, 48, 48)  # click: the other question
START_STOP_BUTTON = (12, 504, 92, 32)  # "Рисовать" / "Остановить"
WALK_BUTTON = (160, 504, 184, 32)      # "Я сразу пойду пешком"
BUS_BUTTON = (356, 504, 184, 32)       # "Понадеюсь на автобус"
SWAP_BUTTON = (630, 504, 184, 32)      # "Изменить вопрос"

# Where a person clicks.
AFROM_UP, AFROM_DOWN = upper_half(UPDOWN_AFROM), lower_half(UPDOWN_AFROM)
ATO_UP, ATO_DOWN = upper_half(UPDOWN_ATO), lower_half(UPDOWN_ATO)
START_STOP = centre(START_STOP_BUTTON)
WALK = centre(WALK_BUTTON)
BUS = centre(BUS_BUTTON)
SWAP = centre(SWAP_BUTTON)
PICTURE = centre(QUESTION_PICTURE)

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


def launch(display, binary, locale, extra_env=None, prefix=(), cwd=None):
    """Start Kavlin on the display in `locale`; a display.Program.

    prefix, e.g. ("strace", "-f", "-o", "log", "--"), runs binary under
    another program; the process returned is then that program's."""
    return display.start([*prefix, binary], program_env(locale, extra_env), cwd)


def main_window(display, program, timeout=20.0):
    """Kavlin's window, once the program (a pid or a process) shows it."""
    pid = getattr(program, "pid", program)
    return find_window(display, TITLE, pid=pid, timeout=timeout)


def binary():
    """The program under test, as the runner was given it."""
    path = os.environ.get("KAVLIN_BINARY")
    if not path or not os.access(path, os.X_OK):
        raise ToolError(f"no program to test: KAVLIN_BINARY is {path!r}")
    return path
