"""The question readable on every desktop theme a Debian user can take.

Usage: PYTHONPATH=tests /usr/bin/python3 test_themes.py PATH/TO/kavlin
[unittest options] (or set KAVLIN_BINARY).

One private Xvfb and one private D-Bus session serve the run.  The program
runs in ru_RU.UTF-8 with each desktop path of PATHS: no platform theme;
Qt's KDE theme with Breeze and Breeze Dark (a kdeglobals of the test's
own); Qt's GTK3 theme with Adwaita, with Adwaita:dark by GTK_THEME and by
gtk-application-prefer-dark-theme, and with Adwaita-dark; qt6ct without a
palette of its own and with each of the schemes it ships.  Each has a
private HOME and XDG_CONFIG_HOME.  What a path gives differs with the Qt
the program is built with (GTK_OWN_COLOURS).  At start, and after two
answers and "Рисовать":

- the theme took effect: the window's face is the theme's (its active or
  inactive button colour), and its plugin was loaded;
- every run of text in the two question boxes, in the colour AT-SPI gives
  for it, has a contrast of at least 4.5:1 against the boxes' ground as
  the screenshot shows it ("Вопрос:" aside, 1.9:1 even on the light
  window's ground);
- where the path's own question ground would not do, the question's
  ground and everything on it but the buttons, and the graphs not yet
  drawn, are the light window's pixels; where it does, the path keeps it.

And the desktop's colours changed while the window is open, each time the
same: qt6ct's scheme, light, dark, light with a dark midlight and back;
Plasma's, Breeze Dark and back (kdeglobals rewritten, then the desktop
portal's word of it, on which Qt's KDE theme reads it again); GTK's theme,
Adwaita-dark and back, from a settings daemon (XSETTINGS), where Qt's GTK3
theme takes GTK's colours anew (Qt 6.4's keeps the palette it made at
start).
"""

import collections
import os
import tempfile

from kavlintest import kavlin, pictures, poll, runner
from kavlintest.kavlin import BUS, LAMP, QUESTION_PANEL, START_STOP, WALK, WALK_BUTTON
from kavlintest.readers import ReaderTest, find_app, walk_tree
from kavlintest.window import park_pointer

LOCALE = "ru_RU.UTF-8"
QT6CT_COLORS = "/usr/share/qt6ct/colors"
QT6CT_SCHEMES = ("airy", "darker", "dusk", "ia_ora", "sand", "simple", "waves")

# The question panel inside its frame, above the buttons' row, and the two
# graphs' frames.
_px, _py, _pw, _ = QUESTION_PANEL
QUESTION_GROUND = (_px + 2, _py + 2, _pw - 4, WALK_BUTTON[1] - (_py + 2))
GRAPHS = (kavlin.place("UtilLeft"), kavlin.place("UtilRight"))
BOXES = {"Описание": kavlin.DESCRIPTION, "Вопрос": kavlin.QUESTION_LINE}
FACE_POINT = (2, 30)  # left of the formula's group box
HEADING = (1, 7)  # "Вопрос:" (start, length), the question line's run in its fixed fuchsia


def rgb(text):
    """(r, g, b) of "#rrggbb" or "#aarrggbb"."""
    text = text.strip().lstrip("#")[-6:]
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def kdeglobals(groups):
    """A kdeglobals of the colour groups Qt's KDE theme reads: each its
    (background, foreground)."""
    def write(config):
        with open(os.path.join(config, "kdeglobals"), "w", encoding="utf-8") as f:
            for group, (background, foreground) in groups.items():
                f.write(f"[Colors:{group}]\nBackgroundNormal={','.join(map(str, background))}\n"
                        f"ForegroundNormal={','.join(map(str, foreground))}\n\n")
    return write


def gtk_settings(theme="Adwaita", prefer_dark=False):
    def write(config):
        os.makedirs(os.path.join(config, "gtk-3.0"))
        with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w", encoding="utf-8") as f:
            f.write(f"[Settings]\ngtk-theme-name={theme}\n")
            if prefer_dark:
                f.write("gtk-application-prefer-dark-theme=1\n")
    return write


