"""A private X display (Xvfb) and private D-Bus buses, and the programs
started on them.  Each is a context manager that ends, however it is left,
everything it started."""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from kavlintest import ToolError, _xlib


def require(tool):
    if shutil.which(tool) is None:
        raise ToolError(f"{tool} is not installed (scripts/deps.sh installs it)")


def stop_process(proc, grace=3.0):
    """End one process we started: terminate, then kill if it lingers."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(grace)


def _read_line(fd, proc, what, timeout):
    """One line a starting server writes to fd.  The text and its newline
    may come in separate writes, so read up to the newline."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise ToolError(f"{what} did not report in {timeout} s")
        chunk = os.read(fd, 256)
        if not chunk:
            raise ToolError(f"{what} exited early (code {proc.poll()})")
        data += chunk
    return data.decode().strip()


def _start_reporting(argv, what, timeout, env=None):
    """Start a server that writes one line (its address) to the file
    descriptor given as {fd} in argv; return (process, that line)."""
    rfd, wfd = os.pipe()
    try:
        proc = subprocess.Popen([a.format(fd=wfd) for a in argv], pass_fds=(wfd,),
                                env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        os.close(wfd)
    try:
        return proc, _read_line(rfd, proc, what, timeout)
    except BaseException:
        stop_process(proc)
        raise
    finally:
        os.close(rfd)


class Program(subprocess.Popen):
    """A process started on a Display.  Its stdout and stderr go to a
    temporary file (see output()); as a context manager it is ended on
    leaving, where a plain Popen would wait for it for ever."""

    def __init__(self, argv, env, cwd=None):
        self._output_file = tempfile.TemporaryFile()
        try:
            super().__init__(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                             stdout=self._output_file, stderr=subprocess.STDOUT)
        except BaseException:
            self._output_file.close()
            raise

    def output(self):
        """What the program has written to stdout and stderr so far."""
        if self._output_file.closed:
            return ""
        self._output_file.flush()
        self._output_file.seek(0)
        return self._output_file.read().decode(errors="replace")

    def report(self, what=None, last=None):
        """Writes to stderr what the program has written so far (its last
        characters only, with last), under a heading naming what it ran for:
        a failing test's evidence."""
        heading = f"--- program output ({what}) ---" if what else "--- program output ---"
        sys.stderr.write(heading + "\n" + self.output()[-(last or 0):])

    def wait_exit(self, timeout):
        """Wait up to timeout seconds for the program to end and return its
        exit code; on timeout kill it and fail."""
        try:
            return self.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            self.wait(5)
            raise ToolError(f"process {self.pid} still running after {timeout} s; killed")

    def stop(self):
        """End the program if it still runs, and let go of its output."""
        stop_process(self)
        self._output_file.close()

    def __exit__(self, *exc):
        self.stop()
        return False


class Display:
    """A private Xvfb on a free display number, and every program started
    on it; on exit the programs are ended, then the server.

    -noreset keeps the server from resetting whenever its last client
    leaves (a program connecting during a reset aborts); -displayfd lets
    the server pick a free display and say so once it accepts connections.
    A 24-bit screen at 96 dpi keeps colours exact and the layout at its
    designed size.
    """

    def __init__(self, width=1024, height=768, timeout=10.0):
        self.width, self.height = width, height
        self._timeout = timeout
        self.name = None                  # ":N" once started
        self.server = None
        self._programs = []

    def __enter__(self):
        require("Xvfb")
        self.server, number = _start_reporting(
            ["Xvfb", "-displayfd", "{fd}", "-screen", "0",
             f"{self.width}x{self.height}x24", "-dpi", "96", "-nolisten", "tcp",
             "-noreset"], "Xvfb", self._timeout)
        self.name = ":" + number
        return self

    def __exit__(self, *exc):
        for program in self._programs:
            program.stop()
        self._programs.clear()
        if self.server is not None:
            stop_process(self.server)
            self.server = None
        return False

    @property
    def server_pid(self):
        return self.server.pid

    @property
    def park_point(self):
        """A screen point off any window looked at: hovering changes how
        buttons are drawn, so the pointer waits here for screenshots."""
        return self.width - 4, self.height - 4

    def env(self, base=None):
        """base (default: this process's environment) with DISPLAY set to
        this display."""
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.name
        return env

    def settings_manager(self, settings):
        """A desktop's settings daemon on this display (XSETTINGS), giving
        settings ({name: string}) to the programs started after it; a
        context manager, whose publish() changes them."""
        return _xlib.SettingsManager(self.name, settings)

    def start(self, argv, env=None, cwd=None):
        """Start argv on this display; env is the whole environment (default
        this process's), DISPLAY is set here.  The program is ended with the
        display at the latest."""
        program = Program([str(a) for a in argv], self.env(env), cwd)
        self._programs.append(program)
        return program


class Buses:
    """A private D-Bus session bus with the accessibility (AT-SPI) bus
    started on it, so that a test can read a program the way a screen
    reader does without touching any bus of the machine's.

        with Display() as d, Buses(d) as buses:
            proc = kavlin.launch(d, binary, locale, extra_env=buses.program_env())

    The accessibility bus is started before the program, as a desktop
    session would: a program that finds no such bus never registers.
    Everything the bus starts (the bus launcher, the registry) ends by
    itself once the session bus is gone.
    """

    def __init__(self, display, timeout=15.0):
        self._display = display
        self._timeout = timeout
        self._daemon = None
        self.runtime_dir = None
        self.address = None
        self.a11y_address = None

    def __enter__(self):
        require("dbus-daemon")
        require("dbus-send")
        try:
            # The bus launcher puts its socket under XDG_RUNTIME_DIR: a
            # private one keeps parallel tests apart.
            self.runtime_dir = tempfile.mkdtemp(prefix="kavlintest-runtime-")
            os.chmod(self.runtime_dir, 0o700)
            env = self._display.env()
            env["XDG_RUNTIME_DIR"] = self.runtime_dir
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            env.pop("AT_SPI_BUS_ADDRESS", None)
            self._daemon, self.address = _start_reporting(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                 "--print-address={fd}"], "dbus-daemon", self._timeout, env)
            env["DBUS_SESSION_BUS_ADDRESS"] = self.address
            r = subprocess.run(
                ["dbus-send", "--session", "--print-reply=literal",
                 "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                env=env, capture_output=True, text=True, timeout=self._timeout)
            if r.returncode != 0 or not r.stdout.strip():
                raise ToolError(f"no accessibility bus: {r.stderr.strip()}")
            self.a11y_address = r.stdout.strip()
        except BaseException:
            self.__exit__()
            raise
        return self

    def program_env(self):
        """Variables a program needs to appear on these buses.  It finds the
        accessibility bus through the session bus; given AT_SPI_BUS_ADDRESS
        instead, a Qt 6.4 program connects but never registers, and pyatspi
        with it set finds no programs either."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address,
                "XDG_RUNTIME_DIR": self.runtime_dir,
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def portal_setting_changed(self, group, key, value):
        """The desktop portal's word that a setting changed (its Settings
        interface's SettingChanged signal), as Plasma's portal says it when
        the colour scheme changes; value as dbus-send types it
        ("string:BreezeDark").  Sent by this test, not by a portal: Qt's
        KDE theme listens to it from any sender."""
        subprocess.run(["dbus-send", "--session", "--type=signal", "/org/freedesktop/portal/desktop",
                        "org.freedesktop.portal.Settings.SettingChanged", f"string:{group}", f"string:{key}",
                        f"variant:{value}"],
                       env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.address}, check=True,
                       timeout=self._timeout)

    def use_in_this_process(self):
        """Point this process's environment at the buses, for a library
        such as pyatspi that reads it at first use.  DISPLAY too: libatspi
        asks the X server's root window for the bus before the session
        bus, so it must be the display whose bus this is."""
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        os.environ["XDG_RUNTIME_DIR"] = self.runtime_dir
        os.environ["DISPLAY"] = self._display.name
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

    def __exit__(self, *exc):
        if self._daemon is not None:
            stop_process(self._daemon)
            self._daemon = None
        if self.runtime_dir:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            self.runtime_dir = None
        return False
