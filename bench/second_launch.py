#!/usr/bin/env python3
"""How long a second launch takes from exec to exit while an instance runs.

Starts a private Xvfb and icewm, one running instance of the shell, then times
repeated second launches (each hands off and ends with 0). Prints the times in
milliseconds.

    bench/second_launch.py [path/to/qorvantessary] [launches]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

IDENTIFIER = "com.qorvan.tess"


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        name = ":" + pipe.readline().strip()
    wm = subprocess.Popen(["icewm"], env=dict(os.environ, DISPLAY=name),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return name, [wm, xvfb]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "qorvantessary")
    launches = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    display, helpers = start_display()
    home = tempfile.mkdtemp(prefix="vandrel-bench-")
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "DISPLAY": display,
           "XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": home + "/config",
           "XDG_DATA_HOME": home + "/data", "XDG_CACHE_HOME": home + "/cache",
           "VANDREL_URL": "http://127.0.0.1:9/"}
    first = subprocess.Popen([binary], env=env, cwd=home, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        socket_path = os.path.join(runtime, IDENTIFIER + "-siw.sock")
        deadline = time.monotonic() + 30
        while not os.path.exists(socket_path) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not os.path.exists(socket_path):
            sys.exit("the running instance did not open its hand-off socket")
        time.sleep(1.0)  # let the first instance settle into its loop
        times = []
        for _ in range(launches):
            start = time.perf_counter()
            done = subprocess.run([binary], env=env, cwd=home, capture_output=True, timeout=60)
            times.append((time.perf_counter() - start) * 1000)
            if done.returncode != 0:
                sys.exit("a second launch ended with %d" % done.returncode)
        print("second launch, exec to exit, %d runs: median %.1f ms, min %.1f ms, max %.1f ms"
              % (launches, statistics.median(times), min(times), max(times)))
    finally:
        first.kill()
        first.wait()
        for proc in helpers:
            proc.terminate()
            proc.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
