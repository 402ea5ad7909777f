"""Orca, the screen reader, on a test's display and buses, and what it says.

Orca runs with a private HOME (its settings, and speech-dispatcher's and
libao's configuration, whose null driver sends the sound nowhere) and a
speech-dispatcher of its own on the test's private XDG_RUNTIME_DIR;
everything it would say is a "SPEECH OUTPUT: '...'" line in its debug log,
which speech() reads:

    with Display() as d, Buses(d) as buses:
        proc = kavlin.launch(d, binary, locale, extra_env=buses.program_env())
        win = kavlin.main_window(d, proc)
        with Orca(d, buses) as orca:
            win.focus()               # Orca reads a window once it has the focus
            orca.wait_speech(lambda s: kavlin.TITLE in s, timeout=30)
            mark = orca.mark()
            win.key("space")
            said = orca.wait_speech(lambda s: "Вопрос:" in s, since=mark, timeout=10)

Orca is started neither with --replace nor as /usr/bin/orca itself: both
look for every process called "orca" of this user on the machine, and
--replace kills them (other tests' Orcas, a desktop's own), while without it
Orca refuses to start beside another.  The launcher below runs Orca's own
main() with that search left out and the process's name kept, so that
parallel runs neither kill nor block one another; each Orca is ended by its
own id.
"""

import functools
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

from kavlintest import ToolError, poll

ORCA = "/usr/bin/orca"
# Orca's main() from its start-up script, with the search for other Orcas
# left out, the process's name kept (so that no other Orca's search finds
# this one), and its debug log written line by line: Orca leaves it to
# Python's 8 KiB buffer, where the last lines would wait for more to come.
_LAUNCHER = (
    "import builtins, runpy, sys\n"
    "main = runpy.run_path(sys.argv[1], run_name='orca_under_test')['main']\n"
    "main.__globals__.update(otherOrcas=lambda: [], setProcessName=lambda name: None,\n"
    "                        open=lambda *a, **k: builtins.open(*a, buffering=1, **k))\n"
    "del sys.argv[1]\n"
    "sys.exit(main())\n")
# One utterance: the text runs to the quote that the voice's settings (or
# None) and the end of the line follow; a text may hold line breaks.
_SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:\{[^\n]*\}|None)?\n", re.S)
# Orca's laptop keyboard layout: Caps Lock is its modifier, "Where am I" is
# Caps Lock+Enter.
LAPTOP = {"keyboardLayout": 2, "orcaModifierKeys": ["Caps_Lock", "Shift_Lock"]}


@functools.cache
def version():
    """The installed Orca's version, as a tuple of ints: Orca's own
    platform module says it, in a Python isolated from our modules (-I)."""
    out = subprocess.run(["/usr/bin/python3", "-I", "-c", "import orca.orca_platform as p; print(p.version)"],
                         capture_output=True, text=True, timeout=60, check=True).stdout
    return tuple(int(n) for n in re.findall(r"\d+", out))


class Says:
    """What differs in what Orca writes and says from one version to the
    next, decided here alone by its version: the line its debug log has
    once it listens to the accessibility bus, and how "Where am I" presents
    a push button (Orca speaks Russian here): its name, the role's words
    and its description in one utterance (Orca 43: "нажимаемая кнопка"), or
    the name and the role's words, then the description (Orca 48:
    "кнопка.")."""

    def __init__(self, orca_version):
        newer = orca_version >= (48,)
        self.ready = "ORCA: Starting Atspi main event loop" if newer else "ORCA: Starting ATSPI registry."
        self._where_am_i = ("{name} кнопка.", "{description}") if newer else (
            "{name} нажимаемая кнопка {description}",)

    def where_am_i(self, name, description):
        """The utterances, in order, of "Where am I" on the push button
        called name that has description, their blanks and line breaks as
        single blanks."""
        return [" ".join(u.format(name=name, description=description).split()) for u in self._where_am_i]


