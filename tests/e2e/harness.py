"""Helpers for end-to-end tests of the real binary.

Each test gets its own virtual display (Xvfb) with icewm as window manager and
tray host, its own HOME and XDG folders, and local HTTP servers on 127.0.0.1.
Everything started here is stopped again when the test ends.
"""
import contextlib
import ctypes
import ctypes.util
import http.server
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

BINARY = os.environ.get("VANDREL_BINARY", "")
APP_ID = "com.qorvan.tess"
TITLE = "QorvanTessary"


def poll_until(predicate, timeout=10.0, interval=0.05):
    """Calls predicate until it gives a true value or the time runs out; gives
    its last value."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def wait_until(predicate, timeout=10.0, interval=0.05, message="condition"):
    """Like poll_until, but a time-out is a test failure."""
    value = poll_until(predicate, timeout, interval)
    if not value:
        raise AssertionError(f"timed out after {timeout}s waiting for {message}")
    return value


def samples_of(predicate, seconds=3.0, interval=0.25):
    """Calls predicate every `interval` for `seconds`; gives its answers as a
    text of "+" (true) and "-" (false), so that a failure shows its pattern."""
    answers = ""
    deadline = time.monotonic() + seconds
    while True:
        answers += "+" if predicate() else "-"
        if time.monotonic() >= deadline:
            return answers
        time.sleep(interval)


@contextlib.contextmanager
def paused(proc):
    """Stops a process for the block, as a busy machine would hold it, and lets
    it go on afterwards whatever happens in the block."""
    proc.send_signal(signal.SIGSTOP)
    try:
        yield
    finally:
        proc.send_signal(signal.SIGCONT)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class Display:
    """Xvfb plus icewm (window manager with a system tray)."""

    def __init__(self, width=1600, height=1000):
        self.size = (width, height)
        self.procs = []
        self.name = None

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(xvfb)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        wm_home = tempfile.mkdtemp(prefix="icewm-")
        self._wm_home = wm_home
        os.makedirs(os.path.join(wm_home, ".icewm"))
        with open(os.path.join(wm_home, ".icewm", "preferences"), "w") as prefs:
            # A quiet taskbar with its tray; no clock or mail checks to move pixels.
            prefs.write("TaskBarShowClock=0\nTaskBarShowMailboxStatus=0\n"
                        "TaskBarShowCPUStatus=0\nTaskBarShowNetStatus=0\n"
                        "TaskBarShowMEMStatus=0\nTrayDrawBevel=0\n")
        try:
            self._start_wm()
        except BaseException:
            self.__exit__(None, None, None)  # a failed start leaves nothing running
            raise
        return self

    def _start_wm(self):
        # icewm now and then dies while it starts on a busy machine: start it
        # again until its tray is there.
        deadline = time.monotonic() + 60
        while True:
            wm = subprocess.Popen(["icewm"], env=self.env(HOME=self._wm_home),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.procs.append(wm)
            self.window_manager = wm
            while time.monotonic() < deadline and wm.poll() is None:
                if self._tray_ready():
                    return
                time.sleep(0.1)
            if time.monotonic() >= deadline:
                raise AssertionError(f"icewm's tray did not appear on {self.name} "
                                     f"(icewm exit code {wm.poll()})")

    def _tray_ready(self):
        out = subprocess.run(["xdotool", "search", "--name", "^SystemTray$"], env=self.env(),
                             capture_output=True, text=True)
        return out.returncode == 0 and bool(out.stdout.split())

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(self._wm_home, ignore_errors=True)

    def env(self, **extra):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.name or ""}
        env.update(extra)
        return env

    def run(self, *args, check=True):
        proc = subprocess.run(list(args), env=self.env(), capture_output=True, text=True)
        if check and proc.returncode != 0:
            raise AssertionError(f"{args} failed: {proc.stderr}")
        return proc.stdout

    def screenshot(self, path):
        self.run("import", "-window", "root", path)
        return path

    def pixel(self, x, y):
        """The colour at (x, y) as an (r, g, b) tuple."""
        out = self.run("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8",
                       "txt:-")
        rgb = out.splitlines()[-1].split("(")[1].split(")")[0].split(",")
        return tuple(int(float(v)) for v in rgb[:3])

    def colour_fraction(self, region, rgb, tolerance=24):
        """The share of pixels in region (x, y, w, h) within `tolerance` of rgb."""
        x, y, w, h = region
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            self.run("import", "-window", "root", shot.name)
            out = self.run("convert", shot.name, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                           "-sample", "25%", "-depth", "8", "txt:-")
        total = hits = 0
        for line in out.splitlines()[1:]:
            try:
                values = line.split("(")[1].split(")")[0].split(",")
                pixel = [int(float(v)) for v in values[:3]]
            except (IndexError, ValueError):
                continue
            total += 1
            if all(abs(a - b) <= tolerance for a, b in zip(pixel, rgb)):
                hits += 1
        return hits / total if total else 0.0

    def is_viewable(self, window_id):
        """True while the window is mapped and on the screen (its map state)."""
        info = subprocess.run(["xwininfo", "-id", str(window_id)], env=self.env(),
                              capture_output=True, text=True).stdout
        return "Map State: IsViewable" in info

    def request_close(self, window_id):
        """Asks the window to close with WM_DELETE_WINDOW, the message the window
        manager sends for Alt+F4; it needs no window manager, so it also works
        while the manager is paused."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_XEvent)]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        connection = x11.XOpenDisplay(self.name.encode())
        if not connection:
            raise AssertionError(f"cannot open display {self.name}")
        try:
            event = _XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = int(window_id)
            event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            x11.XSendEvent(connection, int(window_id), 0, 0, ctypes.byref(event))
            x11.XSync(connection, 0)
        finally:
            x11.XCloseDisplay(connection)

    def click(self, x, y, button=1):
        # mousemove --sync waits some 15 s for a motion that never comes when
        # the pointer is there already.
        out = self.run("xdotool", "getmouselocation", "--shell")
        here = dict(line.split("=", 1) for line in out.split() if "=" in line)
        move = ["mousemove", "--sync", str(x), str(y)]
        if (here.get("X"), here.get("Y")) == (str(x), str(y)):
            move = []
        self.run("xdotool", *move, "click", str(button))

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "80", *keys)


