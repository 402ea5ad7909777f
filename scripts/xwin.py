"""Drive a real X11 window under Xvfb, the way a person would.

Stdlib and ctypes only; run with /usr/bin/python3.  Needs the Debian packages
xvfb, xdotool, x11-apps (xwd) and netpbm (xwdtopnm); libX11 comes with them.

Typical use::

    with xwin.Session() as s:
        proc = s.launch(binary, "ru_RU.UTF-8")
        win = xwin.find_window(proc.pid, "Kavlin double")
        xwin.click(win, 665, 20)
        img = xwin.screenshot(win)
        xwin.close_window(win)
        assert xwin.wait_exit(proc, 10) == 0

Every function that talks to the X server takes an optional ``display``
(":N"); without it the one started last by start_xvfb() is used.
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

_current_display = None

# A point outside any window the tests look at, for parking the pointer:
# hovering changes how buttons are drawn.
PARK = (1020, 764)


class XwinError(AssertionError):
    """Raised when the X side does not behave; an AssertionError so that a
    unittest reports it as a failure rather than an error."""


def _display(display):
    d = display or _current_display or os.environ.get("DISPLAY")
    if not d:
        raise XwinError("no X display: call start_xvfb() first")
    return d


def _xenv(display):
    env = dict(os.environ)
    env["DISPLAY"] = _display(display)
    return env


def _require(tool):
    if shutil.which(tool) is None:
        raise XwinError(f"{tool} is not installed (scripts/deps.sh installs it)")


# ---------------------------------------------------------------- Xvfb

def start_xvfb(width=1024, height=768, timeout=10.0):
    """Start a private Xvfb on a free display; return (":N", Popen).

    -noreset keeps the server from resetting whenever its last client leaves
    (a program connecting during a reset aborts); -displayfd lets the server
    pick a free display and tell us once it accepts connections.
    """
    global _current_display
    _require("Xvfb")
    rfd, wfd = os.pipe()
    try:
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0",
             f"{width}x{height}x24", "-dpi", "96", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(wfd,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        os.close(wfd)
    # The number and its newline may come in separate writes.
    data = b""
    deadline = time.monotonic() + timeout
    try:
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([rfd], [], [], left)[0]:
                _kill(proc)
                raise XwinError("Xvfb did not report its display in time")
            chunk = os.read(rfd, 64)
            if not chunk:
                _kill(proc)
                raise XwinError(f"Xvfb exited early (code {proc.poll()})")
            data += chunk
    finally:
        os.close(rfd)
    display = ":" + data.decode().strip()
    _current_display = display
    return display, proc


def _kill(proc, grace=3.0):
    """End one process we started: terminate, then kill if it lingers."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(grace)


# ---------------------------------------------------------------- program

