"""Runs of the Windows build under Wine on a display of the e2e harness
(Xvfb with icewm and its tray). Each test has its own Wine session on its own
display: the session starts with the test's first program and is ended with
`wineserver -k` when the test ends. The tests share one prefix, made once, so
they run one at a time; each starts with the program's roaming folder empty.

VANDREL_WINDOWS_BUILD names the build folder (qorvantessary.exe, peer_tool.exe)."""
import os
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import harness  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.environ.get("VANDREL_WINDOWS_BUILD", os.path.join(ROOT, "build-windows"))
PREFIX = os.environ.get("VANDREL_WINE_E2E_PREFIX", os.path.join(BUILD, "wine-e2e"))
EXE = os.path.join(BUILD, "qorvantessary.exe")
PEER = os.path.join(BUILD, "peer_tool.exe")
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
APP_ID = harness.APP_ID
TITLE = harness.TITLE

wait_until = harness.wait_until


def user_folder():
    """The Wine user's profile folder in the prefix."""
    users = os.path.join(PREFIX, "drive_c", "users")
    names = [n for n in os.listdir(users) if n not in ("Public",)]
    return os.path.join(users, names[0])


def roaming_folder():
    return os.path.join(user_folder(), "AppData", "Roaming")


def dos_path(path):
    """How Wine names a path of the Unix file system (drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Program:
    """One Windows program under wine-run; its output goes to files."""

    def __init__(self, test, *args, cwd=None, env=None):
        self.out_path = os.path.join(test.scratch, f"out-{time.monotonic_ns()}.txt")
        self.err_path = self.out_path.replace("out-", "err-")
        self._out = open(self.out_path, "wb")
        self._err = open(self.err_path, "wb")
        self.proc = subprocess.Popen([WINE_RUN, "--prefix", PREFIX, *args],
                                     env=dict(test.env, **(env or {})),
                                     stdin=subprocess.DEVNULL, stdout=self._out,
                                     stderr=self._err, cwd=cwd or test.scratch)

    def wait(self, timeout=30):
        try:
            return self.proc.wait(timeout=timeout)
        finally:
            self._out.flush()
            self._err.flush()

    @property
    def stdout(self):
        self._out.flush()
        with open(self.out_path, errors="replace") as f:
            return f.read()

    @property
    def stderr(self):
        self._err.flush()
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._out.close()
        self._err.close()


class WineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([WINE_RUN, "--prefix", PREFIX, "--init"], check=True,
                       env=dict(os.environ, WINEDEBUG="-all"))

    def setUp(self):
        self.display = harness.Display().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.scratch = os.path.realpath(__import__("tempfile").mkdtemp(prefix="vandrel-wine-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.env = self.display.env(HOME=os.environ.get("HOME", "/root"), WINEPREFIX=PREFIX,
                                    LANG="C.UTF-8")
        # The session of an earlier test, if one was left, and this test's at its end.
        self.end_session()
        self.addCleanup(self.end_session)
        shutil.rmtree(os.path.join(roaming_folder(), APP_ID), ignore_errors=True)

    def end_session(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=30)

    def start(self, *args, cwd=None, env=None):
        program = Program(self, *args, cwd=cwd, env=env)
        self.addCleanup(program.kill)
        return program

    def shell(self, *args, cwd=None, url=None):
        return self.start(EXE, *args, cwd=cwd, env={"VANDREL_URL": url} if url else None)

    def peer(self, *args):
        """Runs peer_tool to its end; gives (exit code, output)."""
        program = self.start(PEER, *args)
        code = program.wait(30)
        return code, program.stdout

    # --- the display ------------------------------------------------------------
    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                              text=True).stdout

    def main_windows(self):
        found = []
        for wid in self.xdotool("search", "--onlyvisible", "--name", f"^{TITLE}$").split():
            values = dict(l.split("=", 1) for l in self.xdotool(
                "getwindowgeometry", "--shell", wid).split() if "=" in l)
            try:
                geometry = tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            except (KeyError, ValueError):
                continue
            if geometry[2] > 200 and geometry[3] > 200:
                found.append((wid, geometry))
        return found

    def main_window(self, timeout=60):
        return wait_until(lambda: (self.main_windows() or [[None]])[0][0], timeout=timeout,
                          message="the main window")

    def window_shown(self):
        return bool(self.main_windows())

    def geometry(self, window):
        """The client area (x, y, width, height) once it has stopped changing."""
        last = None
        for _ in range(40):
            values = dict(l.split("=", 1) for l in self.xdotool(
                "getwindowgeometry", "--shell", window).split() if "=" in l)
            now = tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            if now == last:
                return now
            last = now
            time.sleep(0.25)
        return last

    def tray_icon(self, timeout=60):
        """The centre of the icon that icewm's tray holds."""
        def find():
            for wid in self.xdotool("search", "--name", "^YXTrayEmbedder$").split():
                values = dict(l.split("=", 1) for l in self.xdotool(
                    "getwindowgeometry", "--shell", wid).split() if "=" in l)
                x, y, w, h = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
                if 8 <= w <= 64 and y > self.display.size[1] - 80:
                    return (x + w // 2, y + h // 2)
            return None
        return wait_until(find, timeout=timeout, message="the tray icon")

    def stays(self, predicate, message, timeout=15):
        """Waits until predicate holds and checks that it still does a moment later."""
        wait_until(predicate, timeout=timeout, message=message)
        time.sleep(1.0)
        self.assertTrue(predicate(), f"{message} did not last")

    def visible_windows(self):
        return set(self.xdotool("search", "--onlyvisible", "--name", ".*").split())

    def open_tray_menu(self):
        """Right-clicks the tray icon; gives the menu's (x, y, width, height)."""
        x, y = self.tray_icon()
        before = self.visible_windows()
        self.display.click(x, y, button=3)

        def menu():
            for wid in self.visible_windows() - before:
                values = dict(l.split("=", 1) for l in self.xdotool(
                    "getwindowgeometry", "--shell", wid).split() if "=" in l)
                box = tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
                # Two items; the tooltip is one line high.
                if 30 <= box[3] <= 100 and box[2] <= 400:
                    return box
            return None
        return wait_until(menu, timeout=10, message="the tray menu")

    def quit_through_tray(self, shell):
        """The tray menu's second item ("quit"), clicked."""
        x, y, w, h = self.open_tray_menu()
        # Over the first item first, so that the icon's tooltip goes.
        self.display.run("xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 4))
        time.sleep(0.3)
        self.display.click(x + w // 2, y + 3 * h // 4)
        return shell.wait(30)
