"""Kavlin as screen readers meet it in the page: the reader's mirror of the
window, beside the Linux program.

Usage: PYTHONPATH=tests /usr/bin/python3 -B tests/web/test_readers.py
PATH/TO/kavlin --web FOLDER [unittest options].  PATH/TO/kavlin is the
Linux program built from the same sources; FOLDER holds kavlin.html, what
it loads and kavlin-layout.json (build-web).  Run by scripts/web.

- Chromium's accessibility tree, as a reader gets it (the DevTools
  protocol's Accessibility.getFullAXTree), in a Russian and an English
  browser: no canvas; the window's controls in reading order, with their
  roles, names, values and descriptions, which are the names, descriptions
  and texts the Linux program gives its readers in the matching locale
  (ru_RU.UTF-8, en_US.UTF-8); each element over its control, at the page's
  scale, also on a page too small for the window at 1:1;
- through that tree, as a reader does it (a node's element focused, or
  clicked): Up and Down on the focused bounds, a focus moved to a bound,
  "Я сразу пойду пешком", "Изменить вопрос", Ctrl+Z, "Понадеюсь на автобус":
  the window's pixels as after the same keys and clicks in the Linux window;
  the bounds' values and the answers' description follow; the live region
  takes each new question once, and nothing after an arrow;
- presses in a row, with the graphs drawn, none waiting for the window:
  each one answer, as the same clicks in the Linux window; the questions
  they lead to each said once, the last the one shown;
- AT-SPI, as Orca reads a page on Linux: Chromium (on a display, with
  --force-renderer-accessibility), Firefox and WebKit put the page on the
  accessibility bus, where pyatspi finds its push buttons and spin buttons
  by name; "Я сразу пойду пешком" pressed through its action sets the
  spin button a₂ до to 0; printed per engine;
- Orca, in Chromium: what it speaks when Shift+Tab brings the focus to "Я
  сразу пойду пешком" (the button and the question) and after Space
  answers (the new question, once); printed.
"""

import os
import time
import unittest
from types import SimpleNamespace

from browser import ENGINES, Browser, Keys, Screen
from kavlintest import ToolError, kavlin, pictures, poll, readers, runner
from kavlintest.display import Display
from kavlintest.orca import Orca
from kavlintest.window import find_window
from server import Server
from test_kavlin import LANGUAGES, MOST_LEVELS, MOST_PIXELS, difference, keep, settle

PAGE = "kavlin.html"
VIEWPORT = (1024, 768)
# A page too small for the window at 1:1: the window scaled to 9/14.
SMALL = (600, 420)
WALK_NAME, BUS_NAME = "Я сразу пойду пешком", "Понадеюсь на автобус"
SWAP_NAME, START_NAME, STOP_NAME = "Изменить вопрос", "Рисовать", "Остановить"
AFROM_NAME, ATO_NAME = "a₂ от", "a₂ до"
BUTTONS = (START_NAME, WALK_NAME, BUS_NAME, SWAP_NAME)
# Each engine's program as the accessibility bus names it.
APPLICATIONS = {"Chromium": "Chromium", "Firefox": "Firefox", "WebKit": "MiniBrowser"}

# What a reader meets, in reading order: (role, name, value) of the nodes
# that say something, a name's number as written with a comma.
TREE = (
    ("group", "Вид функции", None),
    ("StaticText", "U(ω) = a₂ω² + (1 − a₂)ω", None),
    ("group", "Точность", None),
    ("StaticText", "ρ=", None),
    ("StaticText", "0,5", None),
    ("group", "Множество a", None),
    ("spinbutton", AFROM_NAME, -1),
    ("spinbutton", ATO_NAME, 1),
    ("image", "График функции полезности", None),
    ("image", "График функции ожидаемой полезности", None),
    ("heading", "Описание", None),
    ("paragraph", "", None),
    ("heading", "Вопрос", None),
    ("paragraph", "", None),
    ("button", START_NAME, None),
    ("button", WALK_NAME, None),
    ("button", BUS_NAME, None),
    ("button", SWAP_NAME, None),
)
# Where each named element lies, in the window.
PLACES = {AFROM_NAME: kavlin.AFROM, ATO_NAME: kavlin.ATO, WALK_NAME: kavlin.WALK_BUTTON,
          BUS_NAME: kavlin.BUS_BUTTON, SWAP_NAME: kavlin.SWAP_BUTTON, START_NAME: kavlin.START_STOP_BUTTON,
          "График функции полезности": kavlin.LEFT_GRAPH, "Описание": kavlin.DESCRIPTION}

