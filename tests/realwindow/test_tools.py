"""The test package itself, on its own: its wait for a state, pictures
without any display, a window the package did not start (found by title
alone, as a program under Wine would be), the program's environment and the
runner's command line.

Usage: PYTHONPATH=tests /usr/bin/python3 test_tools.py [unittest options]
Needs Xvfb, xdotool, xwd and xlogo (x11-apps).
"""

import itertools
import os
import struct
import subprocess
import sys
import tempfile
import textwrap
import unittest
import zlib
from unittest import mock

from kavlintest import ToolError, kavlin, pictures, poll, runner
from kavlintest.display import Display
from kavlintest.window import Window, find_window


def image(w, h):
    """An image in which every pixel differs from every other."""
    return pictures.Image(w, h, bytes(c for i in range(w * h)
                                      for c in (i, 255 - i, (7 * i) % 256)))


class PollTest(unittest.TestCase):

    def test_value_once_done_else_the_last_or_the_failure_asked_for(self):
        values = iter(range(100))
        self.assertEqual(poll(lambda: next(values), lambda v: v >= 3, interval=0), 3)
        self.assertEqual(next(values), 4, "asked again after it was done")
        self.assertGreater(poll(lambda: next(values), lambda v: False, timeout=0.05, interval=0.01), 5,
                           "not the last value once the time is up")
        for fail, message in (("never", "never"), (lambda last: f"last {last}", "last 7")):
            with self.subTest(fail=message):
                with self.assertRaises(ToolError) as raised:
                    poll(lambda: 7, lambda v: False, timeout=0.05, interval=0.01, fail=fail)
                self.assertEqual(str(raised.exception), message)


class PicturesTest(unittest.TestCase):

    def test_ppm_headers(self):
        body = bytes(range(2 * 3 * 3))
        for name, data, want in (
                ("plain", b"P6 2 3 255\n" + body, body),
                ("comment and blank lines", b"P6\n# by xwdtopnm\n2  3\n\n255\n" + body, body),
                ("trailing bytes", b"P6 2 3 255\n" + body + b"xyz", body),
                ("truncated", b"P6 2 3 255\n" + body[:-1], ToolError),
                ("16-bit", b"P6 2 3 65535\n" + body * 2, ToolError),
                ("ASCII", b"P3 2 3 255\n" + body, ToolError)):
            with self.subTest(name):
                if want is ToolError:
                    self.assertRaises(ToolError, pictures.parse_ppm, data)
                else:
                    self.assertEqual(pictures.parse_ppm(data), (2, 3, want))

    def test_crop_mask_and_changes_agree(self):
        img = image(6, 5)
        rect = (1, 2, 3, 2)
        part = pictures.crop(img, rect)
        self.assertEqual(part[:2], (3, 2))
        self.assertEqual([px for _, _, px in pictures.pixels(part, (0, 0, 3, 2))],
                         [px for _, _, px in pictures.pixels(img, rect)])
        self.assertEqual(pictures.pixel(part, 2, 1), pictures.pixel(img, 3, 3))
        # A mask reaching past the edge is clipped; only its pixels change.
        black = pictures.masked(img, [(4, 3, 10, 10)])
        self.assertEqual(pictures.changed(img, black),
                         {(x, y) for x in (4, 5) for y in (3, 4)})
        self.assertEqual(pictures.changed(img, img), set())
        self.assertEqual(pictures.count(black, (3, 2, 10, 10), lambda px: px == (0, 0, 0)), 4)
        self.assertRaises(ToolError, pictures.crop, img, (4, 0, 3, 1))
        self.assertRaises(ToolError, pictures.changed, img, part)

    def test_wait_changed_waits_for_every_rect(self):
        before = image(6, 5)
        rects = [(0, 0, 2, 2), (4, 3, 2, 2)]
        one = pictures.masked(before, rects[:1])
        both = pictures.masked(before, rects)
        with mock.patch.object(pictures, "screenshot",
                               side_effect=[before, one, both, before]) as shot:
            self.assertEqual(pictures.wait_changed("win", before, rects, interval=0), both)
            self.assertEqual(shot.call_count, 3)
        # When they never all change: the last picture once the time is up.
        with mock.patch.object(pictures, "screenshot", side_effect=itertools.repeat(one)):
            self.assertEqual(pictures.wait_changed("win", before, rects, timeout=0.2,
                                                   interval=0.01), one)

    def test_wait_stable_waits_for_paint(self):
        # Mapped but not yet painted: the same black picture twice.
        black = pictures.Image(6, 5, bytes(3 * 6 * 5))
        painted = image(6, 5)
        with mock.patch.object(pictures, "screenshot",
                               side_effect=[black, black, painted, painted]):
            self.assertEqual(pictures.wait_stable("win", interval=0), painted)

    def test_png_reads_back(self):
        img = image(5, 3)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "x.png")
            pictures.save_png(img, path)
            with open(path, "rb") as f:
                data = f.read()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        chunks, pos = {}, 8
        while pos < len(data):
            n, tag = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + n]
            crc, = struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])
            self.assertEqual(crc, zlib.crc32(tag + body), tag)
            chunks[tag] = body
            pos += 12 + n
        self.assertEqual(list(chunks), [b"IHDR", b"IDAT", b"IEND"])
        self.assertEqual(struct.unpack(">IIBBBBB", chunks[b"IHDR"]), (5, 3, 8, 2, 0, 0, 0))
        raw = zlib.decompress(chunks[b"IDAT"])
        rows = [raw[i * 16:(i + 1) * 16] for i in range(3)]   # filter byte + 5 RGB
        self.assertEqual([r[0] for r in rows], [0, 0, 0])
        self.assertEqual(b"".join(r[1:] for r in rows), img.data)


