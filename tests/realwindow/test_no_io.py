"""The real program writes no files and opens no network connection.

Usage: PYTHONPATH=tests /usr/bin/python3 test_no_io.py PATH/TO/kavlin
[unittest options] (or set KAVLIN_BINARY).  Needs strace.

The program runs under `strace -f` on a private Xvfb with a private session
bus (as on a desktop: without one, the D-Bus library tries to start a bus of
its own) and with HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR
pointing at fresh private directories.  A short session — start, an arrow,
an answer, the question switched, the animation started, an answer while it
runs, the window closed while it runs — is traced, and every file-changing
call and every Internet-socket call is checked.  What is allowed, and why:

- devices and kernel files (/dev, /proc, /sys): not files on disk;
- mkdir of XDG_RUNTIME_DIR itself: Qt makes sure its runtime directory
  exists (it already does; the call fails with EEXIST);
- fontconfig's cache under XDG_CACHE_HOME/fontconfig: the font library
  writes it when the system's cache is out of date, whatever the program;
- Unix-domain sockets: the X server and the session bus.

Sanitizer builds are skipped: LeakSanitizer cannot run under ptrace, and
ThreadSanitizer's runtime writes a scratch file of its own.
"""

import glob
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

from kavlintest import kavlin, pictures, poll, runner
from kavlintest.display import Buses, Display
from kavlintest.kavlin import AFROM_UP, BUS, LEFT_GRAPH, PICTURE, START_STOP, WALK

WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")
OPENS = {"open", "openat", "openat2"}
# Calls that change the file system whatever their flags.
CHANGES = {"creat", "mkdir", "mkdirat", "rmdir", "unlink", "unlinkat", "rename",
           "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat",
           "truncate", "chmod", "fchmodat", "chown", "lchown", "fchownat",
           "utime", "utimes", "utimensat", "futimesat", "mknod", "mknodat",
           "setxattr", "lsetxattr", "removexattr", "lremovexattr"}
NETWORK = {"socket", "connect", "bind", "sendto", "sendmsg", "sendmmsg"}
INET = re.compile(r"\b(AF_INET6?|PF_INET6?)\b")

LINE = re.compile(r"^(?P<call>\w+)\((?P<args>.*)\)\s+=\s+(?P<result>.*)$")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
DIRFD = re.compile(r"^\s*(AT_FDCWD|-?\d+)(?:<(?P<path>[^>]*)>)?\s*,")


def sanitizer_runtime(binary):
    """Name of the sanitizer runtime the binary is linked with, or None."""
    with open(binary, "rb") as f:
        data = f.read()
    for lib in (b"libasan.so", b"libtsan.so", b"libubsan.so"):
        if lib in data:
            return lib.decode()
    return None


def unescape(s):
    return s.encode("latin-1", "backslashreplace").decode("unicode_escape") \
        .encode("latin-1").decode("utf-8", "replace")


def paths_of(call, args, cwd):
    """Absolute paths a traced call names.  strace -y shows a directory
    descriptor as N</its/path>; relative names are joined to it or to the
    working directory."""
    base = cwd
    m = DIRFD.match(args)
    if call.endswith("at") or call in ("openat2", "renameat2"):
        if m and m.group("path"):
            base = m.group("path")
    found = [unescape(s) for s in STRING.findall(args)]
    if call in ("symlink", "symlinkat"):
        found = found[1:]            # the target is only text in the link
    if not found and m and m.group("path"):
        found = [m.group("path")]    # e.g. utimensat(fd, NULL, ...)
    return [os.path.normpath(p if p.startswith("/") else os.path.join(base, p))
            for p in found]


def under(path, root):
    return path == root or path.startswith(root.rstrip("/") + "/")