# (state, what a reader does in the page, what a person does in the Linux
# window, where the window changes, whether a new question is said); one
# after another.
WALK = (
    ("start", None, None, (), False),
    ("Up in a₂ от", ("keys", AFROM_NAME, Keys.ARROW_UP), ("key", "Up"), (kavlin.AFROM,), False),
    ("a₂ до focused", ("keys", ATO_NAME), ("key", "Tab"), (kavlin.ATO,), False),
    ("Down in a₂ до", ("keys", ATO_NAME, Keys.ARROW_DOWN), ("key", "Down"), (kavlin.ATO,), False),
    ("walk", ("press", WALK_NAME), ("click", kavlin.WALK), (kavlin.QUESTION_LINE,), True),
    ("switch", ("press", SWAP_NAME), ("click", kavlin.SWAP), (kavlin.DESCRIPTION,), True),
    ("Ctrl+Z", ("keys", WALK_NAME, Keys.CONTROL, "z"), ("key", "ctrl+z"), (kavlin.DESCRIPTION,), True),
    ("bus", ("press", BUS_NAME), ("click", kavlin.BUS), (kavlin.QUESTION_LINE,), True),
)
# With the graphs drawn, answers pressed in a row, none waiting for another.
IN_A_ROW = (WALK_NAME, WALK_NAME, BUS_NAME, WALK_NAME, BUS_NAME)
DIALOGUE = (kavlin.AFROM, kavlin.ATO, kavlin.PRECISION, kavlin.DESCRIPTION, kavlin.QUESTION_LINE)

# Counts what the live region is given: one entry each time its text is set.
SAID = """
const said = document.getElementById('said');
window.__said = [];
new MutationObserver(records => records.forEach(() => window.__said.push(said.textContent)))
  .observe(said, {childList: true, characterData: true, subtree: true});
"""


def loc(text, language):
    return text.replace(",", ".") if language == "en-US" else text


def plain(text):
    return " ".join(text.split())


def ax_nodes(driver):
    """The page's accessibility tree, depth first, as a reader gets it: for
    each node not ignored, (role, name, value, description, properties,
    backend node id); the boxes of text runs left out."""
    nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    by_id = {n["nodeId"]: n for n in nodes}
    out = []

    def walk(n):
        role = n["role"].get("value")
        if not n.get("ignored") and role != "InlineTextBox":
            props = {p["name"]: p["value"].get("value") for p in n.get("properties", [])}
            out.append((role, n.get("name", {}).get("value", ""), n.get("value", {}).get("value"),
                        n.get("description", {}).get("value", ""), props, n.get("backendDOMNodeId")))
        for c in n.get("childIds", []):
            if c in by_id:
                walk(by_id[c])

    walk(nodes[0])
    return out


def ax_node(driver, name):
    for node in ax_nodes(driver):
        if node[1] == name:
            return node
    raise ToolError(f"no node named {name!r} in the accessibility tree")


def element(driver, backend):
    return driver.execute_cdp_cmd("DOM.resolveNode", {"backendNodeId": backend})["object"]["objectId"]


def reader_press(driver, name):
    """A reader's click on the node named name."""
    driver.execute_cdp_cmd("Runtime.callFunctionOn", {
        "objectId": element(driver, ax_node(driver, name)[5]), "functionDeclaration": "function () { this.click(); }"})


def reader_focus(driver, name):
    """A reader's focus moved to the node named name (a spin button's
    Up and Down then go to it)."""
    driver.execute_cdp_cmd("DOM.focus", {"backendNodeId": ax_node(driver, name)[5]})


def heard(orca, start, words, timeout):
    """Whether Orca's speech from start on holds words within timeout s."""
    return any(words in plain(line) for line in poll(
        lambda: orca.speech()[start:], lambda lines: any(words in plain(line) for line in lines), timeout=timeout))


