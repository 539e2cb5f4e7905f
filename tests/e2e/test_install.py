"""The installed program: `cmake --install` into a temporary DESTDIR, the
installed executable's main road, the desktop entry and the metainfo as the
desktop's tools read them, and the Debian package that CPack makes."""
import configparser
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
from unittest import mock

import harness

BUILD_DIR = os.environ.get("VANDREL_BUILD_DIR", "")
WORKSPACE_GREEN = (0x0A, 0x8A, 0x3A)
PREFIX = "/usr"
APP_DIR = "lib/qorvantessary"
ICONS = {"32x32": 32, "128x128": 128, "128x128@2": 256}


def run(*args, **kwargs):
    proc = subprocess.run(list(args), capture_output=True, text=True, **kwargs)
    if proc.returncode != 0:
        raise AssertionError(f"{args} failed ({proc.returncode}):\n{proc.stdout}\n{proc.stderr}")
    return proc.stdout


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.destdir = tempfile.mkdtemp(prefix="vandrel-destdir-")
        run("cmake", "--install", BUILD_DIR, "--prefix", PREFIX,
            env={**os.environ, "DESTDIR": cls.destdir})
        cls.root = cls.destdir + PREFIX

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.destdir, ignore_errors=True)

    def installed(self, relative):
        return os.path.join(self.root, relative)

    def test_files_under_the_prefix(self):
        executable = self.installed(f"{APP_DIR}/qorvantessary")
        self.assertTrue(os.access(executable, os.X_OK))
        link = self.installed("bin/qorvantessary")
        self.assertTrue(os.path.islink(link))
        self.assertFalse(os.path.isabs(os.readlink(link)), "the link must hold in any prefix")
        self.assertEqual(os.path.realpath(link), os.path.realpath(executable))
        # Its engine module beside it; everything both link to is on the system.
        module = self.installed(f"{APP_DIR}/libqorvantessary-engine.so")
        self.assertTrue(os.path.isfile(module))
        for binary in (executable, module):
            missing = [line for line in run("ldd", binary).splitlines() if "not found" in line]
            self.assertEqual(missing, [], binary)
        for folder, side in ICONS.items():
            icon = self.installed(f"share/icons/hicolor/{folder}/apps/{harness.APP_ID}.png")
            self.assertEqual(png_size(icon), (side, side), folder)

    def test_desktop_entry_and_metainfo_validate(self):
        entry_path = self.installed(f"share/applications/{harness.APP_ID}.desktop")
        metainfo_path = self.installed(f"share/metainfo/{harness.APP_ID}.metainfo.xml")
        run("desktop-file-validate", entry_path)
        run("appstreamcli", "validate", "--no-net", "--strict", metainfo_path)
        # The metainfo with what it refers to: the desktop entry and the icon.
        run("appstreamcli", "validate-tree", "--no-net", "--strict", self.destdir)

        entry = desktop_entry(entry_path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "QorvanTessary")
        self.assertEqual(entry["Comment"], "QorvanTessary桌面壳")
        self.assertEqual(entry["Icon"], harness.APP_ID)
        self.assertEqual(entry["Exec"], "qorvantessary")
        self.assertEqual(entry["StartupWMClass"], harness.APP_ID)
        self.assertTrue(entry["Categories"])

        # What a software centre reads of it.
        dump = run("appstreamcli", "metainfo-to-news", metainfo_path, "-", "--format", "yaml")
        self.assertIn("Version: 0.1.2", dump)
        with open(metainfo_path, encoding="utf-8") as f:
            metainfo = f.read()
        self.assertIn("<developer_name>Qorvan</developer_name>", metainfo)
        self.assertIn("QorvanTessary桌面壳", metainfo)
        self.assertIn(f"<launchable type=\"desktop-id\">{harness.APP_ID}.desktop</launchable>",
                      metainfo)

    def test_installed_executable_runs_the_main_road(self):
        entry = desktop_entry(self.installed(f"share/applications/{harness.APP_ID}.desktop"))
        with harness.Display() as display, \
                mock.patch.object(harness, "BINARY", self.installed("bin/qorvantessary")):
            profile = harness.Profile()
            server = harness.HttpServer()
            shell = harness.Shell(display, profile, url=server.url)
            try:
                window = shell.main_window()
                x, y, w, h = shell.window_geometry(window)
                region = (x + w // 4, y + h // 4, w // 2, h // 2)
                harness.wait_until(
                    lambda: display.colour_fraction(region, WORKSPACE_GREEN) > 0.5,
                    timeout=30, message="the workspace page on screen")
                self.assertEqual(server.requests[0]["path"], "/vandrel/")
                # The desktop groups the window under the entry by its WM_CLASS.
                wm_class = display.run("xprop", "-id", window, "WM_CLASS")
                self.assertEqual(wm_class.split("=", 1)[1].strip(),
                                 f"\"{harness.APP_ID}\", \"{entry['StartupWMClass']}\"")
                self.assertEqual(shell.quit(), 0, shell.stderr)
                self.assertTrue(os.path.exists(profile.state_file))
            finally:
                shell.kill()
                server.stop()
                profile.cleanup()


class DebianPackage(unittest.TestCase):
    def test_package_names_version_dependencies_and_files(self):
        out = tempfile.mkdtemp(prefix="vandrel-deb-")
        try:
            run("cpack", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out)
            debs = [f for f in os.listdir(out) if f.endswith(".deb")]
            self.assertEqual(len(debs), 1, debs)
            self.assertTrue(debs[0].startswith("qorvantessary_0.1.2_"), debs[0])
            deb = os.path.join(out, debs[0])

            info = run("dpkg-deb", "-I", deb)
            fields = dict(line.strip().split(": ", 1) for line in info.splitlines()
                          if ": " in line and not line.startswith("  "))
            self.assertEqual(fields["Package"], "qorvantessary")
            self.assertEqual(fields["Version"], "0.1.2")
            depends = [d.split()[0] for d in fields["Depends"].split(", ")]
            for needed in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libbrotli1",
                           "libdbusmenu-glib4", "libglib2.0-0", "libc6"):
                self.assertIn(needed, depends)

            files = run("dpkg-deb", "-c", deb)
            for path in ("./usr/lib/qorvantessary/qorvantessary",
                         "./usr/lib/qorvantessary/libqorvantessary-engine.so",
                         "./usr/bin/qorvantessary -> ../lib/qorvantessary/qorvantessary",
                         f"./usr/share/applications/{harness.APP_ID}.desktop",
                         f"./usr/share/metainfo/{harness.APP_ID}.metainfo.xml",
                         f"./usr/share/icons/hicolor/128x128@2/apps/{harness.APP_ID}.png"):
                self.assertIn(path, files)
        finally:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
