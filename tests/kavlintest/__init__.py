"""Driving a real program's window on a private X display, as a person does.

Stdlib and ctypes only; run with /usr/bin/python3 (Debian's, which also
sees pyatspi).  Needs the Debian packages that scripts/deps.sh installs:
xvfb, xdotool, x11-apps (xwd), netpbm (xwdtopnm), dbus, at-spi2-core.

- display:  a private Xvfb and private D-Bus buses, and the programs on them
- window:   finding a window, pointer and keys, closing it as a window manager
- pictures: screenshots, exact pixels, PNG files
- kavlin:   Kavlin's window in numbers (title, places of its controls),
            its launcher, and Running: the program at a scale, its window
            focused, clicked in layout pixels
- readers:  the program as a screen reader meets it (AT-SPI): its objects
            and the events it raises
- orca:     Orca, the screen reader itself, on the display and its buses,
            and what it says
- runner:   the one way a test file is run from the command line

Typical use::

    from kavlintest import kavlin, pictures
    from kavlintest.display import Display

    with Display() as d:
        proc = kavlin.launch(d, binary, "ru_RU.UTF-8")
        win = kavlin.main_window(d, proc)
        win.click(*kavlin.AFROM_UP)
        img = pictures.screenshot(win)
        win.close()
        assert proc.wait_exit(10) == 0

A window some other launcher started (a program under Wine, say) is found
by its title, with or without the pid that owns it, and given the corner
and size of its client area if the X window is larger::

    with Display() as d:
        proc = d.start(["wine", "kavlin.exe"], env=kavlin.program_env(locale))
        win = find_window(d, kavlin.TITLE, owner=proc.pid, timeout=60)
        win = Window(d, win.id, origin=(0, 0), size=kavlin.CLIENT_SIZE)

Every wait for a state is poll(): a probe asked again until what it gives
will do, or a deadline passes.

Nothing here keeps state of its own between calls: a display is an object,
passed to whatever needs it.
"""

import time


class ToolError(AssertionError):
    """The X side or a tool did not behave.  An AssertionError, so that a
    unittest reports it as a failure rather than an error."""


def poll(probe, done=bool, timeout=10.0, interval=0.05, fail=None):
    """What probe() gives once done of it holds, asking again every interval
    seconds.  After timeout seconds: the last value, for the caller's checks
    to say what is wrong, or, with fail, a ToolError saying fail (or
    fail(last value), where fail is a function)."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if done(value):
            return value
        if time.monotonic() > deadline:
            if fail is None:
                return value
            raise ToolError(fail(value) if callable(fail) else fail)
        time.sleep(interval)