def quiet(orca, seconds=2.0):
    """Once Orca has said nothing new for seconds."""
    last = [len(orca.speech()), time.monotonic()]

    def silence():
        said = len(orca.speech())
        if said != last[0]:
            last[:] = [said, time.monotonic()]
        return time.monotonic() - last[1]

    poll(silence, lambda s: s >= seconds, timeout=120, interval=0.2, fail="Orca never fell quiet")


class KavlinForReaders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = os.environ["KAVLIN_WEB"]
        cls.seen = {}
        with Server(folder) as server:
            url = f"{server.url}/{PAGE}"
            with Display() as display:
                for language, locale in LANGUAGES.items():
                    cls.seen[language] = cls.walk(display, language, locale, url)
            with Browser("ru-RU", SMALL) as b:
                cls.small = cls.places(b.open(url), b.driver)
            # One accessibility bus for the readers' checks: the one this
            # process's pyatspi talks to, which its environment names while
            # they last (with pyatspi's own settings, which would slow Orca).
            environment = dict(os.environ)
            with Screen(VIEWPORT) as screen:
                screen.buses.use_in_this_process()
                pyatspi = readers.import_pyatspi()
                cls.desktop = {language: cls.linux_readers(screen, pyatspi, locale)
                               for language, locale in LANGUAGES.items()}
                cls.atspi = {engine: cls.through_atspi(browser, screen, pyatspi, url)
                             for engine, browser in ENGINES.items()}
            os.environ.clear()
            os.environ.update(environment)
            cls.orca = cls.through_orca(url)
        print(flush=True)
        for engine, s in cls.atspi.items():
            print(f"AT-SPI, {ENGINES[engine].name}: the page on the bus {s['appeared']:.1f} s after it was opened; "
                  f"push buttons {', '.join(s['buttons'])}; spin buttons " + ", ".join(
                      f"{name} {value:g}" for name, value in s["spin"].items())
                  + f"; {WALK_NAME!r} pressed: a₂ до {s['after']:g} after {s['took']:.2f} s", flush=True)
        for what, key in (("Shift+Tab to an answer", "focus"), ("Space on it", "answer")):
            print(f"Orca, {what}: " + " | ".join(cls.orca[key]), flush=True)
        if cls.orca["asked"]:
            print("Orca said nothing of the new focus after " + ", ".join(cls.orca["asked"])
                  + ", until asked where it was", flush=True)

    @staticmethod
    def linux_readers(screen, pyatspi, locale):
        """{name: (description, text)} of what the Linux program's readers
        get in locale."""
        with kavlin.Running(screen.display, locale, extra_env=screen.buses.program_env()) as ui:
            app = readers.find_app(pyatspi, ui.proc.pid, kavlin.TITLE, timeout=30)
            seen = {}
            for role, name, acc, _ in readers.walk_tree(app):
                text = acc.queryText().getText(0, -1) if role == "text" else ""
                seen[name] = (acc.description, text)
            return seen

    @staticmethod
    def page_on_bus(pyatspi, program):
        """{(role, name): accessible} of the page Kavlin in the program
        called so on the bus (not one that a browser closed before left
        there), once its four buttons are there; {} until then."""
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None or app.name != program:
                continue
            for role, name, acc, _ in readers.walk_tree(app):
                if role == "document web" and name == "Kavlin":
                    found = {(r, n): a for r, n, a, _ in readers.walk_tree(acc)}
                    if all(("push button", b) in found for b in BUTTONS):
                        return found
        return {}

    @classmethod
    def through_atspi(cls, engine, screen, pyatspi, url):
        """What pyatspi finds of the page in engine, and what pressing
        "Я сразу пойду пешком" through its action does."""
        with engine("ru-RU", VIEWPORT, screen=screen) as b:
            t0 = time.monotonic()
            b.open(url).wait_first_frame()
            program = APPLICATIONS[engine.name]
            found = poll(lambda: cls.page_on_bus(pyatspi, program), timeout=90,
                         fail="the page's buttons never appeared on the accessibility bus")
            appeared = time.monotonic() - t0
            spin = {name: acc.queryValue().currentValue for (role, name), acc in found.items()
                    if role == "spin button"}
            # Pressed once the button offers its action, as a reader finds
            # it (Firefox reads none at first, and a press then is lost:
            # so for a plain page's button as well).
            button = found["push button", WALK_NAME]
            poll(lambda: button.queryAction().nActions, lambda n: n > 0, timeout=30,
                 fail=f"{engine.name}: {WALK_NAME!r} offers no action")
            t0 = time.monotonic()
            button.queryAction().doAction(0)
            # Read anew each time: an engine may make a new object of a
            # changed element.
            after = poll(lambda: cls.page_on_bus(pyatspi, program)["spin button", ATO_NAME].queryValue().currentValue,
                         lambda v: v == 0, timeout=15)
            return {"appeared": appeared, "buttons": [n for r, n in found if r == "push button" and n in BUTTONS],
                    "spin": spin, "after": after, "took": time.monotonic() - t0}

    @staticmethod
    def through_orca(url):
        """What Orca speaks in Chromium, on a display and buses of its own
        as on a desktop where it is the one reader: Shift+Tab from a₂ от to
        the first answer, Space on it."""
        # Its preferences but for "Automatically start speaking a page when
        # first loaded": reading the page out, it moves Chromium's focus from
        # control to control, and keys pressed meanwhile act wherever its
        # cursor has taken it.
        with Screen(VIEWPORT) as screen, Orca(screen.display, screen.buses, settings={"sayAllOnLoad": False}) as orca, \
                Browser("ru-RU", VIEWPORT, screen=screen) as b:
            page = b.open(url)
            page.wait_first_frame()
            win = find_window(screen.display, "Kavlin")
            win.focus()
            active = "return document.activeElement.getAttribute('aria-label')"
            question_line = "return document.querySelectorAll('#mirror p')[1].textContent"
            if not heard(orca, 0, AFROM_NAME, 60):
                raise ToolError(f"Orca did not find the page's focus: {orca.speech()}")
            quiet(orca)

            asked = []

            def press(key, words):
                """A key, and what Orca says after it, heard to its end (words
                among it, if any) before the next, as a listener does: a key
                pressed while Orca is busy with the last may never reach the
                page. Orca 43 here now and then drops its presentation of a
                new focus in Chromium midway (an error of its own, which it
                does not log), and says nothing: asked then, as a listener
                asks, with "Where am I"."""
                start = len(orca.speech())
                win.key(key)
                said = words()
                if said and not heard(orca, start, said, 10):
                    asked.append(key)
                    win.key("KP_Enter")
                    if not heard(orca, start, said, 30):
                        raise ToolError(f"Orca did not say {said!r} after {key}: {orca.speech()[start:]}")
                quiet(orca)
                return start

            # From a₂ от back to the first answer: Shift+Tab, past no other
            # bound (Orca 43 here now and then stops speaking for good when
            # the focus goes from one spin button to the next).
            start, way = len(orca.speech()), []
            for _ in range(3):
                way.append(page.js(active))
                press("shift+Tab", lambda: poll(lambda: page.js(active), lambda now: now != way[-1], timeout=30))
            if page.js(active) != WALK_NAME:
                raise ToolError(f"Shift+Tab went {way} to {page.js(active)}, not {WALK_NAME}")
            question = plain(page.js(question_line))
            if not heard(orca, start, question, 30):
                raise ToolError(f"Orca did not say the question on {WALK_NAME}: {orca.speech()[start:]}")
            answered = press("space", lambda: plain(poll(lambda: page.js(question_line),
                                                         lambda q: plain(q) != question, timeout=30)))
            said = orca.speech()
            return {"focus": said[start:answered], "answer": said[answered:], "asked": asked,
                    "old": question, "new": plain(page.js(question_line))}

    @staticmethod
    def places(page, driver):
        """{name: (the element's box, its control's place at the page's
        scale)} of the elements in PLACES."""
        page.wait_first_frame()
        page.wait_for("document.querySelectorAll('#mirror [data-id]').length > 10")
        cx, cy, cw, _ = page.canvas_rect()
        scale = cw / kavlin.CLIENT_SIZE[0]
        boxes = page.js("""return [...document.querySelectorAll('#mirror [data-id]')].map(e => {
                             const r = e.getBoundingClientRect();
                             return [e.getAttribute('aria-label') || e.querySelector('h2')?.textContent,
                                     [r.x, r.y, r.width, r.height]]; });""")
        return {name: (tuple(box), (cx + x * scale, cy + y * scale, w * scale, h * scale))
                for name, box in boxes if name in PLACES for x, y, w, h in [PLACES[name]]}

    @classmethod
    def walk(cls, display, language, locale, url):
        """Chromium's tree and the reader's walk through it, beside the
        Linux window."""
        s = {"shots": {}, "linux": {}, "said": {}, "values": {}}
        with kavlin.Running(display, locale) as linux, Browser(language, VIEWPORT) as b:
            page = b.open(url)
            page.wait_first_frame()
            page.wait_for("getComputedStyle(document.querySelector('#qtcanvas')).visibility === 'visible'")
            page.park()
            d = b.driver
            d.execute_cdp_cmd("Accessibility.enable", {})
            page.js(SAID)
            page.wait_for("document.querySelectorAll('#mirror [data-id]').length > 10")
            s["tree"] = ax_nodes(d)
            s["places"] = cls.places(page, d)
            web, before, linux_before = SimpleNamespace(shot=page.screenshot), None, None
            for state, reader, person, changes, _ in WALK:
                count = len(page.js("return window.__said"))
                if reader:
                    kind, name, *keys = reader
                    if kind == "press":
                        reader_press(d, name)
                    else:
                        reader_focus(d, name)
                        page.wait_for(f"document.activeElement.getAttribute('aria-label') === '{name}'")
                        if keys:
                            page.keys(*keys)
                    kind, what = person
                    if kind == "click":
                        linux.click(what)
                    else:
                        linux.win.key(what)
                s["shots"][state] = before = settle(web, before, changes)
                s["linux"][state] = linux_before = settle(linux, linux_before, changes)
                said = page.js("return window.__said")
                s["said"][state] = said[count:]
                # A spin button's number in the tree, its text as the
                # element gives it (the protocol's tree leaves it out).
                texts = dict(page.js("return [...document.querySelectorAll('#mirror [role=spinbutton]')]"
                                     ".map(e => [e.getAttribute('aria-label'), e.getAttribute('aria-valuetext')])"))
                s["values"][state] = {n[1]: (round(n[2], 6), texts[n[1]]) for n in ax_nodes(d) if n[0] == "spinbutton"}
                s["values"][state]["walk"] = ax_node(d, WALK_NAME)[3]
            # Answers in a row while the graphs are drawn, then stopped.
            reader_press(d, START_NAME)
            linux.click(kavlin.START_STOP)
            count = len(page.js("return window.__said"))
            for name in IN_A_ROW:
                reader_press(d, name)
            for name in IN_A_ROW:
                linux.click(kavlin.WALK if name == WALK_NAME else kavlin.BUS)
            reader_press(d, STOP_NAME)
            linux.click(kavlin.START_STOP)
            poll(lambda: ax_nodes(d), lambda tree: any(n[1] == START_NAME for n in tree), timeout=15,
                 fail="the graphs were not stopped")
            s["in a row said"] = page.js("return window.__said")[count:]
            s["in a row question"] = ax_node(d, WALK_NAME)[3]
            s["in a row"] = settle(web)
            s["in a row linux"] = settle(linux)
            s["errors"] = page.errors()
        return s

    def said_nodes(self, language):
        """(role, name, value) of the nodes of TREE's roles, in order, but
        for the texts of the headings and paragraphs (their own nodes)."""
        tree = self.seen[language]["tree"]
        kept = []
        for i, (role, name, value, _, _, _) in enumerate(tree):
            inside = i and tree[i - 1][0] in ("heading", "paragraph") and role == "StaticText"
            if role in {r for r, _, _ in TREE} and not inside:
                kept.append((role, name, value))
        return kept

    def test_the_tree_is_the_windows(self):
        for language in LANGUAGES:
            with self.subTest(language=language):
                s, desktop = self.seen[language], self.desktop[language]
                self.assertEqual(self.said_nodes(language),
                                 [(r, loc(n, language), v) for r, n, v in TREE])
                self.assertFalse([n for n in s["tree"] if n[0] == "Canvas"], "the canvas is shown to readers")
                for role, name, _, description, props, _ in s["tree"]:
                    if role in ("group", "button", "image"):
                        want = desktop[name][0]
                        self.assertEqual(plain(description), "" if want == name else plain(want), name)
                    if role == "spinbutton":
                        self.assertEqual((props.get("valuemin"), props.get("valuemax")), (-1, 1), name)
                        self.assertEqual(props.get("focused"), name == AFROM_NAME or None, name)
                texts = [n[1] for i, n in enumerate(s["tree"]) if i and s["tree"][i - 1][0] == "paragraph"]
                self.assertEqual([plain(t) for t in texts],
                                 [plain(desktop[box][1]) for box in ("Описание", "Вопрос")])

    def test_each_element_lies_over_its_control(self):
        for what, places in (("1:1", self.seen["ru-RU"]["places"]), ("scaled down", self.small)):
            with self.subTest(page=what):
                self.assertEqual(sorted(places), sorted(PLACES))
                for name, (box, control) in places.items():
                    for got, want in zip(box, control):
                        self.assertAlmostEqual(got, want, delta=1, msg=f"{name}: {box} against {control}")
        self.assertLess(self.small[WALK_NAME][0][2], kavlin.WALK_BUTTON[2], "the small page is not scaled")

    def test_through_the_tree_as_the_same_clicks_and_keys(self):
        for language in LANGUAGES:
            for state, _, _, _, said in WALK:
                with self.subTest(language=language, state=state):
                    s = self.seen[language]
                    n, level = difference(s["shots"][state], s["linux"][state])
                    if n > MOST_PIXELS or level > MOST_LEVELS:
                        self.fail(f"{n} pixels differ, by up to {level}; "
                                  f"{keep(f'reader-{language}-{state}', s['shots'][state], s['linux'][state])}")
                    self.assertEqual(len(s["said"][state]), int(said), s["said"][state])
                    if said:
                        self.assertEqual(plain(s["said"][state][0]), plain(s["values"][state]["walk"]))
            s = self.seen[language]["values"]
            self.assertEqual(s["start"][AFROM_NAME], (-1, "-1"))
            self.assertEqual(s["Up in a₂ от"][AFROM_NAME], (-0.95, loc("-0,95", language)))
            self.assertEqual(s["Down in a₂ до"][ATO_NAME], (0.95, loc("0,95", language)))
            self.assertNotEqual(s["walk"]["walk"], s["Down in a₂ до"]["walk"])

    def test_answers_in_a_row_while_drawing(self):
        for language in LANGUAGES:
            with self.subTest(language=language):
                s = self.seen[language]
                for rect in DIALOGUE:
                    self.assertTrue(pictures.crop(s["in a row"], rect) == pictures.crop(s["in a row linux"], rect),
                                    f"{rect}: {keep(f'in-a-row-{language}', s['in a row'], s['in a row linux'])}")
                # Answers faster than the window shows them: the questions
                # it came to, each said once, the last the one it shows.
                said = [plain(q) for q in s["in a row said"]]
                self.assertTrue(1 <= len(said) <= len(IN_A_ROW), said)
                self.assertEqual(len(set(said)), len(said), said)
                self.assertEqual(said[-1], plain(s["in a row question"]))
                self.assertEqual(s["errors"], [])

    def test_readers_find_and_press_the_buttons_in_each_engine(self):
        for engine, s in self.atspi.items():
            with self.subTest(engine=engine):
                self.assertEqual(sorted(s["buttons"]), sorted(BUTTONS))
                self.assertEqual(s["spin"], {AFROM_NAME: -1, ATO_NAME: 1})
                self.assertEqual(s["after"], 0)

    def test_what_orca_says(self):
        focus, answer = ([plain(line) for line in self.orca[k]] for k in ("focus", "answer"))
        self.assertNotEqual(self.orca["new"], self.orca["old"], "the answer did not change the question")
        self.assertTrue(any(WALK_NAME in line for line in focus), focus)
        self.assertTrue(any(self.orca["old"] in line for line in focus), focus)
        self.assertEqual(sum(self.orca["new"] in line for line in answer), 1, answer)


if __name__ == "__main__":
    runner.main({"--web": "KAVLIN_WEB"})