def qt6ct_conf(scheme):
    """qt6ct's configuration with a scheme of its own (None: no palette of
    its own), written whole at once: qt6ct watches the file and gives
    running programs what it now says."""
    def write(config):
        folder = os.path.join(config, "qt6ct")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "qt6ct.conf")
        with open(path + ".new", "w", encoding="utf-8") as f:
            f.write("[Appearance]\nstyle=Fusion\n")
            f.write(f"custom_palette=true\ncolor_scheme_path={QT6CT_COLORS}/{scheme}.conf\n" if scheme
                    else "custom_palette=false\n")
        os.replace(path + ".new", path)
    return write


def qt6ct_faces(scheme):
    """The button colour of a qt6ct scheme, active and inactive: the
    window's face."""
    with open(os.path.join(QT6CT_COLORS, f"{scheme}.conf"), encoding="utf-8") as f:
        groups = dict(line.strip().split("=", 1) for line in f if "_colors=" in line)
    return {rgb(groups[g].split(",")[1]) for g in ("active_colors", "inactive_colors")}


# Plasma 5's Breeze and Breeze Dark, the groups Qt's KDE theme reads.
BREEZE = {"Button": ((252, 252, 252), (35, 38, 41)), "View": ((255, 255, 255), (35, 38, 41)),
          "Window": ((239, 240, 241), (35, 38, 41)), "Selection": ((61, 174, 233), (255, 255, 255)),
          "Tooltip": ((247, 247, 247), (35, 38, 41))}
BREEZE_DARK = {"Button": ((49, 54, 59), (252, 252, 252)), "View": ((35, 38, 41), (252, 252, 252)),
               "Window": ((49, 54, 59), (239, 240, 241)), "Selection": ((61, 174, 233), (252, 252, 252)),
               "Tooltip": ((49, 54, 59), (252, 252, 252))}
KDE = {"QT_QPA_PLATFORMTHEME": "kde", "KDE_SESSION_VERSION": "5"}
GTK3 = {"QT_QPA_PLATFORMTHEME": "gtk3"}
QT6CT = {"QT_QPA_PLATFORMTHEME": "qt6ct"}
LIGHT_FACE = (239, 239, 239)
# Qt's GTK3 theme gives the window GTK's own colours from 6.8 on
# (QGtk3Storage), read again whenever GTK's theme changes: Adwaita's face
# is GTK's, its midlight (the question's ground) white, which the question
# reads on.  6.4's gives Qt's standard palette, dark where GTK's theme is,
# made once at start (QPlatformTheme::palette).  Dark, both have the same
# face: Qt's dark one, and Adwaita-dark's own.
GTK_OWN_COLOURS = kavlin.QT_VERSION >= (6, 8)
GTK_FACE = (250, 249, 248) if GTK_OWN_COLOURS else LIGHT_FACE
GTK_DARK_FACE = (50, 50, 50)

