"""The few Xlib calls that no command-line tool makes for us, via ctypes."""

import ctypes
import ctypes.util
import struct

from kavlintest import ToolError

CLIENT_MESSAGE = 33
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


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


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessageEvent),
                ("xmap", _XMapEvent), ("pad", ctypes.c_long * 24)]


def _load():
    """libX11 with the signatures we call.  Each connection loads its own
    handle: the dynamic loader shares the library, and no handle is kept
    at module level."""
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    p, ul, i, lg = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long
    sig = {
        "XOpenDisplay": (p, [ctypes.c_char_p]),
        "XCloseDisplay": (i, [p]),
        "XInternAtom": (ul, [p, ctypes.c_char_p, i]),
        "XSendEvent": (i, [p, ul, i, lg, ctypes.POINTER(XEvent)]),
        "XSync": (i, [p, i]),
        "XDefaultRootWindow": (ul, [p]),
        "XSelectInput": (i, [p, ul, lg]),
        "XConnectionNumber": (i, [p]),
        "XPending": (i, [p]),
        "XNextEvent": (i, [p, ctypes.POINTER(XEvent)]),
        "XGetWindowProperty": (i, [p, ul, ul, lg, lg, i, ul,
                                   ctypes.POINTER(ul), ctypes.POINTER(i),
                                   ctypes.POINTER(ul), ctypes.POINTER(ul),
                                   ctypes.POINTER(p)]),
        "XFree": (i, [p]),
        "XCreateSimpleWindow": (ul, [p, ul, i, i, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ul, ul]),
        "XSetSelectionOwner": (i, [p, ul, ul, ul]),
        "XGetSelectionOwner": (ul, [p, ul]),
        "XChangeProperty": (i, [p, ul, ul, ul, i, i, ctypes.c_char_p, i]),
    }
    for name, (restype, argtypes) in sig.items():
        fn = getattr(lib, name)
        fn.restype, fn.argtypes = restype, argtypes
    return lib


class Connection:
    """One client connection to an X display (":N"); a context manager."""

    def __init__(self, display_name):
        self.x = _load()
        self.dpy = self.x.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise ToolError(f"cannot open display {display_name}")

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def atom(self, name):
        return self.x.XInternAtom(self.dpy, name.encode(), 0)

    def send_delete_window(self, win):
        """What a window manager's close button sends: a WM_PROTOCOLS
        client message carrying WM_DELETE_WINDOW."""
        ev = XEvent()
        cm = ev.xclient
        cm.type = CLIENT_MESSAGE
        cm.window = win
        cm.message_type = self.atom("WM_PROTOCOLS")
        cm.format = 32
        cm.data[0] = self.atom("WM_DELETE_WINDOW")
        cm.data[1] = 0                      # CurrentTime
        if not self.x.XSendEvent(self.dpy, win, 0, 0, ctypes.byref(ev)):
            raise ToolError("XSendEvent failed")
        self.x.XSync(self.dpy, 0)

    def watch_top_level_maps(self):
        self.x.XSelectInput(self.dpy, self.x.XDefaultRootWindow(self.dpy),
                            SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XSync(self.dpy, 0)

    def fileno(self):
        return self.x.XConnectionNumber(self.dpy)

    def events(self):
        """The events already queued, without blocking."""
        ev = XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(ev))
            yield ev

    def cardinal(self, win, atom):
        """First 32-bit CARDINAL of a window property, or None."""
        typ, fmt = ctypes.c_ulong(), ctypes.c_int()
        n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        rc = self.x.XGetWindowProperty(
            self.dpy, win, atom, 0, 1, 0, 0, ctypes.byref(typ), ctypes.byref(fmt),
            ctypes.byref(n), ctypes.byref(after), ctypes.byref(data))
        try:
            if rc != 0 or not data or fmt.value != 32 or n.value < 1:
                return None
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0]
        finally:
            if data:
                self.x.XFree(data)


class SettingsManager(Connection):
    """An XSETTINGS manager on the display's first screen, as a desktop's
    settings daemon is: GTK takes its settings (the theme's name,
    "Net/ThemeName") from it at start and follows their changes.  String
    settings only; started before the programs that are to read it, it
    needs no announcement.  A context manager: the settings go with it."""

    def __init__(self, display_name, settings):
        super().__init__(display_name)
        try:
            root = self.x.XDefaultRootWindow(self.dpy)
            self.window = self.x.XCreateSimpleWindow(self.dpy, root, 0, 0, 1, 1, 0, 0, 0)
            self._serial = 0
            self.publish(settings)
            selection = self.atom("_XSETTINGS_S0")
            self.x.XSetSelectionOwner(self.dpy, selection, self.window, 0)
            self.x.XSync(self.dpy, 0)
            if self.x.XGetSelectionOwner(self.dpy, selection) != self.window:
                raise ToolError("another XSETTINGS manager owns the display")
        except BaseException:
            self.close()
            raise

    def publish(self, settings):
        """The settings now, {name: string}, all of them changed."""
        self._serial += 1
        pad = lambda b: b + bytes(-len(b) % 4)
        data = struct.pack("<B3xII", 0, self._serial, len(settings))  # little-endian
        for name, value in settings.items():
            name, value = name.encode(), value.encode()
            data += (struct.pack("<BxH", 1, len(name)) + pad(name)  # 1: a string
                     + struct.pack("<II", self._serial, len(value)) + pad(value))
        prop = self.atom("_XSETTINGS_SETTINGS")
        self.x.XChangeProperty(self.dpy, self.window, prop, prop, 8, 0, data, len(data))  # 0: replace
        self.x.XSync(self.dpy, 0)