class Profile:
    """Fresh HOME and XDG folders for one or more runs of the shell."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vandrel-e2e-")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.root, "config")
        self.data = os.path.join(self.root, "data")
        self.runtime = os.path.join(self.root, "runtime")
        for d in (self.home, self.config, self.data, self.runtime):
            os.makedirs(d, mode=0o700)

    @property
    def state_file(self):
        return os.path.join(self.config, APP_ID, ".window-state.json")

    def env(self, display, url=None, **extra):
        env = display.env(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data,
                          XDG_RUNTIME_DIR=self.runtime, LANG="C.UTF-8")
        if url is not None:
            env["VANDREL_URL"] = url
        env.update(extra)
        return env

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Shell:
    """One run of the real binary."""

    def __init__(self, display, profile, url=None, args=(), cwd=None, **env):
        self.display = display
        self.profile = profile
        self.stderr_path = os.path.join(profile.root, f"stderr-{time.monotonic_ns()}.txt")
        self._stderr = open(self.stderr_path, "w")
        self.proc = subprocess.Popen([BINARY, *args], env=profile.env(display, url, **env),
                                     stdout=subprocess.DEVNULL, stderr=self._stderr,
                                     cwd=cwd or profile.home)

    @property
    def stderr(self):
        if not self._stderr.closed:
            self._stderr.flush()
        with open(self.stderr_path) as f:
            return f.read()

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout=timeout)
        finally:
            if not self._stderr.closed:
                self._stderr.flush()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._stderr.close()

    def _titled_windows(self, visible_only=True):
        """(id, x, y, width, height) of the windows titled like the shell's. The
        tray icon's embedded window carries the same title."""
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else [])
        out = subprocess.run(args + ["--name", f"^{TITLE}$"], env=self.display.env(),
                             capture_output=True, text=True)
        found = []
        for wid in out.stdout.split():
            geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                                 env=self.display.env(), capture_output=True, text=True)
            values = dict(l.split("=", 1) for l in geo.stdout.split() if "=" in l)
            try:
                found.append((wid, *(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))))
            except (KeyError, ValueError):
                continue
        return found

    def _main_windows(self):
        return [w for w in self._titled_windows() if w[3] > 200 and w[4] > 200]

    def main_window(self, timeout=60):
        """The X id of the main window once it is mapped."""
        return wait_until(lambda: (self._main_windows() or [[None]])[0][0], timeout=timeout,
                          message="the main window")

    def window_visible(self):
        return bool(self._main_windows())

    def window_geometry(self, window_id):
        """(x, y, width, height) of the window's client area, as X reports it."""
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", window_id)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))

    def wm_state(self, window_id):
        """The window manager's state atoms of the window (_NET_WM_STATE), without
        the prefix: {"MAXIMIZED_VERT", "HIDDEN", ...}."""
        out = self.display.run("xprop", "-id", window_id, "_NET_WM_STATE")
        return {atom.strip().removeprefix("_NET_WM_STATE_")
                for atom in out.partition("=")[2].split(",") if atom.strip()}

    def maximize(self, window_id, on=True):
        """Maximizes (or restores) the window the way a pager or task bar asks
        the window manager for it."""
        self.display.run("wmctrl", "-i", "-r", window_id, "-b",
                         ("add" if on else "remove") + ",maximized_vert,maximized_horz")

    def minimize(self, window_id):
        self.display.run("xdotool", "windowminimize", window_id)

    def tray_icon(self, timeout=60):
        """The centre of the shell's tray icon on the screen."""
        def find():
            for _, x, y, w, h in self._titled_windows(visible_only=False):
                if 8 <= w <= 64 and 8 <= h <= 64 and y > self.display.size[1] - 80:
                    return (x + w // 2, y + h // 2)
            return None
        return wait_until(find, timeout=timeout, message="the tray icon")

    def tray_menu(self, item_index):
        """Right-click the tray icon and activate menu item 1 (show/hide) or 2 (quit)."""
        x, y = self.tray_icon()
        self.display.click(x, y, button=3)
        time.sleep(0.4)
        self.display.key(*(["Down"] * item_index), "Return")

    def quit(self, timeout=15):
        """Quit through the tray menu's second item; returns the exit code."""
        self.tray_menu(2)
        return self.wait_exit(timeout)


class Recorder(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        server = self.server
        with server.lock:
            server.requests.append({"time": time.monotonic(), "path": self.path,
                                    "headers": dict(self.headers.items())})
        status, headers, body = server.respond(self.path)
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


WORKSPACE_PAGE = ("<!doctype html><html><head><meta charset='utf-8'><title>Workspace</title></head>"
                  "<body style='margin:0;background:#0a8a3a;color:#fff;font:40px sans-serif'>"
                  "<h1 id='ws'>Workspace here</h1></body></html>").encode()


class HttpServer:
    """A local HTTP server that records every request. `respond(path)` returns
    (status, headers, body); the default serves a green workspace page."""

    def __init__(self, respond=None, port=0):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Recorder)
        self.httpd.daemon_threads = True
        self.httpd.lock = threading.Lock()
        self.httpd.requests = []
        self.httpd.respond = respond or (lambda path: (200, {"Content-Type": "text/html"},
                                                       WORKSPACE_PAGE))
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def port(self):
        return self.httpd.server_address[1]

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/vandrel/"

    @property
    def requests(self):
        with self.httpd.lock:
            return list(self.httpd.requests)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def free_port():
    """A port on 127.0.0.1 that nothing listens on (connections are refused)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ShellTest(unittest.TestCase):
    """A test with its own display and profile. What it starts through these
    helpers is stopped when it ends, whether it passed, failed or its set-up
    broke off: shells first, then servers, then the display."""

    def setUp(self):
        self.display = Display().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.profile = Profile()
        self.addCleanup(self.profile.cleanup)

    def stopped_after(self, server):
        """Stops `server` (anything with stop()) when the test ends; gives it back."""
        self.addCleanup(server.stop)
        return server

    def serve(self, respond=None, port=0):
        return self.stopped_after(HttpServer(respond, port=port))

    def launch(self, url=None, profile=None, **options):
        """A run of the shell, killed when the test ends unless it has ended."""
        shell = Shell(self.display, profile or self.profile, url=url, **options)
        self.addCleanup(shell.kill)
        return shell
