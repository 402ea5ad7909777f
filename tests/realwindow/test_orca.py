"""What Orca, the screen reader, says while a keyboard user answers, and that
Orca's own keys never answer.

Usage: PYTHONPATH=tests /usr/bin/python3 test_orca.py PATH/TO/kavlin
[unittest options] (or set KAVLIN_BINARY).

One private Xvfb and one private D-Bus session with its accessibility bus
serve the run; Orca (43 on Debian 12, 48 on Debian 13) reads the window
there, speaking Russian into nothing, and its debug log is read
(kavlintest.orca, which knows what each version says).  The focus is on "Я
сразу пойду пешком" unless said otherwise.

- In ru_RU.UTF-8 and en_US.UTF-8: an answer by the space bar, Ctrl+Z,
  Ctrl+Y, Ctrl+Shift+Z, Ctrl+D and an answer by Enter each have Orca say
  the new question once, whole, with the focus kept; "Where am I" (the
  keypad's Enter) moves no bound and has Orca present the button with its
  question, as its version does, the question once; on the start button
  the space bar twice has Orca say "Остановить", then "Рисовать", once
  each.  Orca logs no bad content and no event it could not process.
- Orca's laptop layout: "Where am I" (Caps Lock+Enter) moves no bound and
  presents the button with its question once, each of three times.
- A flood of keys while Orca is slow, first stopped (every key Qt hands it
  waits out Qt's 100 ms), then stopped and continued by turns: spaces mixed
  with "Where am I" of both layouts give exactly one answer per space.

Skipped, saying why, where Orca or speech-dispatcher is not installed.
"""

import contextlib
import os
import signal
import sys
import threading
import time
import unittest

from kavlintest import kavlin, orca, poll, runner
from kavlintest.readers import ReaderTest, find_app, walk_tree

WALK, DRAW, STOP = "Я сразу пойду пешком", "Рисовать", "Остановить"
# (what, keys, whether the question changes, whether a bound moves)
STEPS = (
    ("walk", "space", True, True),
    ("undo", "ctrl+z", True, True),
    ("redo", "ctrl+y", True, True),
    ("undo again", "ctrl+z", True, True),
    ("redo by Ctrl+Shift+Z", "ctrl+shift+z", True, True),
    ("switch", "ctrl+d", True, False),
    ("walk by Enter", "Return", True, True),
    ("where am I", "KP_Enter", False, False),
)
# Orca's "Where am I" in its desktop and its laptop layout.
WHERE_AM_I = ("KP_Enter", "Caps_Lock+Return")


def words(text):
    return " ".join(text.split())


def presents(said, want):
    """Whether the utterances want come one after another in said."""
    heard = [words(u) for u in said]
    return any(heard[i:i + len(want)] == want for i in range(len(heard)))


def walked(answers, locale):
    """a₂ до after that many walk answers from the start (up to six, while
    the halves are exact)."""
    text = f"{-1 + 2 ** (1 - answers):.5f}".rstrip("0").rstrip(".")
    return text.replace(".", ",") if locale.startswith("ru") else text


class Session:
    """Kavlin in locale, read through AT-SPI, and Orca with settings on it,
    the focus on the walk button and Orca done saying so."""

    def __init__(self, test, locale, settings=None):
        self.test, self.locale = test, locale
        self.proc = kavlin.launch(test.display, test.binary, locale, extra_env=test.buses.program_env())
        self.win = kavlin.main_window(test.display, self.proc, timeout=30 * test.slow)
        app = find_app(test.pyatspi, self.proc.pid, kavlin.TITLE, timeout=30 * test.slow)
        self.nodes = {(role, name): acc for role, name, acc, _ in walk_tree(app)}
        self.orca = orca.Orca(test.display, test.buses, timeout=60 * test.slow, settings=settings).__enter__()
        self.win.focus()
        self.orca.wait_speech(lambda s: kavlin.TITLE in s, timeout=30 * test.slow)
        self.focus_on(WALK, "Tab")
        # the button and its question said, before anything is pressed
        self.orca.wait_speech(lambda s: self.question() in words(s), timeout=10 * test.slow)

    def text(self, name):
        return self.nodes[("text", name)].queryText().getText(0, -1)

    def question(self):
        return words(self.text("Описание") + " " + self.text("Вопрос"))

    def interval(self):
        return self.text("a₂ от"), self.text("a₂ до")

    def focused(self, name):
        return self.nodes[("push button", name)].getState().contains(self.test.pyatspi.STATE_FOCUSED)

    def focus_on(self, name, key):
        """key until the button called name has the focus, and Orca has
        presented it: a slow Orca presents a focus late, with the name the
        button has by then, and would seem to announce the next key's
        change itself."""
        start, moved = self.orca.mark(), False
        for _ in range(8):
            if self.focused(name):
                break
            mark, moved = self.orca.mark(), True
            self.win.key(key)
            self.orca.wait_speech(lambda s: True, since=mark, timeout=10 * self.test.slow, quiet=0.3)
        self.test.assertTrue(self.focused(name), f"{key} never reached {name!r}")
        if moved:
            self.orca.wait_speech(lambda s: s.startswith(name), since=start, timeout=10 * self.test.slow)

    def close(self, failed):
        if failed:
            sys.stderr.write(f"--- program output ({self.locale}) ---\n" + self.proc.output()[-3000:])
            sys.stderr.write("--- Orca's last words ---\n" + "\n".join(self.orca.speech()[-20:]) + "\n")
        self.orca.__exit__()
        if not failed:
            self.win.close()
            self.test.assertEqual(self.proc.wait_exit(30 * self.test.slow), 0)
        self.proc.stop()


