"""Closing the main window hides it; a second launch, a left click on the tray
icon or the menu's show/hide item brings it back, and it stays on the screen.

Every round starts a fresh instance, hides its window and brings it back, then
samples the window's map state for three seconds: a window that comes back for
an instant and goes again fails. Some rounds hold the window manager or the
shell itself stopped meanwhile, as a busy machine does: the close request and
the request to come back then meet in one burst."""
import os
import socket
import struct
import subprocess
import time
import unittest

import harness

SOCKET = harness.APP_ID + "-siw.sock"
HOLD_SECONDS = 3.0


class BackAfterClose(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = harness.Display().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.display.__exit__(None, None, None)

    def setUp(self):
        self.profile = harness.Profile()
        # A closed loopback port: the probe fails at once and the error page shows.
        self.url = "http://127.0.0.1:%d/vandrel/" % harness.free_port()
        self.shell = None

    def tearDown(self):
        if self.shell:
            self.shell.kill()
        self.profile.cleanup()

    # --- ways back ---------------------------------------------------------

    def second_launch(self):
        """Starts a second launch; gives a function that waits for its exit code."""
        launch = subprocess.Popen([harness.BINARY], env=self.profile.env(self.display, self.url),
                                  cwd=self.profile.home, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        return lambda: launch.wait(timeout=30)

    def tray_click(self):
        self.display.click(*self.tray)
        return lambda: 0

    def menu_item(self):
        self.shell.tray_menu(1)
        return lambda: 0

    # --- one round ----------------------------------------------------------

    def start(self):
        if self.shell:
            self.shell.kill()
        self.shell = harness.Shell(self.display, self.profile, self.url)
        window = self.shell.main_window(timeout=60)
        harness.wait_until(lambda: os.path.exists(os.path.join(self.profile.runtime, SOCKET)),
                           message="the hand-off socket")
        self.tray = self.shell.tray_icon()
        return window

    def close_with_alt_f4(self, window):
        self.display.run("xdotool", "windowactivate", "--sync", window, check=False)
        self.display.run("xdotool", "key", "--clearmodifiers", "alt+F4")

    def caught_up(self):
        """Waits until the shell has handled the window events queued so far:
        it answers its hand-off socket after them. A message of a kind it does
        not know changes nothing."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
            client.settimeout(30)
            client.connect(os.path.join(self.profile.runtime, SOCKET))
            client.sendall(struct.pack("<II", 7, 0))
            self.assertEqual(client.recv(4), struct.pack("<I", 1))

    def hidden(self, window):
        return not self.display.is_viewable(window)

    def one_round(self, bring_back, held=None):
        window = self.start()
        if held is None:
            self.close_with_alt_f4(window)
            harness.wait_until(lambda: self.hidden(window), message="the window hidden")
            finished = bring_back()
        elif held.startswith("window manager"):
            # The close request as the manager would send it: the shell hides
            # its window and is asked back while the manager still holds it,
            # at once or only after a while (a slow start of the second launch).
            with harness.paused(self.display.window_manager):
                self.display.request_close(window)
                harness.wait_until(lambda: self.hidden(window), message="the window hidden")
                if held.endswith("long"):
                    time.sleep(3)
                finished = bring_back()
                finished()
        else:
            # Both requests wait for the shell in its queues, the close request
            # first, behind a few keys the user typed. The close request is sent
            # directly: icewm 3.3 crashes now and then when Alt+F4 pings a
            # stopped client that is killed later on.
            with harness.paused(self.shell.proc):
                self.display.key(*["shift"] * 5)
                self.display.request_close(window)
                finished = bring_back()
                time.sleep(1.5)  # a second launch has connected and sent its message
            self.caught_up()
        self.assertEqual(finished(), 0)
        harness.wait_until(lambda: self.display.is_viewable(window), timeout=15,
                           message="the window back on the screen")
        seen = harness.samples_of(lambda: self.display.is_viewable(window), HOLD_SECONDS)
        self.assertEqual(seen, "+" * len(seen), "the window did not stay (+ shown, - hidden)")
        self.assertIsNone(self.shell.proc.poll(), self.shell.stderr)

    def rounds(self, count, bring_back, held=None):
        for number in range(count):
            with self.subTest(round=number):
                self.one_round(bring_back, held)

    # --- tests ----------------------------------------------------------------

    def test_second_launch_after_alt_f4(self):
        self.rounds(10, self.second_launch)

    def test_tray_left_click_after_alt_f4(self):
        self.rounds(10, self.tray_click)

    def test_menu_show_hide_after_alt_f4(self):
        self.rounds(3, self.menu_item)

    def test_back_while_the_machine_is_busy(self):
        for held, bring_back in [("window manager", self.second_launch),
                                 ("window manager, long", self.second_launch),
                                 ("shell", self.second_launch),
                                 ("shell", self.tray_click)]:
            with self.subTest(held=held, way=bring_back.__name__):
                self.rounds(3, bring_back, held)


if __name__ == "__main__":
    unittest.main()