def launch(binary, locale, display=None, extra_env=None, prefix=()):
    """Start binary on the display with a clean, explicit locale and the
    96-dpi, unscaled Qt settings the layout is designed for.

    prefix, e.g. ("strace", "-f", "-o", "log", "--"), runs binary under
    another program; the process returned is then that program's.

    Inherited LC_*, LANG and LANGUAGE are dropped so that only `locale`
    decides; QT_QPA_PLATFORM and WAYLAND_DISPLAY are dropped so Qt uses xcb.
    The program's output goes to a temporary file: see program_log().
    """
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith("LC_") or k in
                   ("LANG", "LANGUAGE", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY",
                    "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                    "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_STYLE_OVERRIDE"))}
    env.update(DISPLAY=_display(display), LC_ALL=locale, QT_FONT_DPI="96",
               QT_ENABLE_HIGHDPI_SCALING="0", QT_SCALE_FACTOR="1")
    env.update(extra_env or {})
    log = tempfile.TemporaryFile()
    proc = subprocess.Popen([*prefix, binary], env=env, stdin=subprocess.DEVNULL,
                            stdout=log, stderr=subprocess.STDOUT)
    proc.xwin_log = log
    return proc


def program_log(proc):
    """What the program has written to stdout/stderr so far."""
    log = getattr(proc, "xwin_log", None)
    if log is None:
        return ""
    log.flush()
    log.seek(0)
    return log.read().decode(errors="replace")


def wait_exit(proc, timeout):
    """Wait up to timeout seconds for proc to end; return its exit code.
    On timeout kill it and fail."""
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(5)
        raise XwinError(f"process {proc.pid} still running after {timeout} s; killed")


# ---------------------------------------------------------------- xdotool

def _xdo(args, display=None, check=True):
    _require("xdotool")
    r = subprocess.run(["xdotool", *map(str, args)], env=_xenv(display),
                       capture_output=True, text=True, timeout=30)
    if check and r.returncode != 0:
        raise XwinError(f"xdotool {' '.join(map(str, args))}: {r.stderr.strip()}")
    return r


def _is_gone(pid):
    """True once pid has exited (a zombie counts: it will never map)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def find_window(pid, title, timeout=20.0, display=None):
    """Id of the visible top-level window of pid whose name matches title
    (a regular expression, as xdotool takes it).  Fails on timeout, or at
    once if the process dies first."""
    deadline = time.monotonic() + timeout
    while True:
        r = _xdo(["search", "--all", "--onlyvisible", "--pid", pid,
                  "--name", title], display, check=False)
        ids = r.stdout.split()
        if ids:
            return int(ids[0])
        if _is_gone(pid):
            raise XwinError(f"process {pid} exited before showing '{title}'")
        if time.monotonic() > deadline:
            raise XwinError(f"no visible window '{title}' of {pid} after {timeout} s")
        time.sleep(0.02)


def window_name(win, display=None):
    return _xdo(["getwindowname", win], display).stdout.rstrip("\n")


def click(win, x, y, display=None):
    """Left click at (x, y) relative to the window's client area."""
    _xdo(["mousemove", "--sync", "--window", win, x, y, "click", "1"], display)


def park_pointer(display=None):
    """Move the pointer off the window so that nothing is drawn hovered."""
    _xdo(["mousemove", "--sync", *PARK], display)


def key(win, *keys, display=None):
    """Give the window the keyboard focus, then press keys (xdotool names,
    e.g. "Tab", "ctrl+a").  Without the focus, key events are lost."""
    _xdo(["windowfocus", "--sync", win], display)
    if keys:
        _xdo(["key", "--delay", "20", *keys], display)


# ---------------------------------------------------------------- pixels

def screenshot(win, display=None):
    """The window's client area as (width, height, RGB bytes)."""
    _require("xwd")
    _require("xwdtopnm")
    xwd = subprocess.run(["xwd", "-silent", "-id", str(win)], env=_xenv(display),
                         capture_output=True, timeout=30)
    if xwd.returncode != 0:
        raise XwinError(f"xwd failed: {xwd.stderr.decode(errors='replace').strip()}")
    pnm = subprocess.run(["xwdtopnm"], input=xwd.stdout, capture_output=True,
                         timeout=30)
    if pnm.returncode != 0:
        raise XwinError("xwdtopnm failed")
    return parse_ppm(pnm.stdout)


def parse_ppm(data):
    """Parse a binary PPM (P6, maxval 255) into (width, height, RGB bytes)."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":          # comment up to end of line
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    magic, w, h, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        raise XwinError(f"unexpected image format {magic!r}, maxval {maxval}")
    pixels = data[pos + 1:pos + 1 + 3 * w * h]   # one whitespace after maxval
    if len(pixels) != 3 * w * h:
        raise XwinError("truncated PPM")
    return w, h, bytes(pixels)


def pixel(img, x, y):
    """(r, g, b) at (x, y)."""
    w, h, data = img
    if not (0 <= x < w and 0 <= y < h):
        raise IndexError(f"({x}, {y}) outside {w}x{h}")
    i = 3 * (y * w + x)
    return data[i], data[i + 1], data[i + 2]


def pixels(img, rect):
    """All (x, y, (r, g, b)) inside rect = (x, y, w, h), clipped to the image."""
    rx, ry, rw, rh = rect
    w, h, _ = img
    for y in range(max(ry, 0), min(ry + rh, h)):
        for x in range(max(rx, 0), min(rx + rw, w)):
            yield x, y, pixel(img, x, y)


def crop(img, rect):
    """The part of img inside rect, as an image of its own."""
    rx, ry, rw, rh = rect
    w, _, data = img
    rows = [data[3 * (y * w + rx):3 * (y * w + rx + rw)] for y in range(ry, ry + rh)]
    return rw, rh, b"".join(rows)


def changed(a, b):
    """Set of (x, y) where two same-sized images differ."""
    if a[:2] != b[:2]:
        raise XwinError(f"image sizes differ: {a[:2]} vs {b[:2]}")
    w, h = a[:2]
    stride, da, db = 3 * w, a[2], b[2]
    out = set()
    for y in range(h):
        ra, rb = da[y * stride:(y + 1) * stride], db[y * stride:(y + 1) * stride]
        if ra != rb:
            out.update((x, y) for x in range(w)
                       if ra[3 * x:3 * x + 3] != rb[3 * x:3 * x + 3])
    return out


def masked(img, rects):
    """img with every rect = (x, y, w, h) painted black, so that parts that
    change on their own (an animation) drop out of comparisons."""
    w, h, data = img
    buf = bytearray(data)
    for rx, ry, rw, rh in rects:
        x0, x1 = max(rx, 0), min(rx + rw, w)
        for y in range(max(ry, 0), min(ry + rh, h)):
            buf[3 * (y * w + x0):3 * (y * w + x1)] = bytes(3 * (x1 - x0))
    return w, h, bytes(buf)


def wait_stable(win, timeout=10.0, interval=0.1, ignore=(), display=None):
    """Screenshot once two in a row, `interval` apart, agree outside the
    `ignore` rects, i.e. the program has finished painting.  Fails on
    timeout."""
    deadline = time.monotonic() + timeout
    last = masked(screenshot(win, display), ignore)
    while True:
        time.sleep(interval)
        img = screenshot(win, display)
        if masked(img, ignore) == last:
            return img
        if time.monotonic() > deadline:
            raise XwinError(f"window kept changing for {timeout} s")
        last = masked(img, ignore)


def save_png(img, path):
    """Write an RGB image as PNG (viewable anywhere; PPM mostly is not)."""
    w, h, data = img
    raw = b"".join(b"\0" + data[3 * w * y:3 * w * (y + 1)] for y in range(h))

    def chunk(tag, body):
        return (struct.pack(">I", len(body)) + tag + body
                + struct.pack(">I", zlib.crc32(tag + body)))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6))
                + chunk(b"IEND", b""))


# ---------------------------------------------------------------- Xlib

class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessageEvent),
                ("xmap", _XMapEvent), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33
_MAP_NOTIFY = 19
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_libx11 = None


def _x11():
    global _libx11
    if _libx11 is None:
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                   ctypes.c_long, ctypes.POINTER(_XEvent)]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
            ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_void_p)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        _libx11 = lib
    return _libx11


def _open(display):
    dpy = _x11().XOpenDisplay(_display(display).encode())
    if not dpy:
        raise XwinError(f"cannot open display {_display(display)}")
    return dpy


def close_window(win, display=None):
    """Ask the window to close as a window manager's close button does:
    a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.  (xdotool
    windowclose destroys the window instead, which no user can do.)"""
    x = _x11()
    dpy = _open(display)
    try:
        ev = _XEvent()
        cm = ev.xclient
        cm.type = _CLIENT_MESSAGE
        cm.window = win
        cm.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        cm.format = 32
        cm.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        cm.data[1] = 0                      # CurrentTime
        if not x.XSendEvent(dpy, win, 0, 0, ctypes.byref(ev)):
            raise XwinError("XSendEvent failed")
        x.XSync(dpy, 0)
    finally:
        x.XCloseDisplay(dpy)


def _cardinal(x, dpy, win, atom):
    """First 32-bit CARDINAL of a window property, or None."""
    typ, fmt = ctypes.c_ulong(), ctypes.c_int()
    n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    rc = x.XGetWindowProperty(dpy, win, atom, 0, 1, 0, 0, ctypes.byref(typ),
                              ctypes.byref(fmt), ctypes.byref(n),
                              ctypes.byref(after), ctypes.byref(data))
    try:
        if rc != 0 or not data or fmt.value != 32 or n.value < 1:
            return None
        return ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0]
    finally:
        if data:
            x.XFree(data)


class MapWatcher:
    """Listens for top-level windows being mapped, so the moment a program's
    window appears can be timed without polling.  Open it before starting
    the program, or the event may be missed."""

    def __init__(self, display=None):
        self._x = _x11()
        self._dpy = _open(display)
        self._pid_atom = self._x.XInternAtom(self._dpy, b"_NET_WM_PID", 0)
        root = self._x.XDefaultRootWindow(self._dpy)
        self._x.XSelectInput(self._dpy, root, _SUBSTRUCTURE_NOTIFY_MASK)
        self._x.XSync(self._dpy, 0)
        self._fd = self._x.XConnectionNumber(self._dpy)

    def wait_mapped(self, pid, timeout):
        """monotonic() time at which a top-level window of pid was mapped,
        and its id.  Fails on timeout."""
        deadline = time.monotonic() + timeout
        ev = _XEvent()
        while True:
            while self._x.XPending(self._dpy):
                self._x.XNextEvent(self._dpy, ctypes.byref(ev))
                now = time.monotonic()
                if ev.type == _MAP_NOTIFY and not ev.xmap.override_redirect:
                    win = ev.xmap.window
                    if _cardinal(self._x, self._dpy, win, self._pid_atom) == pid:
                        return now, win
            left = deadline - time.monotonic()
            if left <= 0:
                raise XwinError(f"no window of {pid} mapped after {timeout} s")
            select.select([self._fd], [], [], min(left, 0.2))

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# ---------------------------------------------------------------- session

class Session:
    """Context manager owning one Xvfb and every program launched through
    it; on exit, however it is left, the programs and then Xvfb are ended."""

    def __init__(self):
        self.display = None
        self._xvfb = None
        self._procs = []

    def __enter__(self):
        self.display, self._xvfb = start_xvfb()
        return self

    def launch(self, binary, locale, extra_env=None, prefix=()):
        proc = launch(binary, locale, self.display, extra_env, prefix)
        self._procs.append(proc)
        return proc

    def __exit__(self, *exc):
        global _current_display
        for proc in self._procs:
            _kill(proc)
            if getattr(proc, "xwin_log", None):
                proc.xwin_log.close()
        if self._xvfb is not None:
            _kill(self._xvfb)
        if _current_display == self.display:
            _current_display = None
        return False


# ---------------------------------------------------------------- D-Bus

class DBusSession:
    """A private D-Bus session bus with the accessibility (AT-SPI) bus
    started on it, so that a test can read a program the way a screen
    reader does without touching any bus of the machine's.

        with xwin.Session() as s, xwin.DBusSession(s.display) as bus:
            proc = s.launch(binary, locale, extra_env=bus.program_env())

    The accessibility bus is started before the program, as a desktop
    session would: a program that finds no such bus never registers.
    Everything the bus starts (the bus launcher, the registry) ends by
    itself once the session bus is gone.
    """

    def __init__(self, display=None, timeout=15.0):
        self._display = display
        self._timeout = timeout
        self._proc = None
        self.runtime_dir = None
        self.address = None
        self.a11y_address = None

    def __enter__(self):
        _require("dbus-daemon")
        _require("dbus-send")
        # The bus launcher puts its socket under XDG_RUNTIME_DIR: a private
        # one keeps parallel tests apart.
        self.runtime_dir = tempfile.mkdtemp(prefix="xwin-runtime-")
        os.chmod(self.runtime_dir, 0o700)
        env = _xenv(self._display)
        env["XDG_RUNTIME_DIR"] = self.runtime_dir
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        self._env = env
        rfd, wfd = os.pipe()
        try:
            self._proc = subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                 f"--print-address={wfd}"],
                pass_fds=(wfd,), env=env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(wfd)
        try:
            data = b""
            deadline = time.monotonic() + self._timeout
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([rfd], [], [], left)[0]:
                    raise XwinError("dbus-daemon did not report its address")
                chunk = os.read(rfd, 256)
                if not chunk:
                    raise XwinError(f"dbus-daemon exited early ({self._proc.poll()})")
                data += chunk
            self.address = data.decode().strip()
            env["DBUS_SESSION_BUS_ADDRESS"] = self.address
            r = subprocess.run(
                ["dbus-send", "--session", "--print-reply=literal",
                 "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                env=env, capture_output=True, text=True, timeout=self._timeout)
            if r.returncode != 0 or not r.stdout.strip():
                raise XwinError(f"no accessibility bus: {r.stderr.strip()}")
            self.a11y_address = r.stdout.strip()
        except BaseException:
            os.close(rfd)
            self.__exit__()
            raise
        os.close(rfd)
        return self

    def program_env(self):
        """Variables a program needs to appear on these buses.  It finds the
        accessibility bus through the session bus; given AT_SPI_BUS_ADDRESS
        instead, a Qt 6.4 program connects but never registers, and pyatspi
        with it set finds no programs either."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address,
                "XDG_RUNTIME_DIR": self.runtime_dir,
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def use_in_this_process(self):
        """Point this process's environment at the buses, for a library
        such as pyatspi that reads it at first use.  DISPLAY too: libatspi
        asks the X server's root window for the bus before the session
        bus, so it must be the display whose bus this is."""
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        os.environ["XDG_RUNTIME_DIR"] = self.runtime_dir
        os.environ["DISPLAY"] = _display(self._display)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

    def __exit__(self, *exc):
        if self._proc is not None:
            _kill(self._proc)
            self._proc = None
        if self.runtime_dir:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            self.runtime_dir = None
        return False
