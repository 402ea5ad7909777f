"""The window's keys on a Russian keyboard: Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z and
Ctrl+D work by the key's place, also where Russian is the only layout.

Usage: PYTHONPATH=tests /usr/bin/python3 test_layouts.py PATH/TO/kavlin
[unittest options] (or set KAVLIN_BINARY).

One private Xvfb and one private D-Bus session serve the run; the
keyboard's layouts are set on the display with setxkbmap: "ru" alone,
"ru,us" and "us".  The keys are sent by what the first layout has on them
(Ctrl+Я where "us" has Ctrl+Z), so that xdotool never borrows a spare key
for a Latin letter the layout lacks.  After three answers, each step of
STEPS leaves the interval and the question as it says: exactly one step of
the history each, with the focus on the walk button, in the description or
in a bound.  Each step leaves another of its kind to take, so that a key
taken twice, or by two of the window's keys at once, would show.
"""

import subprocess

from kavlintest import kavlin, poll, runner
from kavlintest.display import require
from kavlintest.readers import ReaderTest, find_app, walk_tree

# What "us" and "ru" have on the keys used.
KEYS = {"z": "Cyrillic_ya", "y": "Cyrillic_en", "d": "Cyrillic_ve"}
# (the keys as "us" names them, where a click puts the focus first (None:
# it stays on the walk button, which gave the answers), the state after:
# one of those the answers passed through, or the other question)
STEPS = (
    ("ctrl+z", None, "two answers"),
    ("ctrl+z", None, "one answer"),
    ("ctrl+y", None, "two answers"),
    ("ctrl+z", None, "one answer"),
    ("ctrl+shift+z", None, "two answers"),
    ("ctrl+d", None, "switched"),
    ("ctrl+z", kavlin.DESCRIPTION_HEADING, "two answers"),
    ("ctrl+z", kavlin.centre(kavlin.AFROM), "one answer"),
    ("ctrl+y", kavlin.centre(kavlin.AFROM), "two answers"),
)


class Layouts(ReaderTest):

    def run_layout(self, layout):
        require("setxkbmap")
        subprocess.run(["setxkbmap", "-layout", layout], env=self.display.env(), check=True, timeout=30)
        proc = kavlin.launch(self.display, self.binary, "ru_RU.UTF-8", extra_env=self.buses.program_env())
        try:
            win = kavlin.main_window(self.display, proc, timeout=30 * self.slow)
            app = find_app(self.pyatspi, proc.pid, kavlin.TITLE, timeout=30 * self.slow)
            nodes = {(role, name): acc for role, name, acc, _ in walk_tree(app)}

            def state():
                return tuple(nodes[("text", n)].queryText().getText(0, -1) for n in ("a₂ от", "a₂ до", "Вопрос"))

            states = {"start": state()}
            for what in ("one answer", "two answers", "three answers"):
                win.click(*kavlin.WALK)
                states[what] = poll(state, lambda s: s not in states.values(), timeout=10 * self.slow)
            for keys, focus, want in STEPS:
                with self.subTest(layout=layout, keys=keys, focus=focus):
                    before = state()
                    if focus:
                        win.click(*focus)
                    if layout.startswith("ru"):
                        *mods, letter = keys.split("+")
                        keys = "+".join((*mods, KEYS[letter]))
                    win.key(keys)
                    if want not in states:  # the other question, at the same interval
                        states[want] = poll(state, lambda s: s != before, timeout=10 * self.slow)
                        self.assertNotEqual(states[want], before, "the question did not switch")
                        self.assertEqual(states[want][:2], before[:2])
                    now = poll(state, lambda s: s == states[want], timeout=10 * self.slow)
                    self.assertEqual(now, states[want])
            win.close()
            self.assertEqual(proc.wait_exit(30 * self.slow), 0)
        except BaseException:
            proc.report(layout)
            raise
        finally:
            proc.stop()

    def test_russian_alone(self):
        self.run_layout("ru")

    def test_russian_and_latin(self):
        self.run_layout("ru,us")

    def test_latin(self):
        self.run_layout("us")


if __name__ == "__main__":
    runner.main()
