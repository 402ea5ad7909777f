"""A window on a Display: found by title (and process), clicked at points
relative to its client area, given keys, and closed as a window manager's
close button closes it.  Also: the moment a program's window is mapped.

Coordinates are window-relative (xdotool's --window, xwd's -id), which also
hold under a real window manager.  A window whose client area does not start
at the X window's corner (a frame the program draws itself, as under Wine
without a window manager) is given that corner as `origin`, and `size`
limits screenshots to the client area.
"""

import select
import subprocess
import time

from kavlintest import ToolError, _xlib, poll
from kavlintest.display import require


def xdotool(display, *args, check=True):
    require("xdotool")
    r = subprocess.run(["xdotool", *map(str, args)], env=display.env(),
                       capture_output=True, text=True, timeout=30)
    if check and r.returncode != 0:
        raise ToolError(f"xdotool {' '.join(map(str, args))}: {r.stderr.strip()}")
    return r


def _is_gone(pid):
    """True once pid has exited (a zombie counts: it will never map).
    Read from /proc, so it works for processes we did not start."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


class Window:
    def __init__(self, display, wid, origin=(0, 0), size=None):
        self.display, self.id = display, wid
        self.origin, self.size = origin, size

    def __repr__(self):
        return f"Window({self.display.name}, {self.id:#x})"

    def name(self):
        """The window's title as the X server has it."""
        return xdotool(self.display, "getwindowname", self.id).stdout.rstrip("\n")

    def click(self, x, y, button=1):
        """Click at (x, y) relative to the client area."""
        ox, oy = self.origin
        geometry = _shell(xdotool(self.display, "getwindowgeometry", "--shell", self.id).stdout)
        if pointer(self.display) == (geometry["X"] + ox + x, geometry["Y"] + oy + y):
            # (there xdotool's --sync would wait 15 s for a move that never comes)
            xdotool(self.display, "click", button)
        else:
            xdotool(self.display, "mousemove", "--sync", "--window", self.id, ox + x, oy + y, "click", button)

    def focus(self):
        """Give the window the keyboard focus.  Without a window manager
        windowactivate does not work, and keys sent before this are lost."""
        xdotool(self.display, "windowfocus", "--sync", self.id)

    def key(self, *keys):
        """Focus the window, then press keys (xdotool's names, e.g. "Tab",
        "ctrl+a")."""
        self.focus()
        if keys:
            xdotool(self.display, "key", "--delay", "20", *keys)

    def close(self):
        """Ask the window to close as a window manager's close button does:
        WM_PROTOCOLS / WM_DELETE_WINDOW.  (xdotool windowclose destroys the
        window instead, which no user can do.)"""
        with _xlib.Connection(self.display.name) as x:
            x.send_delete_window(self.id)


def _shell(output):
    """xdotool's --shell output as numbers by name."""
    return {k: int(v) for k, v in (line.split("=", 1) for line in output.split())}


def pointer(display):
    """Where the pointer is on the screen, as (x, y)."""
    where = _shell(xdotool(display, "getmouselocation", "--shell").stdout)
    return where["X"], where["Y"]


def park_pointer(display):
    """Move the pointer off every window, so that nothing is drawn hovered
    (unless it is there already: xdotool's --sync would then wait 15 s for a
    move that never comes)."""
    if pointer(display) != display.park_point:
        xdotool(display, "mousemove", "--sync", *display.park_point)


def find_window(display, title, pid=None, owner=None, timeout=20.0):
    """The visible top-level window whose name matches title (a regular
    expression, as xdotool takes it) and, if pid is given, that belongs to
    process pid (_NET_WM_PID).  Fails on timeout, or at once when the owner
    process (a pid; by default pid) has ended.  `--all` makes every
    criterion count; `--onlyvisible` skips a toolkit's hidden helper
    windows."""
    owner = pid if owner is None else owner
    query = ["search", "--all", "--onlyvisible", "--name", title]
    if pid is not None:
        query[3:3] = ["--pid", pid]
    whose = f" of {pid}" if pid is not None else ""

    def search():
        ids = xdotool(display, *query, check=False).stdout.split()
        if not ids and owner is not None and _is_gone(owner):
            raise ToolError(f"process {owner} exited before showing '{title}'")
        return ids

    ids = poll(search, timeout=timeout, interval=0.02, fail=f"no visible window '{title}'{whose} after {timeout} s")
    return Window(display, int(ids[0]))


class MapWatcher:
    """Listens for top-level windows being mapped, so that the moment a
    program's window appears can be timed without polling.  Open it before
    starting the program, or the event may be missed."""

    def __init__(self, display):
        self._display = display
        self._x = _xlib.Connection(display.name)
        self._pid_atom = self._x.atom("_NET_WM_PID")
        self._x.watch_top_level_maps()

    def wait_mapped(self, pid, timeout):
        """(monotonic() time at which a top-level window of pid was mapped,
        that Window).  Fails on timeout."""
        deadline = time.monotonic() + timeout
        while True:
            for ev in self._x.events():
                now = time.monotonic()
                if ev.type == _xlib.MAP_NOTIFY and not ev.xmap.override_redirect:
                    win = ev.xmap.window
                    if self._x.cardinal(win, self._pid_atom) == pid:
                        return now, Window(self._display, win)
            left = deadline - time.monotonic()
            if left <= 0:
                raise ToolError(f"no window of {pid} mapped after {timeout} s")
            select.select([self._x.fileno()], [], [], min(left, 0.2))

    def close(self):
        self._x.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
