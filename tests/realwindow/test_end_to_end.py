"""A whole dialogue with the real program, as a person at the screen has it
and as a screen reader reports it.

Usage: PYTHONPATH=tests /usr/bin/python3 test_end_to_end.py PATH/TO/kavlin
[unittest options] (or set KAVLIN_BINARY).

One private Xvfb and one private D-Bus session with its accessibility bus
serve the whole run.  For each of ru_RU.UTF-8 and en_US.UTF-8 the program is
driven only through its window (pointer clicks at the controls' places, Tab
and space on the keyboard) and read back through AT-SPI (pyatspi, found by
role and name) and through screenshots: the accessibility tree and the
texts at start, the arrows of both bounds, an answer given by keyboard, the
question switched by its picture and by its button, the animation started,
an answer given while it runs, the animation stopped, and the window
manager's close ending the program with code 0.
"""

import re
import sys
import time

from kavlintest import kavlin, pictures, poll, runner
from kavlintest.kavlin import (AFROM_DOWN, AFROM_UP, ATO_DOWN, ATO_UP, PICTURE,
                               START_STOP, SWAP, TITLE, WALK)
from kavlintest.readers import ReaderTest, role_name, walk_tree
from kavlintest.window import park_pointer

GRAPHS = {"left": kavlin.LEFT_GRAPH, "right": kavlin.RIGHT_GRAPH}

# What a screen reader calls the controls.
NAME_FROM, NAME_TO = "a₂ от", "a₂ до"
ARROWS = ("a₂ от: больше", "a₂ от: меньше", "a₂ до: больше", "a₂ до: меньше")
WALK_NAME, BUS_NAME, SWAP_NAME = ("Я сразу пойду пешком", "Понадеюсь на автобус",
                                  "Изменить вопрос")
DRAW, STOP = "Рисовать", "Остановить"
ANSWERS = (WALK_NAME, BUS_NAME, SWAP_NAME)

# Everything a screen reader meets in the window at start, depth first, in
# the window's reading order: (depth, role, name); the precision's number is
# filled in per locale.
READER_TREE = (
    (0, "frame", TITLE),
    (1, "panel", "Вид функции"),
    (2, "label", "U(ω) = a₂ω² + (1 − a₂)ω"),
    (1, "panel", "Точность"),
    (2, "label", "ρ="),
    (2, "label", "0,5"),
    (1, "panel", "Множество a"),
    (2, "text", NAME_FROM),
    (2, "push button", "a₂ от: больше"),
    (2, "push button", "a₂ от: меньше"),
    (2, "text", NAME_TO),
    (2, "push button", "a₂ до: больше"),
    (2, "push button", "a₂ до: меньше"),
    (1, "image", "График функции полезности"),
    (1, "image", "График функции ожидаемой полезности"),
    (1, "text", "Описание"),
    (1, "text", "Вопрос"),
    (1, "push button", DRAW),
    (1, "push button", WALK_NAME),
    (1, "push button", BUS_NAME),
    (1, "push button", SWAP_NAME),
)

QUESTION = re.compile(r" Вопрос: Что Вы выберите, если известно, что автобус "
                      r"отменяют в (\S+) случаях из 100\?")
WALK_TIME = re.compile(r"это займёт (\S+) минут")


def enabled_word(flags):
    return "enabled" if all(flags) else "disabled" if not any(flags) else "mixed"


