#!/usr/bin/env python3
"""Benchmarks of the shell against the engine's floor and Chromium in app mode.

    bench/run [--rounds N] [--no-compositing] [--build-dir DIR] [--json FILE] [--no-build]

Builds the shell (target qorvantessary) and the small programs in bench/,
installs Chromium when it is missing, starts a private Xvfb with icewm and a
local recording HTTP server, then runs N rounds (default 10), each launching
every subject in turn with fresh HOME and XDG folders:

- start-up: exec to the shell's probe request and to its embedded browser's
  request for the workspace, against the floor's and Chromium's first request;
- memory: PSS and RSS summed over every process of the run (children and the
  ones that detached), three seconds after the workspace page has loaded;
- idle: CPU time of the shell's own process over 10 s while hidden in the tray;
- second launch: exec to exit of a second shell while one runs, against a
  program that only initialises GTK (and the same with WebKitGTK linked), and
  the libraries that a second launch maps (untimed, once a round);
- failure paths: exec to the error page on screen when nothing listens and when
  the server accepts and stays silent (the probe's 1.2 s read time-out).

Prints median, minimum and maximum of each measurement and the ratios between
subjects. Asserts nothing.
"""
import argparse
import datetime
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402  (Display, HttpServer, tray helpers)

CHROMIUM = "/usr/lib/chromium/chromium"
MARK = "VANDREL_BENCH_RUN"  # every process of a run inherits it; found again by it
PAUSE = 1.0  # between launches: back-to-back GTK starts are markedly slower
IDLE_SECONDS = 10.0
SETTLE_SECONDS = 3.0

# The workspace page reports its own load with one more request.
WORKSPACE = ("<!doctype html><html><head><meta charset='utf-8'><title>Workspace</title></head>"
             "<body style='margin:0;background:#0a8a3a;color:#fff;font:40px sans-serif'>"
             "<h1>Workspace here</h1><script>addEventListener('load',function(){"
             "fetch('/vandrel/loaded',{cache:'no-store'})})</script></body></html>").encode()


def respond(path):
    if path.startswith("/vandrel/loaded"):
        return 204, {"Cache-Control": "no-store"}, b""
    if path.startswith("/vandrel/"):
        return 200, {"Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store"}, WORKSPACE
    return 404, {"Content-Type": "text/plain"}, b"not here"


# --- building ----------------------------------------------------------------

def sh(*args, **kw):
    subprocess.run(list(args), check=True, **kw)


def ensure_chromium():
    if os.path.exists(CHROMIUM):
        return
    print("bench: installing chromium (Debian package)", flush=True)
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    sh(*sudo, "apt-get", "update", "-q", env=env)
    sh(*sudo, "apt-get", "install", "-y", "-q", "--no-install-recommends", "chromium", env=env)


def pkg(*names):
    out = subprocess.run(["pkg-config", "--cflags", "--libs", *names], check=True,
                         capture_output=True, text=True).stdout
    return out.split()


def build(build_dir):
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        sh("cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja",
           "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVANDREL_TESTS=OFF", stdout=subprocess.DEVNULL)
    sh("cmake", "--build", build_dir, "--target", "qorvantessary")
    out = os.path.join(build_dir, "bench")
    os.makedirs(out, exist_ok=True)
    programs = {
        "floor": (["floor.cpp"], pkg("gtk+-3.0", "webkit2gtk-4.1")),
        "gtk_only": (["gtk_only.cpp"], pkg("gtk+-3.0")),
        "webkit_linked": (["webkit_linked.cpp"], pkg("gtk+-3.0", "webkit2gtk-4.1")),
        "launch": (["launch.cpp"], []),
        "screen_watch": (["screen_watch.cpp"], ["-lX11", "-lXext"]),
    }
    for name, (sources, flags) in programs.items():
        target = os.path.join(out, name)
        paths = [os.path.join(ROOT, "bench", s) for s in sources]
        if os.path.exists(target) and all(os.path.getmtime(p) < os.path.getmtime(target)
                                          for p in paths):
            continue
        sh("g++", "-std=c++20", "-O2", "-o", target, *paths, *flags)
    return out


