"""The Debian package, as a teacher would install it on a lab machine.

Usage: PYTHONPATH=tests /usr/bin/python3 test_package.py --build-dir BUILD
--source-dir SOURCE [unittest options]; KAVLIN_SANITIZE names the build's
sanitizers, if any.

Makes the package with cpack from the build, checks its control data and its
file list, unpacks it into a scratch root (dpkg -x), validates the metainfo
and the desktop entry, and starts the unpacked program on a private Xvfb
under strace: its window comes up whole (pictures included, which needs the
packaged dependencies only) and nothing under the source or build tree is
touched.  The dependencies are checked against this release's own
packages: those that hold the libraries the program links and the icon
engine it loads.  Sanitizer builds are skipped: their programs need the
sanitizer runtimes, which a package does not declare.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

from kavlintest import kavlin, pictures, runner
from kavlintest.display import Display, require
from kavlintest.window import find_window, park_pointer

XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def run(*argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, timeout=300, **kw)


def owner(path):
    """The Debian package that holds a file, or None; a path through the
    /usr merge's links (/lib is /usr/lib) is found under either name."""
    twin = path[len("/usr"):] if path.startswith("/usr/") else "/usr" + path
    for name in (path, twin):
        r = run("dpkg-query", "--search", name)
        if r.returncode == 0:
            return r.stdout.split(":", 1)[0]
    return None


def appstream_version():
    r = run("appstreamcli", "--version")
    return tuple(int(n) for n in re.search(r"(\d+)\.(\d+)", r.stdout).groups())