class ScreenReader:
    """The program as AT-SPI shows it.  The controls are looked up once, by
    role and name, as the program shows them at start; afterwards the same
    objects are read again and again (a caption may change, the object
    stays)."""

    # key: (role, name); the precision has no name of its own and is the
    # label beside "ρ=" in the group called "Точность".
    CONTROLS = {"from": ("text", NAME_FROM), "to": ("text", NAME_TO),
                "question": ("text", "Вопрос"), "description": ("text", "Описание"),
                "start/stop": ("push button", DRAW),
                **{n: ("push button", n) for n in ANSWERS + ARROWS}}

    def __init__(self, pyatspi, pid, timeout):
        self.pyatspi = pyatspi

        def tree():
            app = self._find_app(pyatspi, pid)
            return app, list(walk_tree(app)) if app is not None else []

        self.app, nodes = poll(tree, lambda t: any(role == "frame" and name == TITLE for role, name, _, _ in t[1]),
                               timeout, 0.1,
                               fail=f"program {pid} with window {TITLE!r} never appeared on the accessibility bus")
        found = {(role, name): acc for role, name, acc, _ in nodes}
        self.nodes = {k: found.get(v) for k, v in self.CONTROLS.items()}
        precision = [acc for role, name, acc, parent in nodes
                     if role == "label" and parent.strip() == "Точность" and name != "ρ="]
        self.nodes["precision"] = precision[0] if len(precision) == 1 else None
        missing = sorted(k for k, acc in self.nodes.items() if acc is None)
        if missing:
            seen = sorted({(r, n) for r, n, _, _ in nodes if n})
            raise AssertionError(f"a screen reader does not find {missing}; "
                                 f"it sees {seen}")

    def tree(self):
        """(depth, role, name) of every object below the program, depth
        first, and the names of the texts that are editable or not
        read-only."""
        pyatspi = self.pyatspi
        nodes, writable = [], []

        def walk(acc, depth):
            role, name = role_name(acc), acc.name
            nodes.append((depth, role, name))
            if role == "text":
                state = acc.getState()
                if state.contains(pyatspi.STATE_EDITABLE) or not state.contains(pyatspi.STATE_READ_ONLY):
                    writable.append(name)
            for i in range(acc.childCount):
                walk(acc.getChildAtIndex(i), depth + 1)

        app = self.app
        for i in range(app.childCount):
            walk(app.getChildAtIndex(i), 0)
        return nodes, writable

    @staticmethod
    def _find_app(pyatspi, pid):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    def read(self):
        """Everything the scenario checks, in one dict of plain values."""
        pyatspi = self.pyatspi
        n = self.nodes
        text = {k: n[k].queryText().getText(0, -1)
                for k in ("from", "to", "question", "description")}
        states = {k: n[k].getState() for k in
                  ("from", "to", "start/stop") + ANSWERS + ARROWS}
        enabled = {k: st.contains(pyatspi.STATE_ENABLED) for k, st in states.items()}
        caption = n["start/stop"].name
        focused = [caption if k == "start/stop" else self.CONTROLS[k][1]
                   for k, st in states.items() if st.contains(pyatspi.STATE_FOCUSED)]
        cases = QUESTION.fullmatch(text["question"])
        walk_time = WALK_TIME.search(text["description"])
        return {
            "lower": text["from"],
            "upper": text["to"],
            "precision": n["precision"].name,
            "cases": cases.group(1) if cases else f"unreadable: {text['question']!r}",
            "walk_time": walk_time.group(1) if walk_time else None,
            "caption": caption,
            "caption_enabled": enabled["start/stop"],
            "answers": enabled_word([enabled[b] for b in ANSWERS]),
            "arrows": enabled_word([enabled[b] for b in ARROWS]),
            "focused": focused[0] if len(focused) == 1 else focused or None,
        }


def graphs_drawn(img):
    """{"left": bool, "right": bool}: whether each graph shows what the
    animation draws.  Before it, both are one flat colour.  The animation
    draws its curves (left) and points (right) alternately in blue and
    green; the frame it draws first has black axes and, on the right, a blue
    diagonal, so the left counts any strong colour and the right only green."""
    def strong(px):
        return max(px) - min(px) > 120

    def green(px):
        r, g, b = px
        return g >= 150 and r < 100 and b < 100

    return {"left": pictures.count(img, GRAPHS["left"], strong) >= 200,
            "right": pictures.count(img, GRAPHS["right"], green) >= 10}


def graph_pixels(img):
    return b"".join(pictures.crop(img, rect)[2] for rect in GRAPHS.values())


def loc(text, locale):
    """A number text as the locale writes it (written here with a comma)."""
    return text.replace(",", ".") if locale.startswith("en") else text