class ForeignWindowTest(unittest.TestCase):
    """xlogo sets no _NET_WM_PID: found by its title alone, like a window
    whose process is not the one started."""

    def test_find_click_screenshot_close(self):
        with Display() as d:
            proc = d.start(["xlogo", "-geometry", "120x90"])
            win = find_window(d, "^xlogo$", owner=proc.pid)
            self.assertEqual(win.name(), "xlogo")
            whole = pictures.wait_stable(win)
            # A client area inside the X window: points and pictures follow it.
            inner = Window(d, win.id, origin=(30, 20), size=(50, 40))
            self.assertEqual(pictures.screenshot(inner),
                             pictures.crop(whole, (30, 20, 50, 40)))
            inner.click(49, 39)
            inner.key("Tab")
            self.assertIsNone(proc.poll())
            inner.close()
            self.assertEqual(proc.wait_exit(10), 0)
            with self.assertRaisesRegex(ToolError, "exited before showing"):
                find_window(d, "^xlogo$", owner=proc.pid, timeout=60)

    def test_display_ends_what_it_started(self):
        with Display() as d:
            proc = d.start(["xlogo"])
            find_window(d, "^xlogo$", owner=proc.pid)
            server = d.server
        self.assertIsNotNone(proc.poll(), "program left running")
        self.assertIsNotNone(server.poll(), "Xvfb left running")


class ProgramEnvTest(unittest.TestCase):
    """The program under test reaches only the session bus a test gives it:
    with none set, D-Bus would start one through dbus-launch that outlives
    the program (and hangs a test that waits for its descendants)."""

    def test_session_bus(self):
        inherited = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/run/user/1000/bus",
                     "AT_SPI_BUS_ADDRESS": "unix:path=/run/user/1000/at-spi/bus"}
        own = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/tmp/kavlintest/bus"}
        for name, base, extra, want in (
                ("none set", {}, None, "disabled:"),
                ("the session's", inherited, None, "disabled:"),
                ("the test's own", inherited, own, own["DBUS_SESSION_BUS_ADDRESS"])):
            with self.subTest(name):
                env = kavlin.program_env("ru_RU.UTF-8", extra, base)
                self.assertEqual(env.get("DBUS_SESSION_BUS_ADDRESS"), want)
                self.assertNotIn("AT_SPI_BUS_ADDRESS", env)


class RunnerTest(unittest.TestCase):
    """A test file run through runner.main() sees its program and its own
    options in the environment, whichever way they were given."""

    PROBE = textwrap.dedent("""\
        import os, unittest
        from kavlintest import runner

        class Probe(unittest.TestCase):
            def test_env(self):
                self.assertEqual(os.environ["KAVLIN_BINARY"], os.environ["WANT_BINARY"])
                self.assertEqual(os.environ.get("KAVLIN_X"), os.environ.get("WANT_X"))

        if __name__ == "__main__":
            runner.main({"--x": "KAVLIN_X"})
        """)

    def run_probe(self, args, env):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "probe.py")
            with open(path, "w") as f:
                f.write(self.PROBE)
            full = {k: v for k, v in os.environ.items()
                    if k not in ("KAVLIN_BINARY", "KAVLIN_X")}
            full.update(env)
            return subprocess.run([sys.executable, "-B", path, *args], env=full,
                                  capture_output=True, text=True, timeout=60)

    def test_command_lines(self):
        true = "/bin/true"
        for name, args, env, ok in (
                ("binary first", [true, "--x", "7"], {"WANT_X": "7"}, True),
                ("option first", ["--x", "7"], {"KAVLIN_BINARY": true, "WANT_X": "7"}, True),
                ("from the environment", ["-v"], {"KAVLIN_BINARY": true}, True),
                ("unittest options after", [true, "--x", "a b", "-v", "Probe"],
                 {"WANT_X": "a b"}, True),
                ("no binary", [], {}, False),
                ("not executable", ["/etc/hostname"], {}, False),
                ("option without value", [true, "--x"], {}, False)):
            with self.subTest(name):
                r = self.run_probe(args, {"WANT_BINARY": true, **env})
                self.assertEqual(r.returncode == 0, ok, r.stderr)
                if ok:
                    self.assertIn("Ran 1 test", r.stderr)


if __name__ == "__main__":
    runner.main(program=False)
