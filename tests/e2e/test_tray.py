"""The notification-area icon and menu, and close-to-hide, in a real tray."""
import os
import time
import unittest

import harness

SHOTS = os.environ.get("VANDREL_SHOTS", "/tmp/vandrel-shots")


class Tray(harness.ShellTest):
    def setUp(self):
        os.makedirs(SHOTS, exist_ok=True)
        super().setUp()
        self.server = self.serve()
        self.shell = self.launch(self.server.url)
        self.window = self.shell.main_window()

    def hidden(self):
        return not self.shell.window_visible()

    def assert_becomes(self, state, message):
        """The state within a generous wait, and still a moment later."""
        harness.wait_until(state, timeout=10, message=message)
        self.assertNotIn("-", harness.samples_of(state, 1.0), message + " did not last")

    def test_left_click_toggles_the_window(self):
        x, y = self.shell.tray_icon()
        self.display.screenshot(os.path.join(SHOTS, "tray.png"))
        self.display.click(x, y)
        self.assert_becomes(self.hidden, "the window hidden")
        self.display.click(x, y)
        self.assert_becomes(self.shell.window_visible, "the window back")

    def test_right_click_opens_the_menu_without_changing_the_window(self):
        x, y = self.shell.tray_icon()
        self.display.click(x, y, button=3)
        time.sleep(0.8)
        self.display.screenshot(os.path.join(SHOTS, "tray-menu.png"))
        self.assertTrue(self.shell.window_visible())
        self.display.key("Escape")
        # The menu's first item toggles like a left click.
        self.shell.tray_menu(1)
        self.assert_becomes(self.hidden, "hidden through the menu")
        self.shell.tray_menu(1)
        self.assert_becomes(self.shell.window_visible, "shown through the menu")

    def test_close_button_hides_and_quit_exits_0_while_hidden(self):
        self.display.run("xdotool", "windowactivate", "--sync", self.window)
        self.display.key("alt+F4")
        self.assert_becomes(self.hidden, "hidden after a close request")
        self.assertIsNone(self.shell.proc.poll(), "a close request must not end the shell")
        self.assertEqual(self.shell.quit(), 0, self.shell.stderr)
        with open(self.profile.state_file) as f:
            self.assertIn('"visible": false', f.read())


if __name__ == "__main__":
    unittest.main()
