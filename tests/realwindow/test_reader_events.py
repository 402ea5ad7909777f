"""What a screen reader hears while a keyboard user answers.

Usage: PYTHONPATH=tests /usr/bin/python3 test_reader_events.py PATH/TO/kavlin
[unittest options] (or set KAVLIN_BINARY).

One private Xvfb and one private D-Bus session with its accessibility bus
serve the whole run.  For each of ru_RU.UTF-8 and en_US.UTF-8 the program is
driven from the keyboard only, and the events it raises are recorded through
AT-SPI, step by step: an answer, Ctrl+Z, Ctrl+Y and Ctrl+D with the focus on
"Я сразу пойду пешком"; the animation started with the space bar; an answer
and Ctrl+Z on "Понадеюсь на автобус" while it runs.

- The focus stays on the button pressed: not one focus event.
- Each new question replaces each question box's text once: one deletion
  and one insertion of the whole text, nothing more.
- Both answer buttons' descriptions change once, to the new question, so a
  reader on either says it without the user moving (for the second question
  at [-1; 0], the whole text as each locale writes it); the event carries
  the new text, as readers take it.  The animation's button changes its
  name once, to "Остановить", and only when it is pressed itself: an
  answer while the graphs run changes no caption there.
- The context menu of a bound and of the question speaks Russian.

And, in ru_RU.UTF-8, the window idle while its lamp blinks raises no event
at all (the lamp's frames showed and hid 6.4 times a second).
"""

import time

from kavlintest import kavlin, pictures, runner
from kavlintest.readers import EventLog, ReaderTest, find_app, walk_tree
from kavlintest.window import park_pointer

WALK_NAME, BUS_NAME = "Я сразу пойду пешком", "Понадеюсь на автобус"
DRAW = "Рисовать"
BOXES = ("Описание", "Вопрос")
FOCUS = ("focus:", "object:state-changed:focused")
TEXT = ("object:text-changed:insert", "object:text-changed:delete")
DESCRIPTION = "object:property-change:accessible-description"
NAME = "object:property-change:accessible-name"

# (what, the button with the focus, keys, whether the question changes)
STEPS = (
    ("walk", WALK_NAME, "space", True),
    ("undo", WALK_NAME, "ctrl+z", True),
    ("redo", WALK_NAME, "ctrl+y", True),
    ("switch the question", WALK_NAME, "ctrl+d", True),
    ("start the graphs", DRAW, "space", False),
    ("bus while drawing", BUS_NAME, "space", True),
    ("undo while drawing", BUS_NAME, "ctrl+z", True),
)
MENU_ITEMS = ("Копировать", "Выделить всё")

# What both answer buttons describe after "switch the question": the
# interval [-1; 0] (walk, undo, redo) asked with the walking time, its line
# breaks read as blanks, written out whole as each locale shows it.
SWITCHED = "switch the question"
DESCRIBED = {
    "ru_RU.UTF-8":
        " Описание:   Вам необходимо попасть из пункта А в пункт Б как можно быстрее.  "
        "Можно пойти пешком - - это займёт 48,5 минут, а можно добраться на автобусе. "
        "Время в пути на автобусе составит 18,5 минут. "
        "Атобус должен отправиться через 11,5 минут, но иногда рейс автобуса отменяют, "
        "и тогда всё равно придётся идти пешком.   "
        "Таким образом, возможны 3 исхода: пойти пешком - 48,5 минут; подождать автобус, "
        "если он будет, то Вы доберётесь за 11,5 + 18,5 = 30 минут, "
        "а если его отменят, то за 11,5 + 48,5 = 1 час.\n"
        " Вопрос: Что Вы выберите, если известно, что автобус отменяют в 50 случаях из 100?",
    "en_US.UTF-8":
        " Описание:   Вам необходимо попасть из пункта А в пункт Б как можно быстрее.  "
        "Можно пойти пешком - - это займёт 48.5 минут, а можно добраться на автобусе. "
        "Время в пути на автобусе составит 18.5 минут. "
        "Атобус должен отправиться через 11.5 минут, но иногда рейс автобуса отменяют, "
        "и тогда всё равно придётся идти пешком.   "
        "Таким образом, возможны 3 исхода: пойти пешком - 48.5 минут; подождать автобус, "
        "если он будет, то Вы доберётесь за 11.5 + 18.5 = 30 минут, "
        "а если его отменят, то за 11.5 + 48.5 = 1 час.\n"
        " Вопрос: Что Вы выберите, если известно, что автобус отменяют в 50 случаях из 100?",
}