def available():
    """Why Orca cannot run here, or None."""
    for tool in (ORCA, "speech-dispatcher"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (scripts/deps.sh installs orca and speech-dispatcher)"
    return None


class Orca:
    """Orca on display with the session bus of buses; a context manager
    that ends Orca and its speech-dispatcher, each by its own id.  settings
    are Orca's preferences (LAPTOP, say); locale the language it speaks.
    says (a Says) is what the installed Orca says, once it runs."""

    def __init__(self, display, buses, locale="ru_RU.UTF-8", timeout=60.0, settings=None):
        self._display, self._buses = display, buses
        self._locale, self._timeout = locale, timeout
        self._settings = settings or {}
        self.home = self.log_path = None
        self._speechd = self.process = self.says = None

    def _env(self):
        # A module called "orca" on PYTHONPATH would hide Orca's own.
        env = {k: v for k, v in os.environ.items()
               if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE", "AT_SPI_BUS_ADDRESS", "PYTHONPATH"))}
        env.update(self._display.env({}))
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_RUNTIME_DIR=self._buses.runtime_dir,
                   DBUS_SESSION_BUS_ADDRESS=self._buses.address,
                   LC_ALL=self._locale)
        return env

    def _write_home(self):
        # Without a sound server speech-dispatcher blocks, and Orca with it.
        with open(os.path.join(self.home, ".libao"), "w") as f:
            f.write("default_driver=null\n")
        conf = os.path.join(self.home, ".config", "speech-dispatcher")
        os.makedirs(conf)
        with open("/etc/speech-dispatcher/speechd.conf", encoding="utf-8") as f:
            base = f.read()
        with open(os.path.join(conf, "speechd.conf"), "w", encoding="utf-8") as f:
            f.write(base + '\nAudioOutputMethod "libao"\n')
        if self._settings:
            prefs = os.path.join(self.home, ".local", "share", "orca")
            os.makedirs(prefs)
            profile = {"profile": ["Default", "default"], **self._settings}
            with open(os.path.join(prefs, "user-settings.conf"), "w", encoding="utf-8") as f:
                json.dump({"general": {}, "profiles": {"default": profile},
                           "pronunciations": {}, "keybindings": {}}, f)

    def __enter__(self):
        why = available()
        if why:
            raise ToolError(why)
        self.home = tempfile.mkdtemp(prefix="kavlintest-orca-")
        try:
            self._write_home()
            env = self._env()
            socket = os.path.join(self._buses.runtime_dir, "speech-dispatcher", "speechd.sock")
            # In the foreground, so that it is ours to end; Orca finds it by
            # the socket in the private runtime folder.
            self._speechd = self._display.start(
                ["speech-dispatcher", "--run-single", "--timeout", "0",
                 "--communication-method", "unix_socket", "--socket-path", socket], env=env)
            self._wait(lambda: os.path.exists(socket), "speech-dispatcher's socket")
            self.log_path = os.path.join(self.home, "orca-debug.out")
            self.process = self._display.start(
                ["/usr/bin/python3", "-c", _LAUNCHER, ORCA, "--debug-file", self.log_path], env=env)
            self.says = Says(version())
            self._wait(lambda: self.says.ready in self.log(), "Orca's start")
        except BaseException:
            self.__exit__()
            raise
        return self

    def _wait(self, done, what):
        def ended():
            return [p for p in (self._speechd, self.process) if p is not None and p.poll() is not None]

        poll(lambda: done() or ended(), timeout=self._timeout, fail=f"{what}: not within {self._timeout} s")
        for proc in ended():
            raise ToolError(f"{what}: {proc.args[0]} exited ({proc.returncode}): {proc.output()[-2000:]}")

    def log(self):
        """Orca's whole debug log so far."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except (OSError, TypeError):
            return ""

    def mark(self):
        """Where the log ends now: speech(since=mark()) is what comes after."""
        return len(self.log())

    def speech(self, since=0):
        """Everything Orca said after the mark `since`, utterance by
        utterance (its log indents each further line of a text by 18
        blanks)."""
        return [s.replace("\n" + " " * 18, "\n") for s in _SPEECH.findall(self.log()[since:])]

    def wait_speech(self, done, since=0, timeout=10.0, quiet=1.0):
        """Orca's speech after `since` once done(utterance) holds for one of
        them, and `quiet` seconds more, so that a repetition shows.  Fails
        after timeout seconds, saying what Orca said."""
        def said():
            if self.process.poll() is not None:
                raise ToolError(f"Orca exited ({self.process.returncode})")
            return self.speech(since)

        poll(said, lambda utterances: any(done(s) for s in utterances), timeout,
             fail=lambda utterances: f"Orca did not say it within {timeout} s; it said {utterances}")
        time.sleep(quiet)
        return self.speech(since)

    def __exit__(self, *exc):
        for proc in (self.process, self._speechd):
            if proc is not None:
                proc.stop()
        self.process = self._speechd = None
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None
        return False