Path = collections.namedtuple("Path", "name setup env faces plugin light")
# Each desktop path: how its configuration is written, its environment, the
# window's face there, the platform theme's plugin (None: built into Qt),
# and whether the question keeps the light window's ground (True) or its own
# (False; on the paths whose palette is the light window's, the two agree).
PATHS = (
    Path("no platform theme", None, {}, {LIGHT_FACE}, None, True),
    Path("KDE Breeze", kdeglobals(BREEZE), KDE, {(252, 252, 252)}, None, False),
    Path("KDE Breeze Dark", kdeglobals(BREEZE_DARK), KDE, {(49, 54, 59)}, None, True),
    Path("GTK3 Adwaita", gtk_settings(), GTK3, {GTK_FACE}, "libqgtk3.so", not GTK_OWN_COLOURS),
    Path("GTK3 GTK_THEME=Adwaita:dark", gtk_settings(), {**GTK3, "GTK_THEME": "Adwaita:dark"},
         {GTK_DARK_FACE}, "libqgtk3.so", True),
    Path("GTK3 gtk-application-prefer-dark-theme", gtk_settings(prefer_dark=True), GTK3, {GTK_DARK_FACE},
         "libqgtk3.so", True),
    Path("GTK3 Adwaita-dark", gtk_settings("Adwaita-dark"), GTK3, {GTK_DARK_FACE}, "libqgtk3.so", True),
    Path("qt6ct, no palette of its own", qt6ct_conf(None), QT6CT, {LIGHT_FACE}, "libqt6ct.so", True),
) + tuple(Path(f"qt6ct {s}", qt6ct_conf(s), QT6CT, qt6ct_faces(s) if os.path.isdir(QT6CT_COLORS) else set(),
               "libqt6ct.so", s not in ("dusk", "ia_ora", "simple")) for s in QT6CT_SCHEMES)


def ground(img, rect):
    """The colour most of rect shows: a box's ground."""
    return collections.Counter(px for _, _, px in pictures.pixels(img, rect)).most_common(1)[0][0]


def contrast(a, b):
    """WCAG 2's contrast ratio of two (r, g, b) colours."""
    def luminance(c):
        def channel(v):
            v /= 255
            return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
        r, g, b = map(channel, c)
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


# The states looked at: what is clicked to reach each from the one before.
STATES = (("at start", ()), ("after two answers and Рисовать", (BUS, WALK, START_STOP)))