class ReaderEvents(ReaderTest):

    def run_locale(self, locale):
        pyatspi = self.pyatspi
        proc = kavlin.launch(self.display, self.binary, locale,
                             extra_env=self.buses.program_env())
        try:
            win = kavlin.main_window(self.display, proc, timeout=30 * self.slow)
            app = find_app(pyatspi, proc.pid, kavlin.TITLE, timeout=30 * self.slow)
            nodes = {(role, name): acc for role, name, acc, _ in walk_tree(app)}
            boxes = {name: nodes[("text", name)] for name in BOXES}
            buttons = {name: nodes[("push button", name)] for name in (WALK_NAME, BUS_NAME, DRAW)}

            def text(name):
                return boxes[name].queryText().getText(0, -1)

            def question():
                return text("Описание").replace("\n", " ") + "\n" + text("Вопрос")

            def focused():
                return [n for n, b in buttons.items() if b.getState().contains(pyatspi.STATE_FOCUSED)]

            def focus_on(name):
                for _ in range(8):
                    if focused() == [name]:
                        return
                    win.key("shift+Tab" if name == BUS_NAME and focused() == [DRAW] else "Tab")
                    log.pump(0.3 * self.slow)
                self.fail(f"[{locale}] Tab never reached {name!r}")

            with EventLog(pyatspi, *FOCUS, *TEXT, DESCRIPTION, NAME) as log:
                for what, button, keys, changes in STEPS:
                    with self.subTest(locale=locale, step=what):
                        focus_on(button)
                        log.clear()
                        before = question()
                        win.key(keys)

                        def described(events):
                            return sum(e.type == DESCRIPTION for e in events) >= 2

                        events = log.until(described if changes else (lambda _: False),
                                           timeout=5 * self.slow, quiet=0.5 * self.slow)
                        self.assertEqual([e for e in events if e.type in FOCUS], [])
                        self.assertEqual(focused(), [button])
                        now = question()
                        self.assertEqual(now != before, changes)
                        for name in BOXES:
                            got = [(e.type.rsplit(":", 1)[1], e.detail1) for e in events
                                   if e.type in TEXT and e.name == name]
                            want = [("delete", 0), ("insert", 0)] if changes else []
                            self.assertEqual(got, want, name)
                            # Qt sends its line breaks as U+2029 here, as "\n" when read
                            inserted = [e.data.replace("\u2029", "\n") for e in events
                                        if e.type == TEXT[0] and e.name == name]
                            self.assertEqual(inserted, [text(name)] if changes else [], name)
                        described_now = sorted(e.name for e in events if e.type == DESCRIPTION)
                        self.assertEqual(described_now, sorted([WALK_NAME, BUS_NAME]) if changes else [])
                        self.assertEqual([e.data for e in events if e.type == DESCRIPTION],
                                         [now, now] if changes else [])
                        renamed = [(e.name, e.data) for e in events if e.type == NAME and e.role == "push button"]
                        self.assertEqual(renamed, [("Остановить", "Остановить")] if button == DRAW else [])
                        if button != DRAW:
                            self.assertEqual(buttons[button].description, now)
                        if what == SWITCHED:
                            for name in (WALK_NAME, BUS_NAME):
                                self.assertEqual(buttons[name].description, DESCRIBED[locale], name)

            self.context_menus(win, locale)
            win.close()
            self.assertEqual(proc.wait_exit(30 * self.slow), 0)
        except BaseException:
            proc.report(locale)
            proc.stop()
            raise

    def context_menus(self, win, locale):
        """A right click on a bound and on the question line opens Qt's own
        menu, in Russian; Escape closes it."""
        for what, rect in (("a₂ от", kavlin.AFROM), ("question line", kavlin.QUESTION_LINE)):
            with self.subTest(locale=locale, menu=what), \
                    EventLog(self.pyatspi, "object:state-changed:showing") as log:
                x, y, _, h = rect
                win.click(x + 10, y + h // 2, button=3)
                events = log.until(lambda es: any(e.role == "popup menu" and e.detail1 for e in es),
                                   timeout=5 * self.slow, quiet=0.2)
                menus = [e.source for e in events if e.role == "popup menu" and e.detail1]
                self.assertTrue(menus, f"no menu opened: {events}")
                menu = menus[-1]
                items = [menu.getChildAtIndex(i).name.split("\t")[0] for i in range(menu.childCount)]
                for item in MENU_ITEMS:
                    self.assertIn(item, items)
                win.key("Escape")
                log.pump(0.3 * self.slow)

    def test_idle_lamp_quiet(self):
        proc = kavlin.launch(self.display, self.binary, "ru_RU.UTF-8", extra_env=self.buses.program_env())
        try:
            win = kavlin.main_window(self.display, proc, timeout=30 * self.slow)
            find_app(self.pyatspi, proc.pid, kavlin.TITLE, timeout=30 * self.slow)
            park_pointer(self.display)
            with EventLog(self.pyatspi, "object:", "window:", "focus:") as log:
                log.pump(1.0 * self.slow)  # what the start left
                log.clear()
                # Two whole cycles of the lamp, its frames seen to change.
                frames, start = set(), time.monotonic()
                while time.monotonic() - start < 5.0:
                    frames.add(pictures.crop(pictures.screenshot(win), kavlin.LAMP_PICTURE).data)
                    log.pump(0.02)
                seconds = time.monotonic() - start
            self.assertGreater(len(frames), 1, "the lamp never blinked")
            self.assertEqual(log.events, [], f"{len(log.events) / seconds:.1f} events a second")
            win.close()
            self.assertEqual(proc.wait_exit(30 * self.slow), 0)
        except BaseException:
            proc.report()
            proc.stop()
            raise

    def test_ru_RU(self):
        self.run_locale("ru_RU.UTF-8")

    def test_en_US(self):
        self.run_locale("en_US.UTF-8")


if __name__ == "__main__":
    runner.main()
