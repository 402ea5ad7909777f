"""A program as a screen reader meets it, through AT-SPI (Debian's
pyatspi; run with /usr/bin/python3).  A test case of the kind ReaderTest
gives its tests one private Xvfb and one private D-Bus session with its
accessibility bus; by hand, inside display.Buses, once
Buses.use_in_this_process() has pointed this process at them:

    with Display() as d, Buses(d) as buses:
        buses.use_in_this_process()
        pyatspi = readers.import_pyatspi()
        proc = kavlin.launch(d, binary, locale, extra_env=buses.program_env())
        app = readers.find_app(pyatspi, proc.pid, timeout=30)
        with readers.EventLog(pyatspi, "focus:", "object:text-changed") as log:
            ...
            log.pump(1.0)
            print(log.events)
"""

import os
import time
import unittest
import warnings

from kavlintest import kavlin, poll
from kavlintest.display import Buses, Display

__all__ = ["EventLog", "ReaderTest", "find_app", "import_pyatspi", "role_name", "walk_tree"]


def import_pyatspi():
    """pyatspi, imported once the private buses are in the environment: the
    library connects to the accessibility bus it finds at first use.  No
    cache, so that every read asks the program."""
    os.environ["ATSPI_NO_CACHE"] = "1"
    # Debian's pyatspi warns about its own import machinery and about the
    # deprecated accessors it calls: noise, not findings.
    warnings.filterwarnings("ignore", category=ImportWarning)
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    import pyatspi
    return pyatspi


def role_name(acc):
    """acc's role as the tests spell it: the name of AT-SPI's constant
    ("push button" for ROLE_PUSH_BUTTON), whatever the library calls the
    role (at-spi2-core 2.56 calls that one "button", 2.46 "push button").
    A role newer than pyatspi's constants keeps the library's name."""
    import pyatspi
    role = acc.getRole()
    try:
        constant = str(pyatspi.Role(role))
    except KeyError:
        return acc.getRoleName()
    return constant.removeprefix("ROLE_").lower().replace("_", " ")


def walk_tree(acc, parent_name=""):
    """(role, name, accessible, parent's name) for acc and all below it,
    the role as role_name() gives it.  A node that goes away while being
    read is skipped."""
    try:
        role, name, n = role_name(acc), acc.name, acc.childCount
    except Exception:
        return
    yield role, name, acc, parent_name
    for i in range(n):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk_tree(child, name)


def find_app(pyatspi, pid, title, timeout):
    """The application object of process pid, once its window called title
    is on the bus; fails after timeout seconds."""
    def app():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid and any(
                        app.getChildAtIndex(k).name == title for k in range(app.childCount)):
                    return app
            except Exception:
                continue
        return None

    return poll(app, lambda a: a is not None, timeout, 0.1,
                fail=f"program {pid} with window {title!r} never appeared on the accessibility bus")


class Event:
    """One event as it arrived: its type ("focus:", "object:text-changed:
    insert", ...), the role and name of its source, detail1 and the text or
    object it carries; source is the accessible itself."""

    def __init__(self, e):
        self.type = e.type
        self.source = e.source
        try:
            self.role, self.name = role_name(e.source), e.source.name
        except Exception:
            self.role = self.name = None
        self.detail1 = e.detail1
        self.data = e.any_data

    def __repr__(self):
        data = self.data if isinstance(self.data, str) else type(self.data).__name__
        return f"{self.type} {self.role} {self.name!r} {self.detail1} {data[:40]!r}"


class EventLog:
    """The events of the given types, as they arrive while pump() runs the
    library's main loop.  A context manager: the listener is removed on
    leaving."""

    def __init__(self, pyatspi, *types):
        from gi.repository import GLib
        self._pyatspi, self._types = pyatspi, types
        self._context = GLib.MainContext.default()
        self.events = []

    def _note(self, e):
        self.events.append(Event(e))

    def __enter__(self):
        self._pyatspi.Registry.registerEventListener(self._note, *self._types)
        return self

    def __exit__(self, *exc):
        self._pyatspi.Registry.deregisterEventListener(self._note, *self._types)
        return False

    def pump(self, seconds):
        """Delivers the events that arrive within seconds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while self._context.pending():
                self._context.iteration(False)
            time.sleep(0.01)

    def until(self, done, timeout, quiet=0.5):
        """Delivers events until done(events) holds or timeout seconds have
        passed, then for quiet seconds more, so that one too many shows."""
        def delivered():
            self.pump(0.05)
            return self.events

        poll(delivered, done, timeout, interval=0)
        self.pump(quiet)
        return self.events

    def clear(self):
        self.pump(0)
        self.events = []


class ReaderTest(unittest.TestCase):
    """Tests that read the program through AT-SPI, sharing one private Xvfb
    (cls.display) and one private D-Bus session with its accessibility bus
    (cls.buses, whose program_env() a program needs to appear on it);
    cls.pyatspi is the library, cls.binary the program under test and
    cls.slow a factor for waits (sanitizer builds start and run several
    times slower; the waits are upper bounds a healthy run never reaches)."""

    @classmethod
    def setUpClass(cls):
        cls.binary = kavlin.binary()
        cls.slow = 3 if any(s in cls.binary for s in ("tsan", "asan")) else 1
        cls.display = Display().__enter__()
        try:
            cls.buses = Buses(cls.display).__enter__()
            # libatspi reads these at first use.
            cls.buses.use_in_this_process()
            cls.pyatspi = import_pyatspi()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "buses", None) is not None:
            cls.buses.__exit__(None, None, None)
            cls.buses = None
        cls.display.__exit__(None, None, None)