class Scenario:
    """One start of the program in one locale, walked step by step."""

    def __init__(self, test, locale):
        self.t, self.locale = test, locale
        self.display, self.slow = test.display, test.slow
        self.settle = 10 * self.slow     # for a click or key to show its effect
        self.proc = kavlin.launch(self.display, test.binary, locale,
                                  extra_env=test.buses.program_env())
        self.win = kavlin.main_window(self.display, self.proc, timeout=30 * self.slow)
        self.reader = ScreenReader(test.pyatspi, self.proc.pid, timeout=30 * self.slow)

    def expect(self, step, timeout=None, **want):
        """Wait until AT-SPI shows every field of want (keys as
        ScreenReader.read() names them), or fail naming the step and the
        differences."""
        def read():
            try:
                return self.reader.read()
            except Exception as e:       # e.g. the bus busy: ask again
                return {k: f"unreadable: {e}" for k in want}

        def differences(got):
            return {k: (v, got.get(k)) for k, v in want.items() if got.get(k) != v}

        got = poll(read, lambda g: not differences(g), timeout or self.settle)
        diff = differences(got)
        if diff:
            self.t.fail(f"[{self.locale}] {step}: " + "; ".join(
                f"{k}: want {w!r}, got {g!r}" for k, (w, g) in diff.items()))
        return got

    def keeps_focus(self, step, name):
        """A keyboard user's focus stays on the button pressed.  Checked on
        its own, so that the rest of the dialogue still runs if not."""
        with self.t.subTest(step=step, locale=self.locale):
            self.expect(step, timeout=2 * self.slow, focused=name)

    def numbers(self, step, lo, hi, rho, cases, **more):
        """The interval, the precision and the question's number, written
        here with commas, plus any other fields."""
        return self.expect(step, lower=loc(lo, self.locale), upper=loc(hi, self.locale),
                           precision=loc(rho, self.locale), cases=cases, **more)

    def click(self, point):
        self.win.click(*point)
        park_pointer(self.display)

    def press_by_keyboard(self, name):
        """Tab until the button called name has the focus, then space."""
        for _ in range(8):
            if self.reader.read()["focused"] == name:
                self.win.key("space")
                return
            before = self.reader.read()["focused"]
            self.win.key("Tab")
            poll(lambda: self.reader.read()["focused"], lambda now: now != before, self.settle)
        self.t.fail(f"[{self.locale}] Tab never reached {name!r}")

    def screen(self):
        return pictures.screenshot(self.win)

    def wait_graphs(self, step, drawn):
        want = {"left": drawn, "right": drawn}
        img = poll(self.screen, lambda img: graphs_drawn(img) == want, self.settle, 0.1)
        seen = graphs_drawn(img)
        if seen != want:
            self.t.fail(f"[{self.locale}] {step}: graphs drawn {seen}, want {drawn}")
        return img

    def assert_graphs_move(self, step, moving):
        """Whether the graphs change within a second: the animation paints
        every 25 ms, so a second is plenty while it runs."""
        if not moving:
            # A step already on its way when the animation was stopped still
            # paints; wait for two equal pictures first.
            last = [None]

            def still(now):
                same, last[0] = now == last[0], now
                return same

            poll(lambda: graph_pixels(self.screen()), still, self.settle, 0.1)
        first = graph_pixels(self.screen())
        changed = poll(lambda: graph_pixels(self.screen()) != first, timeout=1.0 * self.slow, interval=0.1)
        self.t.assertEqual(changed, moving, f"[{self.locale}] {step}: graphs "
                           + ("stood still" if moving else "kept changing"))

    def close(self):
        self.win.close()
        return self.proc.wait_exit(30 * self.slow)

    def run(self):
        L = self.locale
        at_rest = dict(caption=DRAW, caption_enabled=True,
                       answers="enabled", arrows="enabled")

        # What a screen reader finds at start: the named controls and
        # nothing else, the texts read-only.
        nodes, writable = self.reader.tree()
        want = [(d, r, loc(n, L) if n == "0,5" else n) for d, r, n in READER_TREE]
        self.t.assertEqual(nodes, want, f"[{L}] accessibility tree")
        self.t.assertEqual(writable, [], f"[{L}] texts offered for editing")
        self.numbers("at start", "-1", "1", "0,5", "50", walk_time="45", **at_rest)
        self.wait_graphs("at start", drawn=False)

        # The arrows move each bound by 0,05 and back; the question follows.
        for step, point, lo, hi, rho, cases in (
                ("lower bound up", AFROM_UP, "-0,95", "1", "0,4875", "51"),
                ("lower bound down", AFROM_DOWN, "-1", "1", "0,5", "50"),
                ("upper bound down", ATO_DOWN, "-1", "0,95", "0,4875", "49"),
                ("upper bound up", ATO_UP, "-1", "1", "0,5", "50")):
            self.click(point)
            self.numbers(step, lo, hi, rho, cases, **at_rest)

        # An answer from the keyboard keeps the upper half.
        self.press_by_keyboard(BUS_NAME)
        self.numbers("bus by keyboard", "0", "1", "0,25", "62", walk_time="45",
                     **at_rest)
        self.keeps_focus("focus after answering by keyboard", BUS_NAME)

        # The picture and the button switch between the two questions; the
        # time question asks about an even chance and moves the walk instead.
        self.click(PICTURE)
        self.numbers("time question by picture", "0", "1", "0,25", "50",
                     walk_time=loc("41,5", L), **at_rest)
        self.click(SWAP)
        self.numbers("risk question by button", "0", "1", "0,25", "62",
                     walk_time="45", **at_rest)
        self.click(PICTURE)
        self.numbers("time question again", "0", "1", "0,25", "50",
                     walk_time=loc("41,5", L), **at_rest)
        self.click(SWAP)
        self.numbers("risk question again", "0", "1", "0,25", "62",
                     walk_time="45", **at_rest)

        # Start: curves appear, the caption turns, the arrows are off.
        self.click(START_STOP)
        self.numbers("animation started", "0", "1", "0,25", "62",
                     caption=STOP, caption_enabled=True,
                     answers="enabled", arrows="disabled")
        self.wait_graphs("animation started", drawn=True)
        self.assert_graphs_move("animation started", True)

        # A disabled arrow does nothing when clicked.
        self.click(AFROM_UP)
        time.sleep(0.5 * self.slow)
        self.numbers("disabled arrow clicked", "0", "1", "0,25", "62",
                     caption=STOP, arrows="disabled")

        # An answer while drawing halves the interval and keeps drawing.
        self.click(WALK)
        self.numbers("walk while drawing", "0", "0,5", "0,125", "56",
                     caption=STOP, caption_enabled=True,
                     answers="enabled", arrows="disabled")
        self.assert_graphs_move("walk while drawing", True)

        # Stop from the keyboard: the pictures stay, nothing moves, the
        # arrows work again.
        self.press_by_keyboard(STOP)
        self.numbers("animation stopped", "0", "0,5", "0,125", "56", **at_rest)
        self.keeps_focus("focus after stopping by keyboard", DRAW)
        self.wait_graphs("animation stopped", drawn=True)
        self.assert_graphs_move("animation stopped", False)
        self.click(AFROM_UP)
        self.numbers("lower bound up after stop", "0,05", "0,5", "0,1125", "57",
                     **at_rest)

        self.t.assertIsNone(self.proc.poll(), f"[{L}] program ended before the close")
        self.t.assertEqual(self.close(), 0, f"[{L}] exit code after the close")


class EndToEndTest(ReaderTest):

    def check_locale(self, locale):
        s = None
        try:
            s = Scenario(self, locale)
            s.run()
        except BaseException:
            if s is not None:
                sys.stderr.write(f"--- program output ({locale}) ---\n"
                                 + s.proc.output())
                if s.proc.poll() is None:
                    pictures.save_png(s.screen(), f"end_to_end_{locale[:2]}_failure.png")
                    sys.stderr.write(f"screenshot: end_to_end_{locale[:2]}_failure.png\n")
                    s.proc.kill()            # not left to share the display
                    s.proc.wait(10)
            raise

    def test_ru_RU(self):
        self.check_locale("ru_RU.UTF-8")

    def test_en_US(self):
        self.check_locale("en_US.UTF-8")


if __name__ == "__main__":
    runner.main()