def cmake_cache(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(rf"{re.escape(name)}:[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                return m.group(1)
    return None


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.environ.get("KAVLIN_SANITIZE"):
            raise unittest.SkipTest("sanitizer build: the package is made from the plain build")
        for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps", "dpkg-query", "objdump", "ldd",
                     "appstreamcli", "desktop-file-validate", "strace"):
            require(tool)
        cls.build = os.path.realpath(os.environ["KAVLIN_BUILD_DIR"])
        cls.source = os.path.realpath(os.environ["KAVLIN_SOURCE_DIR"])
        cls.app_id = cmake_cache(cls.build, "KAVLIN_APP_ID")
        with open(os.path.join(cls.build, "CPackConfig.cmake"), encoding="utf-8") as f:
            cls.version = re.search(r'set\(CPACK_PACKAGE_VERSION "([^"]+)"\)', f.read()).group(1)
        cls.scratch = tempfile.mkdtemp(prefix="kavlin-package-")
        out = os.path.join(cls.scratch, "out")
        r = run("cpack", "--config", os.path.join(cls.build, "CPackConfig.cmake"),
                "-G", "DEB", "-B", out)
        if r.returncode != 0:
            shutil.rmtree(cls.scratch)
            raise AssertionError(f"cpack failed:\n{r.stdout}{r.stderr}")
        cls.deb = os.path.join(out, f"kavlin_{cls.version}_amd64.deb")
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg", "-x", cls.deb, cls.root], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def depends(self):
        """The package's dependencies: {package: as Depends has it}."""
        return {re.match(r"[\w.+-]+", d.strip()).group(0): d.strip() for d in self.field("Depends").split(",")}

    def test_control_data(self):
        self.assertEqual(self.field("Package"), "kavlin")
        self.assertEqual(self.field("Version"), self.version)
        self.assertEqual(self.field("Architecture"), "amd64")
        self.assertTrue(self.field("Maintainer"))
        self.assertTrue(self.field("Description"))
        depends = self.depends()
        self.assertIn("fonts-liberation", depends)
        self.assertIn("qt6-translations-l10n", depends, "Qt's own texts in Russian")
        # Computed from the binary: the package of each library it links,
        # as this release names it, versioned.
        program = os.path.join(self.root, "usr/bin/kavlin")
        needed = re.findall(r"(?m)^\s+NEEDED\s+(\S+)$", run("objdump", "-p", program).stdout)
        found = dict(re.findall(r"(?m)^\s+(\S+) => (\S+)", run("ldd", program).stdout))
        self.assertIn("libQt6Widgets.so.6", needed)
        for lib in needed:
            package = owner(found[lib])
            self.assertIn(package, depends, f"{lib} ({found[lib]})")
            self.assertRegex(depends[package], r"\(>= [^)]+\)")

    def test_file_list(self):
        listing = run("dpkg-deb", "-c", self.deb).stdout.splitlines()
        files = sorted(line.split()[-1] for line in listing if not line.startswith("d"))
        self.assertEqual(files, sorted([
            "./usr/bin/kavlin",
            "./usr/share/applications/kavlin.desktop",
            "./usr/share/icons/hicolor/scalable/apps/kavlin.svg",
            f"./usr/share/metainfo/{self.app_id}.metainfo.xml",
        ]))
        program = [line for line in listing if line.endswith(" ./usr/bin/kavlin")][0]
        self.assertTrue(program.startswith("-rwxr-xr-x root/root"), program)

    def test_metainfo_and_desktop_entry_validate(self):
        metainfo = os.path.join(self.root, "usr/share/metainfo", f"{self.app_id}.metainfo.xml")
        desktop = os.path.join(self.root, "usr/share/applications/kavlin.desktop")
        # As built by default there is no address to reach: validated as
        # a software centre would, network checks included.
        homepage = cmake_cache(self.build, "KAVLIN_HOMEPAGE")
        appstream = appstream_version()
        r = run("appstreamcli", "validate", "--strict", *(["--no-net"] if homepage else []), metainfo)
        # No issue beyond pedantic ones; but AppStream 1.0 asks for a home
        # page, and a build without one rightly lacks it: there, that
        # warning alone, and strict validation fails on it.
        missing = [("W", "url-homepage-missing")] if not homepage and appstream >= (1, 0) else []
        self.assertEqual(re.findall(r"(?m)^([EWI]): \S+ (\S+)", r.stdout), missing, r.stdout + r.stderr)
        self.assertEqual(r.returncode != 0, bool(missing), r.stdout + r.stderr)
        r = run("desktop-file-validate", desktop)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))

        component = ET.parse(metainfo).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), self.app_id)
        for tag in ("name", "summary"):
            langs = {e.get(XML_LANG) for e in component.findall(tag)}
            self.assertEqual(langs, {None, "ru"}, tag)
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), "kavlin.desktop")
        # A home page and a screenshot only where there is a home page.
        self.assertEqual(component.findtext("url[@type='homepage']"), homepage or None)
        self.assertEqual(component.findtext("screenshots/screenshot[@type='default']/image"),
                         f"{homepage}/docs/kavlin.png" if homepage else None)
        self.assertIsNotNone(component.find("content_rating[@type='oars-1.1']"))
        # The developer, where this release's AppStream reads one, is the
        # package's maintainer.
        developer = component.findtext("developer/name" if appstream >= (1, 0) else "developer_name")
        self.assertEqual(developer, self.field("Maintainer").split(" <")[0])
        self.assertEqual(component.findtext("provides/binary"), "kavlin")

    def test_installed_program_starts_from_installed_files_only(self):
        program = os.path.join(self.root, "usr/bin/kavlin")
        work = os.path.join(self.scratch, "cwd")
        os.makedirs(work, exist_ok=True)
        trace = os.path.join(self.scratch, "trace")
        with Display() as d:
            proc = kavlin.launch(d, program, "ru_RU.UTF-8", cwd=work,
                                 prefix=("strace", "-f", "-qq", "-e", "trace=%file",
                                         "-o", trace, "--"))
            # proc is strace; the window belongs to its child.
            win = find_window(d, kavlin.TITLE, owner=proc.pid, timeout=30)
            park_pointer(d)
            img = pictures.wait_stable(win, ignore=[kavlin.LAMP])
            self.assertEqual((img.width, img.height), kavlin.CLIENT_SIZE)
            # The question badge is an SVG: drawn only if QtSvg's icon engine
            # came along with the package's dependencies.
            badge = {px for _, _, px in pictures.pixels(img, kavlin.QUESTION_PICTURE)}
            self.assertGreater(len(badge), 20, "the question picture is missing")
            win.close()
            self.assertEqual(proc.wait_exit(10), 0, proc.output())
        with open(trace, encoding="utf-8", errors="replace") as f:
            calls = f.read().splitlines()
        touched = [line.strip() for line in calls if self.source in line or self.build in line]
        self.assertEqual(touched[:5], [], f"{len(touched)} calls reached the source or build tree")
        # The SVG icon engine is a plugin shlibdeps cannot see: the package
        # that holds the one the program opened is a dependency.
        engines = {m.group(1) for line in calls
                   for m in [re.search(r'"([^"]*/iconengines/[^"/]*svg[^"/]*\.so)".* = \d+$', line)] if m}
        self.assertTrue(engines, "the program opened no SVG icon engine")
        depends = self.depends()
        for engine in engines:
            self.assertIn(owner(engine), depends, engine)


if __name__ == "__main__":
    runner.main({"--build-dir": "KAVLIN_BUILD_DIR", "--source-dir": "KAVLIN_SOURCE_DIR"},
                program=False)
