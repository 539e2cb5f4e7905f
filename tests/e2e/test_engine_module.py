"""The embedded browser and the HTTP client are a module beside the executable
that only a first instance opens.

A second launch, which hands off and exits, never maps WebKitGTK, libcurl or
anything that only they bring in: the libraries it opens over its whole life
(the dynamic loader's own account, LD_DEBUG=files) and those mapped while it
waits for the running instance's answer (/proc/PID/maps, the running instance
held stopped meanwhile).

The module is opened from the executable's own folder and nowhere else: a
copy of the executable without its module stops with the loader's message,
also when the working folder and LD_LIBRARY_PATH hold a module."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import BINARY, ShellTest, free_port, wait_until  # noqa: E402

MODULE = "libqorvantessary-engine.so"
# The browser's and the HTTP client's own libraries, named.
ENGINE_NAMES = re.compile(r"lib(webkit2gtk|javascriptcoregtk|soup|curl)[-.]|" + re.escape(MODULE))


def ldd_names(path):
    out = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    return {line.split()[0] for line in out.splitlines() if "=>" in line}


def only_the_engine_brings():
    """Library names that the module needs and the executable does not."""
    return ldd_names(os.path.join(os.path.dirname(BINARY), MODULE)) - ldd_names(BINARY)


def loader_log(log_prefix):
    """What the dynamic loader wrote under LD_DEBUG to LD_DEBUG_OUTPUT's files."""
    folder, stem = os.path.split(log_prefix)
    text = ""
    for name in sorted(os.listdir(folder)):
        if name.startswith(stem + "."):
            with open(os.path.join(folder, name), errors="replace") as f:
                text += f.read()
    return text


def loaded_files(log_prefix):
    """The files that the dynamic loader opened, from LD_DEBUG=files."""
    return set(re.findall(r"\bfile=(\S+) \[", loader_log(log_prefix)))


def mapped_files(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}


def engine_libraries(paths, engine_only):
    return sorted(p for p in paths
                  if ENGINE_NAMES.search(os.path.basename(p)) or os.path.basename(p) in engine_only)


def blocked_in_same_call(pid):
    """True once the process has slept in one system call across a short wait:
    it has come to the point where it waits for the answer."""
    def syscall():
        try:
            with open(f"/proc/{pid}/syscall") as f:
                return f.read().split()[:1]
        except OSError:
            return None
    first = syscall()
    samples = harness.samples_of(lambda: syscall() == first and first not in (None, ["running"]),
                                 seconds=0.5, interval=0.1)
    return "-" not in samples


class SecondLaunch(ShellTest):
    def test_second_launch_maps_neither_the_browser_nor_the_http_client(self):
        engine_only = only_the_engine_brings()
        self.assertIn("libwebkit2gtk-4.1.so.0", engine_only)
        self.assertIn("libcurl.so.4", engine_only)

        url = "http://127.0.0.1:%d/vandrel/" % free_port()
        first = self.launch(url=url)
        first.main_window(timeout=60)
        # The first instance has the module and its libraries: the check can see them.
        self.assertTrue(engine_libraries(mapped_files(first.proc.pid), engine_only))

        log = os.path.join(self.profile.root, "second-ld")
        env = self.profile.env(self.display, url, LD_DEBUG="files", LD_DEBUG_OUTPUT=log)
        first.proc.send_signal(signal.SIGSTOP)
        try:
            second = subprocess.Popen([BINARY], env=env, cwd=self.profile.home,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            self.addCleanup(lambda: second.poll() is None and second.kill())
            wait_until(lambda: second.poll() is not None or blocked_in_same_call(second.pid),
                       timeout=8, message="the second launch waiting for the answer")
            self.assertIsNone(second.poll(), "the second launch ended before the answer")
            waiting_maps = mapped_files(second.pid)
        finally:
            first.proc.send_signal(signal.SIGCONT)
        _, stderr = second.communicate(timeout=30)

        self.assertEqual(second.returncode, 0, stderr)
        self.assertIsNone(first.proc.poll(), "the first instance ended: " + first.stderr)
        self.assertTrue(any("libgtk-3.so" in p for p in waiting_maps), waiting_maps)
        self.assertEqual(engine_libraries(waiting_maps, engine_only), [])
        opened = loaded_files(log)
        self.assertTrue(any("libgtk-3.so" in p for p in opened), opened)
        self.assertEqual(engine_libraries(opened, engine_only), [])


class ModuleLookup(ShellTest):
    def test_only_the_module_beside_the_executable_is_opened(self):
        real_module = os.path.join(os.path.dirname(BINARY), MODULE)
        cases = [
            # (name, what lies beside the copied executable, loader's words)
            ("missing", None, "cannot open shared object file"),
            ("not a library", b"#!/bin/sh\n" + b"echo this is no library\n" * 8, "invalid ELF header"),
            ("empty", b"", "file too short"),
        ]
        for name, beside, words in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                program_dir = os.path.join(folder, "program")
                decoy_dir = os.path.join(folder, "decoy")
                os.makedirs(program_dir)
                os.makedirs(decoy_dir)
                program = shutil.copy2(BINARY, os.path.join(program_dir, "qorvantessary"))
                if beside is not None:
                    with open(os.path.join(program_dir, MODULE), "wb") as f:
                        f.write(beside)
                # A working module where a search would look: the working
                # folder and LD_LIBRARY_PATH.
                shutil.copy2(real_module, os.path.join(decoy_dir, MODULE))
                log = os.path.join(folder, "ld")
                env = self.profile.env(self.display, "http://127.0.0.1:%d/" % free_port(),
                                       LD_LIBRARY_PATH=decoy_dir, LD_DEBUG="libs",
                                       LD_DEBUG_OUTPUT=log)
                done = subprocess.run([program], env=env, cwd=decoy_dir, capture_output=True,
                                      text=True, timeout=60)
                self.assertEqual(done.returncode, -signal.SIGABRT, done.stderr)
                expected = f"error while running vandrel: {program_dir}/{MODULE}: "
                self.assertIn(expected, done.stderr)
                self.assertIn(words, done.stderr)
                # The loader never even looked for the module by its name.
                searched = loader_log(log)
                self.assertIn("find library=libgtk-3.so.0", searched)
                self.assertNotIn("library=" + MODULE, searched)
                self.assertNotIn(os.path.join(decoy_dir, MODULE), searched)


if __name__ == "__main__":
    unittest.main()