def classify(call, args, result, dirs):
    """Why the call is an offence, or None.  dirs: the private directories."""
    if call in NETWORK:
        if INET.search(args):
            return "Internet socket"
        return None
    if call in OPENS:
        if call == "openat2":
            flags = args
        else:
            # the flags follow the (last) path argument
            flags = STRING.split(args)[-1]
        if not any(f in flags for f in WRITE_FLAGS):
            return None
    elif call not in CHANGES:
        return None
    for path in paths_of(call, args, dirs["cwd"]):
        if any(under(path, r) for r in ("/dev", "/proc", "/sys")):
            continue
        if call in ("mkdir", "mkdirat") and path == dirs["runtime"]:
            continue
        if under(path, os.path.join(dirs["cache"], "fontconfig")):
            continue
        return f"changes {path}"
    return None


def read_traces(prefix):
    """(pid, call, args, result, raw line) of every call in strace -ff's
    files (one per process or thread, so no call is split in two)."""
    for name in sorted(glob.glob(prefix + ".*")):
        pid = name.rsplit(".", 1)[1]
        with open(name, encoding="utf-8", errors="replace") as f:
            for raw in f:
                raw = raw.rstrip("\n")
                m = LINE.match(raw)
                if m:
                    yield pid, m.group("call"), m.group("args"), m.group("result"), raw


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


class NoIoTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.binary = kavlin.binary()
        runtime = sanitizer_runtime(cls.binary)
        if runtime:
            raise unittest.SkipTest(f"{cls.binary} is linked with {runtime}, whose own "
                                    f"runtime does I/O or cannot run under ptrace")
        if shutil.which("strace") is None:
            raise AssertionError("strace is not installed (scripts/deps.sh installs it)")
        cls.tmp = tempfile.mkdtemp(prefix="kavlin-noio-")
        try:
            cls.dirs, cls.left, cls.exit_code = cls.trace_session()
        except BaseException:
            sys.stderr.write(f"traces kept in {cls.tmp}\n")
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def trace_session(cls):
        dirs = {k: os.path.join(cls.tmp, k)
                for k in ("runtime", "home", "cache", "config", "cwd")}
        for d in dirs.values():
            os.mkdir(d, 0o700)
        cls.prefix = os.path.join(cls.tmp, "trace")
        strace = ("strace", "-f", "-ff", "-qq", "-y", "-s", "4096",
                  "-e", "trace=%file,%network", "-e", "signal=none",
                  "-o", cls.prefix, "--")
        program = None
        with Display() as d, Buses(d) as bus:
            env = {"HOME": dirs["home"], "XDG_CACHE_HOME": dirs["cache"],
                   "XDG_CONFIG_HOME": dirs["config"],
                   "XDG_RUNTIME_DIR": dirs["runtime"],
                   "DBUS_SESSION_BUS_ADDRESS": bus.address}
            tracer = kavlin.launch(d, cls.binary, "ru_RU.UTF-8", extra_env=env,
                                   prefix=strace, cwd=dirs["cwd"])
            try:
                program = cls.traced_program(tracer)
                win = kavlin.main_window(d, program, timeout=60)
                cls.drive(win)
                win.close()
                code = tracer.wait_exit(60)   # strace returns the program's code
            except BaseException:
                sys.stderr.write("--- program output ---\n" + tracer.output())
                raise
            finally:
                # strace, when ended, leaves its tracee running: end ours.
                if program is not None and program in children(tracer.pid):
                    os.kill(program, 9)
        left = {k: sorted(os.listdir(d)) for k, d in dirs.items()}
        return dirs, left, code

    @classmethod
    def traced_program(cls, tracer):
        """Pid of the program strace runs.  Not simply strace's first child:
        strace forks short-lived children of its own to probe ptrace."""
        binary = os.path.realpath(cls.binary)

        def program():
            for pid in children(tracer.pid):
                try:
                    if os.readlink(f"/proc/{pid}/exe") == binary:
                        return pid
                except OSError:
                    pass
            if tracer.poll() is not None:
                raise AssertionError("strace ended before it started the program:\n" + tracer.output())
            return None

        return poll(program, lambda pid: pid is not None, 30, 0.02,
                    fail=lambda _: "strace did not start the program:\n" + tracer.output())

    @staticmethod
    def drive(win):
        def graph_drawn():
            img = pictures.screenshot(win)
            return len({px for _, _, px in pictures.pixels(img, LEFT_GRAPH)}) > 1

        for point in (AFROM_UP, BUS, PICTURE, START_STOP):
            win.click(*point)
            time.sleep(0.3)
        poll(graph_drawn, timeout=30, interval=0.1, fail="the animation never drew anything")
        win.click(*WALK)
        time.sleep(1.0)                   # the animation runs on

    def test_writes_no_files_and_opens_no_network_connection(self):
        offences, seen = [], 0
        for pid, call, args, result, raw in read_traces(self.prefix):
            seen += 1
            why = classify(call, args, result, self.dirs)
            if why:
                offences.append(f"  [{pid}] {why}: {raw}")
        self.assertGreater(seen, 100, "the trace is (nearly) empty: strace saw nothing")
        if offences:
            self.fail(f"{len(offences)} offending calls:\n" + "\n".join(offences[:50]))

    def test_private_directories_stay_empty(self):
        self.assertEqual({k: v for k, v in self.left.items() if v}, {},
                         "files left behind")

    def test_exits_normally(self):
        self.assertEqual(self.exit_code, 0)