class Themes(ReaderTest):

    light = None  # the light window's screenshots, state by state (light_window)

    def run_path(self, path, change=None):
        """The window on path through STATES, each state checked against
        the light window's (once that is known); its screenshots.  With
        change, instead: after the start, each (setup, path) of it written
        into the configuration while the window is open, and checked."""
        with tempfile.TemporaryDirectory(prefix="kavlin-theme-") as home:
            config = os.path.join(home, ".config")
            os.makedirs(config)
            if path.setup:
                path.setup(config)
            env = {**self.buses.program_env(), "HOME": home, "XDG_CONFIG_HOME": config, "QT_DEBUG_PLUGINS": "1",
                   **path.env}
            proc = kavlin.launch(self.display, self.binary, LOCALE, extra_env=env)
            try:
                win = kavlin.main_window(self.display, proc, timeout=30 * self.slow)
                app = find_app(self.pyatspi, proc.pid, kavlin.TITLE, timeout=30 * self.slow)
                boxes = {name: acc for role, name, acc, _ in walk_tree(app) if role == "text" and name in BOXES}
                park_pointer(self.display)
                shots = []
                for k, (what, clicks) in enumerate(STATES if change is None else STATES[:1]):
                    shot = pictures.wait_stable(win, timeout=10 * self.slow, ignore=[LAMP])
                    for point in clicks:
                        win.click(*point)
                        park_pointer(self.display)
                        if point != START_STOP:
                            shot = pictures.wait_changed(win, shot, [kavlin.QUESTION_LINE], timeout=10 * self.slow)
                    shots.append(self.stable(win))
                    self.check(f"{path.name}, {what}", path, shots[-1], boxes, k)
                for setup, now in change or ():
                    setup(config)
                    poll(lambda: pictures.pixel(pictures.screenshot(win), *FACE_POINT), lambda face: face in now.faces,
                         timeout=10 * self.slow)
                    self.check(f"{path.name}, then {now.name}", now, self.stable(win), boxes, 0)
                if path.plugin:
                    self.assertIn(path.plugin, proc.output(), "the theme's plugin was not loaded")
                win.close()
                self.assertEqual(proc.wait_exit(30 * self.slow), 0)
                return shots
            except BaseException:
                proc.report(path.name, last=3000)
                raise
            finally:
                proc.stop()

    def stable(self, win):
        """A screenshot once the window is painted, the lamp and the graphs
        (which may be animating) aside."""
        return pictures.wait_stable(win, timeout=10 * self.slow, ignore=[LAMP, *GRAPHS])

    def check(self, what, path, shot, boxes, state):
        """The face; every run's contrast; where the light window's ground
        is kept, its pixels in that state (the graphs' frames only at the
        start, before they are drawn), and where not, the path's own."""
        self.assertIn(pictures.pixel(shot, *FACE_POINT), path.faces, f"{what}: the theme did not take effect")
        for name, rect in BOXES.items():
            text = boxes[name].queryText()
            under = ground(shot, rect)
            offset = 0
            while offset < text.characterCount:
                attributes, start, end = text.getAttributes(offset)
                colour = dict(a.split(":", 1) for a in attributes.split(";") if a).get("fg-color")
                offset = max(end, offset + 1)
                if colour is None:  # a line break
                    continue
                ratio = contrast(tuple(map(int, colour.split(","))), under)
                heading = name == "Вопрос" and (start, end - start) == HEADING
                self.assertTrue(heading or ratio >= 4.5,
                                f"{what}, {name} {text.getText(start, end)!r}: {ratio:.2f}:1 "
                                f"in {colour} on {under}")
        if Themes.light is None:  # this is the light window
            return
        for rect in [QUESTION_GROUND, *GRAPHS] if state == 0 else [QUESTION_GROUND]:
            differ = len(pictures.changed(pictures.crop(Themes.light[state], rect), pictures.crop(shot, rect)))
            if path.light:
                self.assertEqual(differ, 0, f"{what}: {differ} pixels of {rect} differ from the light window's")
            elif rect == QUESTION_GROUND:
                self.assertNotEqual(differ, 0, f"{what}: the light window's ground, not the desktop's own")

    def light_window(self):
        """The light window's screenshots (no platform theme), its contrast
        checked as any path's."""
        if Themes.light is None:
            Themes.light = self.run_path(PATHS[0])
        return Themes.light

    def test_paths(self):
        self.assertTrue(os.path.isdir(QT6CT_COLORS), "qt6ct is not installed (scripts/deps.sh installs it)")
        self.light_window()
        for path in PATHS[1:]:
            with self.subTest(path=path.name):
                self.run_path(path)

    def test_qt6ct_at_run_time(self):
        self.assertTrue(os.path.isdir(QT6CT_COLORS), "qt6ct is not installed (scripts/deps.sh installs it)")
        self.light_window()
        paths = {p.name: p for p in PATHS}
        self.run_path(paths["qt6ct ia_ora"],
                      change=[(qt6ct_conf(s), paths[f"qt6ct {s}"]) for s in ("darker", "airy", "ia_ora")])

    def test_kde_at_run_time(self):
        self.light_window()
        paths = {p.name: p for p in PATHS}

        def scheme(name, groups):
            def change(config):
                kdeglobals(groups)(config)
                self.buses.portal_setting_changed("org.kde.kdeglobals.General", "ColorScheme", f"string:{name}")
            return change
        self.run_path(paths["KDE Breeze"], change=[(scheme("BreezeDark", BREEZE_DARK), paths["KDE Breeze Dark"]),
                                                   (scheme("BreezeLight", BREEZE), paths["KDE Breeze"])])

    def test_gtk3_at_run_time(self):
        if not GTK_OWN_COLOURS:
            self.skipTest("Qt's GTK3 theme before 6.8 keeps the palette it made at start")
        self.light_window()
        paths = {p.name: p for p in PATHS}
        with self.display.settings_manager({"Net/ThemeName": "Adwaita"}) as daemon:
            def theme(name):
                return lambda config: daemon.publish({"Net/ThemeName": name})
            self.run_path(paths["GTK3 Adwaita"], change=[(theme("Adwaita-dark"), paths["GTK3 Adwaita-dark"]),
                                                         (theme("Adwaita"), paths["GTK3 Adwaita"])])


if __name__ == "__main__":
    runner.main()