# --- processes ---------------------------------------------------------------

def marked(mark):
    """PIDs of the processes whose environment carries this run's mark."""
    needle = f"{MARK}={mark}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if needle in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def descends_from(pid, root):
    for _ in range(64):
        if pid == root:
            return True
        if pid is None or pid <= 1:
            return False
        pid = parent_of(pid)
    return False


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def memory(mark, root):
    """PSS and RSS (KiB) summed over the run's processes, their count, and how
    many of them no longer descend from the launched process."""
    pids = set(marked(mark))
    # Children that dropped the mark from their environment still count.
    for entry in os.listdir("/proc"):
        if entry.isdigit() and descends_from(int(entry), root):
            pids.add(int(entry))
    pss = rss = 0
    names = []
    by_name = {}
    detached = 0
    for pid in sorted(pids):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                fields = dict(line.split()[:2] for line in f if line.split()[-1:] == ["kB"])
        except OSError:
            continue
        pss += int(fields["Pss:"])
        rss += int(fields["Rss:"])
        names.append(comm(pid))
        by_name[names[-1]] = by_name.get(names[-1], 0) + int(fields["Pss:"])
        if not descends_from(pid, root):
            detached += 1
    return {"pss_kib": pss, "rss_kib": rss, "processes": len(names), "detached": detached,
            "names": names, "pss_by_name_kib": by_name}


def cpu_sample(pid):
    """Time on CPU of each thread of the process (ns, from schedstat), and of
    the whole process including threads that ended (clock ticks, from stat)."""
    threads = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])
    except OSError:
        return {}, 0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                threads[task] = int(f.read().split()[0])
        except OSError:
            pass
    return threads, ticks


def cpu_used(before, after):
    """(ns from schedstat, ns from clock ticks) used between two samples. A
    thread that ended in between is missing from the first figure."""
    ns = sum(value - before[0].get(task, 0) for task, value in after[0].items())
    return ns, (after[1] - before[1]) * 1e9 / os.sysconf("SC_CLK_TCK")


def children_named(root, prefix):
    return [int(e) for e in os.listdir("/proc")
            if e.isdigit() and parent_of(int(e)) == root and comm(int(e)).startswith(prefix)]


# --- one run of a subject ----------------------------------------------------