@unittest.skipIf(orca.available(), orca.available() or "")
class OrcaSpeaks(ReaderTest):

    @contextlib.contextmanager
    def session(self, locale, settings=None):
        s = Session(self, locale, settings)
        try:
            yield s
        except BaseException:
            s.close(failed=True)
            raise
        s.close(failed=False)

    def speaks(self, locale):
        with self.session(locale) as s:
            for what, keys, changes, moves in STEPS:
                with self.subTest(locale=locale, step=what):
                    before, bounds = s.question(), s.interval()
                    mark = s.orca.mark()
                    s.win.key(keys)
                    now = poll(s.question, lambda q: q != before, timeout=10 * self.slow) if changes else before
                    self.assertEqual(now != before, changes)
                    said = s.orca.wait_speech(lambda u: now in words(u), since=mark,
                                              timeout=10 * self.slow, quiet=1.5 * self.slow)
                    spoken = [u for u in said if now in words(u)]
                    self.assertEqual(len(spoken), 1, said)
                    if what == "where am I":
                        self.assertTrue(presents(said, s.orca.says.where_am_i(WALK, now)), said)
                    else:
                        self.assertEqual(words(spoken[0]), now)
                    self.assertEqual(s.interval() != bounds, moves, s.interval())
                    self.assertTrue(s.focused(WALK))

            s.focus_on(DRAW, "shift+Tab")
            for caption in (STOP, DRAW):
                with self.subTest(locale=locale, step=caption):
                    mark = s.orca.mark()
                    s.win.key("space")
                    said = s.orca.wait_speech(lambda u: u.startswith(caption), since=mark,
                                              timeout=10 * self.slow, quiet=1.5 * self.slow)
                    self.assertEqual(sum(u.startswith(caption) for u in said), 1, said)
            log = s.orca.log()
            for complaint in ("bad content sent to speak", "Could not process object:property-change"):
                self.assertNotIn(complaint, log)

    def test_speaks_ru_RU(self):
        self.speaks("ru_RU.UTF-8")

    def test_speaks_en_US(self):
        self.speaks("en_US.UTF-8")

    def test_laptop_where_am_i(self):
        with self.session("ru_RU.UTF-8", orca.LAPTOP) as s:
            bounds = s.interval()
            for k in range(3):
                with self.subTest(time=k + 1):
                    question, mark = s.question(), s.orca.mark()
                    s.win.key("Caps_Lock+Return")
                    said = s.orca.wait_speech(lambda u: question in words(u), since=mark,
                                              timeout=10 * self.slow, quiet=1.0 * self.slow)
                    self.assertTrue(presents(said, s.orca.says.where_am_i(WALK, question)), said)
                    self.assertEqual(sum(question in words(u) for u in said), 1, said)
                    self.assertEqual(s.interval(), bounds, said)

    def test_keys_while_orca_is_slow(self):
        locale = "ru_RU.UTF-8"
        spaces = 3
        with self.session(locale, orca.LAPTOP) as s:
            pid = s.orca.process.pid
            answers = 0
            for how in ("stopped", "stopped and continued by turns"):
                with self.subTest(orca=how):
                    turns = threading.Event()

                    def stop_and_go():
                        while not turns.is_set():
                            os.kill(pid, signal.SIGSTOP)
                            time.sleep(0.06)
                            os.kill(pid, signal.SIGCONT)
                            time.sleep(0.06)

                    by_turns = threading.Thread(target=stop_and_go) if how != "stopped" else None
                    os.kill(pid, signal.SIGSTOP)
                    try:
                        if by_turns:
                            by_turns.start()
                        s.win.key(*[k for _ in range(spaces) for k in ("space", *WHERE_AM_I)])
                        answers += spaces
                        want = walked(answers, locale)
                        poll(lambda: s.text("a₂ до"), lambda to: to == want, timeout=10 * self.slow)
                    finally:
                        turns.set()
                        if by_turns:
                            by_turns.join()
                        os.kill(pid, signal.SIGCONT)
                    # Once Orca echoes a key pressed after the flood, it has
                    # answered every key before it: still one answer a space.
                    mark = s.orca.mark()
                    s.win.key("shift")
                    s.orca.wait_speech(lambda u: "shift" in u.lower(), since=mark, timeout=30 * self.slow,
                                       quiet=1.0 * self.slow)
                    self.assertEqual(s.text("a₂ до"), want)
                    self.assertTrue(s.focused(WALK))


if __name__ == "__main__":
    runner.main()
