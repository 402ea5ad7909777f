"""Screenshots of a window as exact RGB pixels, and what tests do with them.

An Image is (width, height, RGB bytes, row after row); as a named tuple it
compares, slices and unpacks like the plain tuple it is.  Rectangles are
(x, y, width, height) in the image's coordinates.
"""

import struct
import subprocess
import zlib
from typing import NamedTuple

from kavlintest import ToolError, poll
from kavlintest.display import require


class Image(NamedTuple):
    width: int
    height: int
    data: bytes


def screenshot(window):
    """The window's client area as an Image (xwd's picture of the X window,
    cut to the window's origin and size when it has them)."""
    require("xwd")
    require("xwdtopnm")
    xwd = subprocess.run(["xwd", "-silent", "-id", str(window.id)],
                         env=window.display.env(), capture_output=True, timeout=30)
    if xwd.returncode != 0:
        raise ToolError(f"xwd failed: {xwd.stderr.decode(errors='replace').strip()}")
    pnm = subprocess.run(["xwdtopnm"], input=xwd.stdout, capture_output=True,
                         timeout=30)
    if pnm.returncode != 0:
        raise ToolError("xwdtopnm failed")
    img = parse_ppm(pnm.stdout)
    if window.origin == (0, 0) and window.size is None:
        return img
    x, y = window.origin
    w, h = window.size or (img.width - x, img.height - y)
    return crop(img, (x, y, w, h))


def parse_ppm(data):
    """A binary PPM (P6, maxval 255) as an Image."""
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
        raise ToolError(f"unexpected image format {magic!r}, maxval {maxval}")
    pixels = data[pos + 1:pos + 1 + 3 * w * h]   # one whitespace after maxval
    if len(pixels) != 3 * w * h:
        raise ToolError("truncated PPM")
    return Image(w, h, bytes(pixels))


def pixel(img, x, y):
    """(r, g, b) at (x, y)."""
    w, h, data = img
    if not (0 <= x < w and 0 <= y < h):
        raise IndexError(f"({x}, {y}) outside {w}x{h}")
    i = 3 * (y * w + x)
    return data[i], data[i + 1], data[i + 2]


def pixels(img, rect):
    """All (x, y, (r, g, b)) inside rect, clipped to the image."""
    rx, ry, rw, rh = rect
    w, h, _ = img
    for y in range(max(ry, 0), min(ry + rh, h)):
        for x in range(max(rx, 0), min(rx + rw, w)):
            yield x, y, pixel(img, x, y)


def count(img, rect, hit):
    """How many pixels inside rect (clipped to the image) hit(rgb) holds
    for."""
    return sum(1 for _, _, px in pixels(img, rect) if hit(px))


# The colours the painter's steps draw in.
STEP_BLUE, STEP_GREEN = (0, 0, 207), (0, 207, 0)


def step_colours(img, rect):
    """(blue, green) step pixels in rect."""
    return (count(img, rect, lambda px: px == STEP_BLUE),
            count(img, rect, lambda px: px == STEP_GREEN))


def crop(img, rect):
    """The part of img inside rect, as an Image of its own."""
    rx, ry, rw, rh = rect
    w, h, data = img
    if rx < 0 or ry < 0 or rx + rw > w or ry + rh > h:
        raise ToolError(f"{rect} reaches outside the {w}x{h} image")
    rows = [data[3 * (y * w + rx):3 * (y * w + rx + rw)] for y in range(ry, ry + rh)]
    return Image(rw, rh, b"".join(rows))


def changed(a, b):
    """Set of (x, y) where two same-sized images differ."""
    if a[:2] != b[:2]:
        raise ToolError(f"image sizes differ: {a[:2]} vs {b[:2]}")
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
    """img with every rect painted black, so that parts that change on
    their own (an animation) drop out of comparisons."""
    w, h, data = img
    buf = bytearray(data)
    for rx, ry, rw, rh in rects:
        x0, x1 = max(rx, 0), min(rx + rw, w)
        for y in range(max(ry, 0), min(ry + rh, h)):
            buf[3 * (y * w + x0):3 * (y * w + x1)] = bytes(3 * (x1 - x0))
    return Image(w, h, bytes(buf))


def _shot(window):
    """A screenshot of window, or the picture window returns when it is a
    function (one that takes a page in a browser, say)."""
    return window() if callable(window) else screenshot(window)


def wait_stable(window, timeout=10.0, interval=0.1, ignore=()):
    """A screenshot (see _shot) taken once two in a row, `interval` apart,
    agree outside the `ignore` rects, i.e. the program has finished
    painting.  A window of one colour has not begun: Xvfb shows a window
    mapped but not yet painted all black, for a second and more when the
    program is slow (a sanitizer build on a busy machine).  Fails on
    timeout."""
    last = [None]

    def painted(img):
        now = masked(img, ignore)
        same, last[0] = now == last[0], now
        return same and img.data != img.data[:3] * (img.width * img.height)

    return poll(lambda: _shot(window), painted, timeout, interval,
                fail=f"window kept changing, or stayed unpainted, for {timeout} s")


def wait_changed(window, before, rects, timeout=10.0, interval=0.1):
    """A screenshot (see _shot) once every one of rects differs from
    `before` there, or the last one taken when that has not happened in
    `timeout` seconds (the caller's checks then say what did not change)."""
    return poll(lambda: _shot(window), lambda img: all(crop(img, r) != crop(before, r) for r in rects),
                timeout, interval)


def save_png(img, path):
    """Write an Image as PNG (viewable anywhere; PPM mostly is not)."""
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