class Run:
    """One launch of a subject through the launcher, in fresh folders."""
    counter = 0

    def __init__(self, bench, argv, url, profile=None, extra_env=None):
        Run.counter += 1
        self._start = None
        self.bench = bench
        self.mark = f"{os.getpid()}-{Run.counter}"
        self.own_profile = profile is None
        self.root = profile or tempfile.mkdtemp(prefix="vandrel-bench-")
        env = bench.env(self.root, url)
        env[MARK] = self.mark
        env.update(extra_env or {})
        self.env = env
        self.out_path = os.path.join(self.root, f"launch-{Run.counter}.out")
        self.err_path = os.path.join(self.root, f"launch-{Run.counter}.err")
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.proc = subprocess.Popen([bench.launcher, *argv], env=env, cwd=env["HOME"],
                                         stdout=out, stderr=err, start_new_session=True)

    @property
    def start(self):
        """Monotonic time (s) the launcher read just before exec."""
        if self._start is None:
            self._start = self._read_start()
        return self._start

    def _read_start(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with open(self.out_path) as f:
                line = f.readline()
            if line.endswith("\n"):
                return int(line) / 1e9
            time.sleep(0.01)
        raise RuntimeError("the launcher printed no start time")

    def wait(self, timeout):
        """Monotonic time of the exit. A plain blocking wait: Popen.wait with a
        time-out polls in steps of up to 50 ms, which would quantise the figure."""
        guard = threading.Timer(timeout, self.proc.kill)
        guard.start()
        self.proc.wait()
        end = time.monotonic()
        guard.cancel()
        return end

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        # What outlives the launched process (detached helpers) goes too.
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and marked(self.mark):
            time.sleep(0.05)
        for pid in marked(self.mark):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.own_profile:
            shutil.rmtree(self.root, ignore_errors=True)


class RunningShell(harness.Shell):
    """The harness's window and tray helpers for a shell started here."""

    def __init__(self, display, proc):  # pylint: disable=super-init-not-called
        self.display = display
        self.proc = proc


class TreeWatch:
    """Every process of a run seen while it runs, sampled every 50 ms: shows
    web processes that come and go (a navigation that swaps processes)."""

    def __init__(self, run):
        self.run = run
        self.seen = {}
        self.running = True
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while self.running:
            for pid in marked(self.run.mark):
                self.seen.setdefault(pid, comm(pid))
            time.sleep(0.05)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.seen


class SilentServer:
    """Accepts on 127.0.0.1, reads what comes and never answers; records when
    each connection was accepted and when the client closed it."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.sock.settimeout(0.2)
        self.connections = []
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.sock.getsockname()[1]}/vandrel/"

    def serve(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            record = {"accepted": time.monotonic(), "closed": None}
            with self.lock:
                self.connections.append(record)
            threading.Thread(target=self.drain, args=(conn, record), daemon=True).start()

    def drain(self, conn, record):
        conn.settimeout(30)
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass
        record["closed"] = time.monotonic()
        conn.close()

    def since(self, t):
        with self.lock:
            return [c for c in self.connections if c["accepted"] >= t]

    def stop(self):
        self.running = False
        self.sock.close()


class Bench:
    def __init__(self, bins, shell, display, server, silent, extra_env=None):
        self.extra_env = extra_env or {}
        self.bins = bins
        self.launcher = os.path.join(bins, "launch")
        self.shell = shell
        self.display = display
        self.server = server
        self.silent = silent
        self.results = {}

    def env(self, root, url):
        folders = {name: os.path.join(root, name) for name in
                   ("home", "config", "data", "cache", "state", "runtime")}
        for path in folders.values():
            os.makedirs(path, mode=0o700, exist_ok=True)
        env = self.display.env(HOME=folders["home"], XDG_CONFIG_HOME=folders["config"],
                               XDG_DATA_HOME=folders["data"], XDG_CACHE_HOME=folders["cache"],
                               XDG_STATE_HOME=folders["state"], XDG_RUNTIME_DIR=folders["runtime"],
                               NO_AT_BRIDGE="1", LANG="C.UTF-8")
        if url is not None:
            env["VANDREL_URL"] = url
        env.update(self.extra_env)
        return env

    def record(self, key, value):
        self.results.setdefault(key, []).append(value)

    def requests_since(self, t):
        return [r for r in self.server.requests if r["time"] >= t]

    def wait_loaded(self, run, timeout=30):
        def loaded():
            if run.proc.poll() is not None:
                raise RuntimeError(f"{run.proc.args[1]} ended early; see {run.err_path}")
            reqs = self.requests_since(run.start)
            return reqs if any(r["path"].startswith("/vandrel/loaded") for r in reqs) else None
        return harness.wait_until(loaded, timeout=timeout, interval=0.02,
                                  message="the workspace page's load report")

    def memory(self, run, watch):
        mem = memory(run.mark, run.proc.pid)
        seen = watch.stop()
        mem["seen"] = len(seen)
        mem["web_processes_seen"] = sum(1 for n in seen.values() if n.startswith("WebKitWebProces"))
        return mem

    # -- subjects: start-up and memory, the shell also idle and second launch

    def subject(self, name):
        url = self.server.url
        if name == "shell":
            return self.run_shell(url)
        if name == "floor":
            argv = [os.path.join(self.bins, "floor"), url]
        else:
            argv = [CHROMIUM, "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--window-size=1200,800", None, "--app=" + url]
        root = tempfile.mkdtemp(prefix="vandrel-bench-")
        if name == "chromium":
            argv[argv.index(None)] = "--user-data-dir=" + os.path.join(root, "chromium-profile")
        run = Run(self, argv, url, profile=root)
        watch = TreeWatch(run)
        try:
            reqs = self.wait_loaded(run)
            first = reqs[0]["time"] - run.start
            self.record(f"startup.{name}.first_request", first)
            time.sleep(SETTLE_SECONDS)
            mem = self.memory(run, watch)
            self.record(f"memory.{name}", mem)
            print(f"  {name:8s} first request {first * 1000:7.1f} ms   PSS {mem['pss_kib'] / 1024:6.1f}"
                  f" MiB  RSS {mem['rss_kib'] / 1024:6.1f} MiB  {mem['processes']} processes"
                  f" ({mem['detached']} detached)", flush=True)
        finally:
            run.stop()
            shutil.rmtree(root, ignore_errors=True)

    def run_shell(self, url):
        root = tempfile.mkdtemp(prefix="vandrel-bench-")
        run = Run(self, [self.shell], url, profile=root)
        watch = TreeWatch(run)
        try:
            reqs = self.wait_loaded(run)
            probe = next(r for r in reqs if r["headers"].get("User-Agent", "").startswith("curl/"))
            page = next(r for r in reqs if r["path"] == "/vandrel/" and
                        not r["headers"].get("User-Agent", "").startswith("curl/"))
            self.record("startup.shell.probe", probe["time"] - run.start)
            self.record("startup.shell.workspace", page["time"] - run.start)
            time.sleep(SETTLE_SECONDS)
            mem = self.memory(run, watch)
            self.record("memory.shell", mem)
            print(f"  shell    probe {1000 * (probe['time'] - run.start):7.1f} ms   workspace"
                  f" {1000 * (page['time'] - run.start):7.1f} ms   PSS {mem['pss_kib'] / 1024:6.1f}"
                  f" MiB  RSS {mem['rss_kib'] / 1024:6.1f} MiB  {mem['processes']} processes"
                  f" ({mem['detached']} detached)", flush=True)
            self.idle(run)
            self.second_launch(run, root)
            self.second_launch_libraries(run, root)
        finally:
            run.stop()
            shutil.rmtree(root, ignore_errors=True)

    def idle(self, run):
        view = RunningShell(self.display, run.proc)
        try:
            x, y = view.tray_icon(timeout=8)
        except AssertionError:
            print("  shell    idle: no tray icon found, nothing measured", flush=True)
            return
        self.display.click(x, y)
        harness.wait_until(lambda: not view.window_visible(), timeout=10,
                           message="the window hidden by a click on the tray icon")
        time.sleep(PAUSE)
        pid = run.proc.pid
        helpers = {"web": children_named(pid, "WebKitWebProces"),
                   "network": children_named(pid, "WebKitNetworkPr")}
        pids = {"shell": [pid], **helpers}
        before = {k: [cpu_sample(p) for p in v] for k, v in pids.items()}
        t0 = time.monotonic()
        time.sleep(IDLE_SECONDS)
        after = {k: [cpu_sample(p) for p in v] for k, v in pids.items()}
        wall = (time.monotonic() - t0) * 1e9
        shares = {}
        for kind in pids:
            used = [cpu_used(b, a) for b, a in zip(before[kind], after[kind])]
            shares[kind] = sum(u[0] for u in used) / wall * 100
            self.record(f"idle.{kind}", shares[kind])
            if kind == "shell":
                self.record("idle.shell.ticks", sum(u[1] for u in used) / wall * 100)
        print(f"  shell    idle while hidden: own process {shares['shell']:.3f} % of a core"
              f" (web {shares['web']:.3f} %, network {shares['network']:.3f} %)", flush=True)

    def second_launch(self, running, root):
        order = [("shell", [self.shell]), ("gtk_only", [os.path.join(self.bins, "gtk_only")]),
                 ("webkit_linked", [os.path.join(self.bins, "webkit_linked")])]
        turn = len(self.results.get("second.shell", [])) % 3
        order = order[turn:] + order[:turn]
        line = []
        for name, argv in order:
            time.sleep(PAUSE)
            run = Run(self, argv, running.env["VANDREL_URL"], profile=root)
            end = run.wait(timeout=30)
            took = end - run.start
            if run.proc.returncode != 0:
                raise RuntimeError(f"{name} ended with {run.proc.returncode}; see {run.err_path}")
            self.record(f"second.{name}", took)
            line.append(f"{name} {took * 1000:.1f} ms")
        print("  second launch: " + ", ".join(line), flush=True)

    def second_launch_libraries(self, running, root):
        """Untimed: the files that a second launch maps, from the dynamic
        loader's account over its whole life (LD_DEBUG=files) and from
        /proc/PID/maps while it waits for the answer (the running shell is held
        stopped meanwhile, so the wait lasts until it goes on)."""
        log = os.path.join(root, "second-ld")
        env = {**running.env, "LD_DEBUG": "files", "LD_DEBUG_OUTPUT": log}
        maps = None
        running.proc.send_signal(signal.SIGSTOP)
        try:
            proc = subprocess.Popen([self.shell], env=env, cwd=env["HOME"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if harness.poll_until(lambda: proc.poll() is not None or waiting(proc.pid), 8):
                maps = None if proc.poll() is not None else mapped_files(proc.pid)
        finally:
            running.proc.send_signal(signal.SIGCONT)
        code = proc.wait(timeout=30)
        opened = loaded_files(log)
        engine_only = engine_libraries(self.shell)
        libraries = {"exit": code, "opened": sorted(opened),
                     "mapped_while_waiting": sorted(maps) if maps is not None else None,
                     "engine_opened": sorted(p for p in opened if is_engine(p, engine_only)),
                     "engine_mapped": sorted(p for p in (maps or ()) if is_engine(p, engine_only))}
        self.record("second.libraries", libraries)
        print(f"  second launch maps {len(maps) if maps is not None else '?'} files while it"
              f" waits, the loader opened {len(opened)}; of the engine's:"
              f" {libraries['engine_opened'] + libraries['engine_mapped'] or 'none'}"
              f" (exit {code})", flush=True)

    # -- failure paths: exec to the error page on screen

    def failure(self, case):
        if case == "refused":
            url = f"http://127.0.0.1:{harness.free_port()}/vandrel/"
        else:
            url = self.silent.url
        watch = subprocess.Popen([os.path.join(self.bins, "screen_watch"), "20000"],
                                 env=self.display.env(), stdout=subprocess.PIPE, text=True)
        try:
            if not watch.stdout.readline().startswith("ready"):
                raise RuntimeError("screen_watch did not start")
            run = Run(self, [self.shell], url)
            try:
                line = watch.stdout.readline().split()
                if not line or line[0] != "seen":
                    raise RuntimeError(f"no error page on screen ({case}); see {run.err_path}")
                seen = int(line[1]) / 1e9 - run.start
                self.record(f"failure.{case}", seen)
                note = ""
                if case == "silent":
                    conns = self.silent.since(run.start)
                    harness.wait_until(lambda: conns and conns[0]["closed"], timeout=5,
                                       message="the probe closing its connection")
                    held = conns[0]["closed"] - conns[0]["accepted"]
                    after = int(line[1]) / 1e9 - conns[0]["accepted"]
                    self.record("failure.silent.held", held)
                    self.record("failure.silent.accept_to_page", after)
                    note = (f"  (connection held {held * 1000:.1f} ms, accept to page"
                            f" {after * 1000:.1f} ms)")
                print(f"  shell    {case:7s} exec to error page {seen * 1000:7.1f} ms{note}",
                      flush=True)
            finally:
                run.stop()
        finally:
            if watch.poll() is None:
                watch.kill()
            watch.wait()


# --- libraries of a second launch ---------------------------------------------

ENGINE_MODULE = "libqorvantessary-engine.so"
ENGINE_NAMES = ("libwebkit2gtk", "libjavascriptcoregtk", "libsoup", "libcurl", ENGINE_MODULE)


def ldd_names(path):
    out = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    return {line.split()[0] for line in out.splitlines() if "=>" in line}


def engine_libraries(shell):
    """Names of the libraries that only the engine module brings in (none for
    a build of the shell without the module, which links them all)."""
    module = os.path.join(os.path.dirname(shell), ENGINE_MODULE)
    return ldd_names(module) - ldd_names(shell) if os.path.exists(module) else set()


def is_engine(path, engine_only):
    name = os.path.basename(path)
    return name.startswith(ENGINE_NAMES) or name in engine_only


def loaded_files(log_prefix):
    """The files that the dynamic loader opened, from LD_DEBUG=files."""
    folder, stem = os.path.split(log_prefix)
    files = set()
    for name in os.listdir(folder):
        if name.startswith(stem + "."):
            with open(os.path.join(folder, name), errors="replace") as f:
                files.update(re.findall(r"\bfile=(\S+) \[", f.read()))
    return files


def mapped_files(pid):
    """The files mapped into the process (libraries, the program, locale data)."""
    with open(f"/proc/{pid}/maps") as f:
        return {parts[5].strip() for parts in (line.split(None, 5) for line in f)
                if len(parts) == 6 and parts[5].startswith("/")}


def waiting(pid):
    """True when the process has slept in one system call for half a second:
    a second launch in its wait for the answer."""
    def call():
        try:
            with open(f"/proc/{pid}/syscall") as f:
                return f.read().split()[:1]
        except OSError:
            return None
    first = call()
    if first in (None, ["running"]):
        return False
    return "-" not in harness.samples_of(lambda: call() == first, seconds=0.5, interval=0.1)


# --- report ------------------------------------------------------------------

def summary(values, scale=1000.0, unit="ms", digits=1):
    if not values:
        return "no data", None
    med = statistics.median(values)
    fmt = f"%.{digits}f"
    text = (f"median {fmt % (med * scale):>8s} {unit}   min {fmt % (min(values) * scale):>8s}"
            f"   max {fmt % (max(values) * scale):>8s}   (n={len(values)})")
    return text, med


def report(results):
    med = {}

    def line(label, key, values=None, **kw):
        values = results.get(key, []) if values is None else values
        text, m = summary(values, **kw)
        med[key] = m
        print(f"  {label:44s} {text}")

    def ratio(label, a, b):
        if med.get(a) and med.get(b):
            print(f"  {label:44s} {med[a] / med[b]:.3f}")

    print("\nstart-up, exec to request")
    line("shell: probe request", "startup.shell.probe")
    line("shell: embedded browser's workspace request", "startup.shell.workspace")
    line("floor: first request", "startup.floor.first_request")
    line("chromium --app: first request", "startup.chromium.first_request")
    ratio("ratio shell workspace / floor (target 1.10)", "startup.shell.workspace",
          "startup.floor.first_request")
    ratio("ratio floor / chromium", "startup.floor.first_request",
          "startup.chromium.first_request")
    ratio("ratio shell workspace / chromium", "startup.shell.workspace",
          "startup.chromium.first_request")

    print("\nmemory, 3 s after the workspace loaded (whole process tree)")
    for name in ("shell", "floor", "chromium"):
        runs = results.get(f"memory.{name}", [])
        line(f"{name}: PSS", f"pss.{name}", [r["pss_kib"] for r in runs], scale=1 / 1024,
             unit="MiB")
        line(f"{name}: RSS", f"rss.{name}", [r["rss_kib"] for r in runs], scale=1 / 1024,
             unit="MiB")
        if runs:
            counts = sorted({(r["processes"], r["detached"]) for r in runs})
            names = sorted(set(n for r in runs for n in r["names"]))
            web = sorted({r["web_processes_seen"] for r in runs})
            print(f"  {'':44s} (processes, of them detached): {counts}")
            print(f"  {'':44s} WebKit web processes ever seen: {web}")
            for proc in names:
                part = statistics.median(r["pss_by_name_kib"].get(proc, 0) for r in runs)
                print(f"  {'':44s}   PSS of {proc + ':':17s} median {part / 1024:6.1f} MiB")
    ratio("ratio PSS shell / floor (target 1.10)", "pss.shell", "pss.floor")
    ratio("ratio PSS floor / chromium", "pss.floor", "pss.chromium")
    ratio("ratio PSS shell / chromium", "pss.shell", "pss.chromium")
    ratio("ratio RSS shell / floor", "rss.shell", "rss.floor")

    print("\nsecond launch, exec to exit while an instance runs")
    line("shell (hands off, exits 0)", "second.shell")
    line("GTK-only program", "second.gtk_only")
    line("GTK-only program with WebKitGTK linked", "second.webkit_linked")
    ratio("ratio shell / GTK-only (target 1.25)", "second.shell", "second.gtk_only")
    ratio("ratio shell / GTK-only with WebKitGTK linked", "second.shell", "second.webkit_linked")
    libraries = results.get("second.libraries", [])
    if libraries:
        opened = sorted({os.path.basename(p) for r in libraries for p in r["opened"]})
        mapped = sorted({len(r["mapped_while_waiting"]) for r in libraries
                         if r["mapped_while_waiting"] is not None})
        engine = sorted({os.path.basename(p) for r in libraries
                         for p in r["engine_opened"] + r["engine_mapped"]})
        print(f"  {'libraries of a second launch':44s} the engine's: {engine or 'none'};"
              f" exits {sorted({r['exit'] for r in libraries})}")
        print(f"  {'':44s} files mapped while it waits for the answer: {mapped}")
        print(f"  {'':44s} the loader opened ({len(opened)}): {' '.join(opened)}")

    print("\nfailure paths, exec to the error page on screen")
    line("refused (nothing listens)", "failure.refused")
    line("silent server (read time-out 1.2 s)", "failure.silent")
    line("silent: connection held by the probe", "failure.silent.held")
    line("silent: accept to error page", "failure.silent.accept_to_page")
    if med.get("failure.silent") and med.get("failure.refused"):
        print(f"  {'silent - refused':44s} {(med['failure.silent'] - med['failure.refused']) * 1000:.1f} ms")

    print(f"\nidle, CPU over {IDLE_SECONDS:.0f} s while hidden in the tray (% of one core)")
    line("shell's own process (target < 0.1 %)", "idle.shell", scale=1, unit="%", digits=3)
    line("the same from clock ticks (10 ms steps)", "idle.shell.ticks", scale=1, unit="%",
         digits=3)
    line("its web process (for information)", "idle.web", scale=1, unit="%", digits=3)
    line("its network process (for information)", "idle.network", scale=1, unit="%", digits=3)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--json", help="write every figure of the run to this file")
    parser.add_argument("--no-build", action="store_true", help="use what is built")
    parser.add_argument("--no-compositing", action="store_true",
                        help="run WebKit without accelerated compositing"
                             " (WEBKIT_DISABLE_COMPOSITING_MODE=1)")
    args = parser.parse_args()

    ensure_chromium()
    bins = os.path.join(args.build_dir, "bench") if args.no_build else build(args.build_dir)
    shell = os.path.join(args.build_dir, "qorvantessary")
    harness.BINARY = shell
    began = time.monotonic()
    print(f"bench: {datetime.datetime.now().isoformat(timespec='seconds')}, {os.cpu_count()}"
          f" cores (nproc {subprocess.run(['nproc'], capture_output=True, text=True).stdout.strip()}),"
          f" load average {os.getloadavg()[0]:.2f}, {args.rounds} rounds"
          f"{', WebKit compositing off' if args.no_compositing else ''}", flush=True)

    server = harness.HttpServer(respond=respond)
    server.httpd.handle_error = lambda request, address: None  # resets by a closing browser
    silent = SilentServer()
    with harness.Display() as display:
        extra = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"} if args.no_compositing else {}
        bench = Bench(bins, shell, display, server, silent, extra)
        subjects = ["shell", "floor", "chromium"]
        try:
            for n in range(args.rounds):
                print(f"round {n + 1}/{args.rounds}", flush=True)
                order = subjects[n % 3:] + subjects[:n % 3]  # each in every position
                for name in order:
                    time.sleep(PAUSE)
                    bench.subject(name)
                for case in (("refused", "silent") if n % 2 == 0 else ("silent", "refused")):
                    time.sleep(PAUSE)
                    bench.failure(case)
        finally:
            server.stop()
            silent.stop()
    print(f"\nbench: {args.rounds} rounds in {time.monotonic() - began:.0f} s")
    report(bench.results)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"date": datetime.datetime.now().isoformat(timespec="seconds"),
                       "compositing": not args.no_compositing,
                       "cores": os.cpu_count(), "rounds": args.rounds, "results": bench.results},
                      f, indent=1)


if __name__ == "__main__":
    main()