class ClassifyTest(unittest.TestCase):
    """The trace reading itself, on lines as strace -y writes them: a check
    that passes because it never recognises anything would prove nothing."""

    DIRS = {"runtime": "/t/runtime", "home": "/t/home", "cache": "/t/cache",
            "config": "/t/config", "cwd": "/t/cwd"}

    def test_lines(self):
        cases = (
            ('openat(AT_FDCWD</t/cwd>, "/home/u/.config/k.ini", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 5',
             "changes /home/u/.config/k.ini"),
            ('openat(AT_FDCWD</t/cwd>, "out.txt", O_RDWR) = 5', "changes /t/cwd/out.txt"),
            ('openat(7</t/home>, "x", O_WRONLY|O_APPEND) = -1 EACCES (Permission denied)',
             "changes /t/home/x"),
            ('open("/tmp/a", O_RDWR|O_CREAT|O_EXCL, 0600) = 3', "changes /tmp/a"),
            ('creat("/tmp/b", 0644) = 3', "changes /tmp/b"),
            ('renameat2(AT_FDCWD</t/cwd>, "a.tmp", AT_FDCWD</t/cwd>, "a", RENAME_NOREPLACE) = 0',
             "changes /t/cwd/a.tmp"),
            ('unlink("/t/home/.lock") = 0', "changes /t/home/.lock"),
            ('mkdir("/t/home/.local", 0700) = 0', "changes /t/home/.local"),
            ('connect(3<socket:[9]>, {sa_family=AF_INET, sin_port=htons(80), '
             'sin_addr=inet_addr("1.2.3.4")}, 16) = 0', "Internet socket"),
            ('socket(AF_INET6, SOCK_DGRAM|SOCK_CLOEXEC, IPPROTO_IP) = 4', "Internet socket"),
            # allowed
            ('openat(AT_FDCWD</t/cwd>, "/etc/fonts/fonts.conf", O_RDONLY|O_CLOEXEC) = 3', None),
            ('openat(AT_FDCWD</t/cwd>, "/dev/null", O_RDWR) = 11', None),
            ('openat(AT_FDCWD</t/cwd>, "/proc/self/status", O_RDONLY) = 4', None),
            ('mkdir("/t/runtime", 0700) = -1 EEXIST (File exists)', None),
            ('openat(AT_FDCWD</t/cwd>, "/t/cache/fontconfig/x-le64.cache-8.TMP-a", '
             'O_RDWR|O_CREAT|O_EXCL, 0666) = 6', None),
            ('connect(3<socket:[9]>, {sa_family=AF_UNIX, sun_path=@"/tmp/.X11-unix/X3"}, 20) = 0', None),
            ('readlink("/proc/self/exe", "/usr/bin/kavlin", 256) = 15', None),
        )
        for line, want in cases:
            with self.subTest(line=line):
                m = LINE.match(line)
                self.assertIsNotNone(m)
                self.assertEqual(classify(m.group("call"), m.group("args"),
                                          m.group("result"), self.DIRS), want)


if __name__ == "__main__":
    runner.main()
