"""One instance per user: a second launch hands its working directory and
arguments to the running shell, which shows its main window, and ends with 0.

The real binary under Xvfb with icewm. Where the running side must be watched
byte for byte, this test plays it itself: it takes the lock file and serves the
hand-off socket, so the real second launch talks to it. Frames on the socket:
u32 kind, u32 length, payload; answer u32 (all little-endian).

Hostile neighbours: another user's process that holds the lock and the socket
in a shared runtime folder must not receive a launch, and a crowd of idle
connections must not stop the running shell from answering its tray icon."""
import fcntl
import os
import resource
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import APP_ID, BINARY, Display, Profile, Shell, free_port  # noqa: E402
from harness import poll_until as wait_until, samples_of  # noqa: E402

LOCK = APP_ID + "-sim"
SOCKET = APP_ID + "-siw.sock"


class SingleInstance(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.display.__exit__(None, None, None)

    def setUp(self):
        self.profile = Profile()
        self.runtime = self.profile.runtime
        # A closed loopback port: the probe fails at once and the error page shows.
        self.url = "http://127.0.0.1:%d/vandrel/" % free_port()
        self.env = self.profile.env(self.display, self.url)
        self.running = []

    def tearDown(self):
        for shell in self.running:
            shell.kill()
        self.profile.cleanup()

    # --- the real program -------------------------------------------------

    def start_first(self):
        shell = Shell(self.display, self.profile, self.url)
        self.running.append(shell)
        window = shell.main_window(timeout=30)
        self.assertIsNone(shell.proc.poll(), "the first instance ended: " + shell.stderr)
        self.assertTrue(wait_until(lambda: os.path.exists(self.socket_path), 10))
        return shell, window

    def launch_again(self, args=(), cwd=None, timeout=30):
        start = time.monotonic()
        done = subprocess.run([BINARY, *args], env=self.env, cwd=cwd or self.profile.home,
                              capture_output=True, timeout=timeout)
        return done, time.monotonic() - start

    def is_shown(self, window):
        return self.display.is_viewable(window)

    def assert_comes_back(self, window, message="the window stayed hidden"):
        """Shown within a generous wait, and still shown a moment later."""
        self.assertTrue(wait_until(lambda: self.is_shown(window), 10), message)
        seen = samples_of(lambda: self.is_shown(window), 1.0)
        self.assertNotIn("-", seen, "the window did not stay (+ shown, - hidden)")

    def hide_by_closing(self, window):
        self.display.run("xdotool", "windowactivate", "--sync", window, check=False)
        self.display.run("xdotool", "key", "--clearmodifiers", "alt+F4", check=False)
        self.assertTrue(wait_until(lambda: not self.is_shown(window), 10),
                        "closing did not hide the window")

    @property
    def socket_path(self):
        return os.path.join(self.runtime, SOCKET)

    def file_state(self, path):
        try:
            with open(path, "rb") as f:
                return os.stat(path).st_mtime_ns, f.read()
        except FileNotFoundError:
            return None

    # --- this test as a party on the socket ----------------------------------

    def hold_lock(self):
        fd = os.open(os.path.join(self.runtime, LOCK), os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        self.addCleanup(os.close, fd)

    def serve_once(self, answer=True):
        """Listens like a running instance; gives a thread and the received frame."""
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(self.socket_path)
        server.listen(1)
        server.settimeout(30)
        received = {}

        def run():
            try:
                conn, _ = server.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(30)
                data = b""
                while len(data) < 8 or len(data) < 8 + struct.unpack("<I", data[4:8])[0]:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    data += chunk
                received["kind"], length = struct.unpack("<II", data[:8])
                received["payload"] = data[8:8 + length]
                if answer:
                    conn.sendall(struct.pack("<I", 1))
                else:
                    time.sleep(12)
            server.close()

        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        return thread, received

    def send_frame(self, kind, payload, as_user=None):
        """Sends one frame to the running instance; gives the answer or None."""
        if as_user is None:
            return self._send(kind, payload)
        read_end, write_end = os.pipe()
        child = os.fork()
        if child == 0:
            try:
                os.setgid(as_user)
                os.setuid(as_user)
                answer = self._send(kind, payload)
                os.write(write_end, b"none" if answer is None else struct.pack("<I", answer))
            finally:
                os._exit(0)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            result = pipe.read()
        os.waitpid(child, 0)
        return None if result in (b"", b"none") else struct.unpack("<I", result)[0]

    def _send(self, kind, payload):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
            client.settimeout(15)
            client.connect(self.socket_path)
            client.sendall(struct.pack("<II", kind, len(payload)) + payload)
            answer = b""
            while len(answer) < 4:
                chunk = client.recv(4 - len(answer))
                if not chunk:
                    return None
                answer += chunk
            return struct.unpack("<I", answer)[0]

    # --- tests ----------------------------------------------------------------

    def test_second_launch_brings_back_a_hidden_window_and_ends_with_zero(self):
        first, window = self.start_first()
        self.hide_by_closing(window)
        geometry_before = self.file_state(self.profile.state_file)

        done, took = self.launch_again(["some-file.txt", "--flag"])
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertLess(took, 10)
        self.assert_comes_back(window)
        self.assertIsNone(first.proc.poll())
        # The second launch ended before the geometry facility: nothing written.
        self.assertEqual(self.file_state(self.profile.state_file), geometry_before)

    def test_second_launch_restores_a_minimized_window(self):
        first, window = self.start_first()
        subprocess.run(["xdotool", "windowminimize", "--sync", window], env=self.env,
                       capture_output=True, timeout=10)
        self.assertTrue(wait_until(lambda: not self.is_shown(window), 10))
        done, _ = self.launch_again()
        self.assertEqual(done.returncode, 0)
        self.assert_comes_back(window, "still minimized")
        self.assertIsNone(first.proc.poll())

    def test_second_launch_sends_its_directory_and_arguments(self):
        self.hold_lock()
        cwd = os.path.join(self.profile.root, "Arbeit ü 文件")
        os.mkdir(cwd)
        args = [b"plain", b"", "ünï 文件".encode(), b"bad \xff byte", b"a|b"]
        thread, received = self.serve_once()
        done, took = self.launch_again(args, cwd=cwd)
        thread.join(timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertEqual(received.get("kind"), 1543)
        expected = [cwd.encode(), BINARY.encode(), b"plain", b"", "ünï 文件".encode(),
                    "bad \ufffd byte".encode(), b"a|b"]
        self.assertEqual(received["payload"], b"\0".join(expected))
        self.assertLess(took, 10)

    def test_lock_without_socket_gives_up_after_about_one_second(self):
        self.hold_lock()
        done, took = self.launch_again()
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertGreaterEqual(took, 0.9)
        self.assertLess(took, 10)

    def test_receiver_that_never_answers_is_given_up_after_ten_seconds(self):
        self.hold_lock()
        thread, received = self.serve_once(answer=False)
        done, took = self.launch_again()
        self.assertEqual(done.returncode, 0)
        self.assertEqual(received.get("kind"), 1543)
        self.assertGreaterEqual(took, 9.5)
        self.assertLess(took, 30)

    def test_next_launch_after_a_kill_becomes_the_first_instance(self):
        first, _ = self.start_first()
        first.proc.send_signal(signal.SIGKILL)
        first.proc.wait(timeout=10)
        self.assertTrue(os.path.exists(self.socket_path), "expected a leftover socket file")

        second, window = self.start_first()
        self.hide_by_closing(window)
        done, _ = self.launch_again()
        self.assertEqual(done.returncode, 0)
        self.assert_comes_back(window)
        self.assertIsNone(second.proc.poll())

    def test_running_instance_answers_every_kind_but_acts_only_on_its_own(self):
        first, window = self.start_first()
        self.hide_by_closing(window)
        self.assertEqual(self.send_frame(7, b"/w\0/p"), 1)
        time.sleep(0.5)
        self.assertFalse(self.is_shown(window), "an unknown kind showed the window")

        self.assertEqual(self.send_frame(1542, b"/w|/p|x\0ignored"), 1)
        self.assert_comes_back(window)
        self.assertIsNone(first.proc.poll())

    @unittest.skipUnless(os.geteuid() == 0, "needs root to send as another user")
    def test_sender_of_another_user_is_refused(self):
        first, window = self.start_first()
        self.hide_by_closing(window)
        # Open the way for the other user, so that the instance itself decides.
        os.chmod(self.profile.root, 0o755)
        os.chmod(self.runtime, 0o755)
        os.chmod(self.socket_path, 0o777)
        self.assertIsNone(self.send_frame(1543, b"/w\0/p", as_user=65534))
        time.sleep(0.5)
        self.assertFalse(self.is_shown(window), "another user's message took effect")
        # The instance still serves its own user.
        self.assertEqual(self.send_frame(1543, b"/w\0/p"), 1)
        self.assert_comes_back(window)
        self.assertIsNone(first.proc.poll())

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run a process as another user")
    def test_a_lock_held_by_another_user_in_a_shared_folder_does_not_swallow_the_launch(self):
        os.chmod(self.profile.root, 0o755)
        shared = os.path.join(self.profile.root, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)  # like /tmp
        private_tmp = os.path.join(self.profile.root, "tmp")
        os.mkdir(private_tmp, 0o700)
        received = self.occupy_as(65534, shared)

        env = {"XDG_RUNTIME_DIR": shared, "TMPDIR": private_tmp}
        first = Shell(self.display, self.profile, self.url, **env)
        self.running.append(first)
        window = first.main_window(timeout=30)
        self.assertIsNone(first.proc.poll(), "the launch ended: " + first.stderr)
        self.assertIn(f"XDG_RUNTIME_DIR {shared} is not a folder of this user closed to others",
                      first.stderr)
        time.sleep(1)
        self.assertIsNone(first.proc.poll())
        self.assertTrue(self.is_shown(window))

        # Later launches find this shell in the private folder instead.
        self.hide_by_closing(window)
        done = subprocess.run([BINARY], env=dict(self.env, **env), cwd=self.profile.home,
                              capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertTrue(wait_until(lambda: self.is_shown(window), 10), "not handed over")
        self.assertEqual(received(), b"", "the other user's process was sent something")

    def occupy_as(self, uid, folder):
        """Runs a process as `uid` that holds the lock and serves the socket in
        `folder`; gives a function that ends it and returns all it received."""
        read_end, write_end = os.pipe()
        ready_read, ready_write = os.pipe()
        child = os.fork()
        if child == 0:
            try:
                os.close(read_end)
                os.setgid(uid)
                os.setuid(uid)
                lock = os.open(os.path.join(folder, LOCK), os.O_RDWR | os.O_CREAT, 0o600)
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                server.bind(os.path.join(folder, SOCKET))
                os.chmod(os.path.join(folder, SOCKET), 0o777)
                server.listen(8)
                os.write(ready_write, b"y")
                while True:
                    conn, _ = server.accept()
                    conn.settimeout(2)
                    try:
                        while chunk := conn.recv(65536):
                            os.write(write_end, chunk)
                    except OSError:
                        pass
                    conn.close()
            finally:
                os._exit(0)
        os.close(write_end)
        os.close(ready_write)
        self.assertEqual(os.read(ready_read, 1), b"y", "the other user's process did not start")
        os.close(ready_read)

        def finish():
            os.kill(child, signal.SIGKILL)
            os.waitpid(child, 0)
            with os.fdopen(read_end, "rb") as pipe:
                return pipe.read()
        self.addCleanup(lambda: os.kill(child, signal.SIGKILL) if _alive(child) else None)
        return finish

    def test_idle_connections_do_not_stop_the_tray_from_toggling_the_window(self):
        first, window = self.start_first()
        # Fewer descriptors than idle peers, so that a server that kept them all
        # would run out (a desktop session's usual limit is 1024).
        resource.prlimit(first.proc.pid, resource.RLIMIT_NOFILE, (128, 128))
        cpu_before = _cpu_seconds(first.proc.pid)
        started = time.monotonic()
        idle = []
        for _ in range(200):
            peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            peer.settimeout(5)
            for _ in range(100):  # a full backlog refuses for a moment
                try:
                    peer.connect(self.socket_path)
                    break
                except BlockingIOError:
                    time.sleep(0.02)
            idle.append(peer)
        self.addCleanup(lambda: [peer.close() for peer in idle])
        time.sleep(2)
        # Not spinning on a listener that stays readable: well under one core.
        busy = _cpu_seconds(first.proc.pid) - cpu_before
        self.assertLess(busy, (time.monotonic() - started) / 2, f"{busy:.1f} s of CPU")

        x, y = first.tray_icon()
        self.display.click(x, y)
        self.assertTrue(wait_until(lambda: not self.is_shown(window), 10), "not hidden")
        time.sleep(0.5)
        self.assertFalse(self.is_shown(window), "shown again by itself")
        self.display.click(x, y)
        self.assertTrue(wait_until(lambda: self.is_shown(window), 10), "not shown again")
        time.sleep(0.5)
        self.assertTrue(self.is_shown(window))
        self.assertIsNone(first.proc.poll())


def _cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def _alive(pid):
    try:
        return os.waitpid(pid, os.WNOHANG) == (0, 0)
    except ChildProcessError:
        return False


if __name__ == "__main__":
    unittest.main()
