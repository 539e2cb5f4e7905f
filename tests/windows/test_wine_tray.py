"""Under Wine: the notification-area icon docks in icewm's tray, shows the
program's icon, and a left click hides the main window and the next one
brings it back; its menu's second item quits with exit code 0. Closing the
window only hides it."""
import os
import unittest

import wine_harness


class WineTray(wine_harness.WineTest):
    def test_left_click_toggles_the_main_window_and_quit_ends_the_run(self):
        shell = self.shell()
        self.main_window()
        x, y = self.tray_icon()
        self.display.screenshot(os.path.join(self.scratch, "tray.png"))
        # The icon is drawn: its square is not the task bar's plain grey.
        grey = self.display.pixel(x - 30, y)
        self.assertLess(self.display.colour_fraction((x - 8, y - 8, 16, 16), grey, 12), 0.9)

        self.display.click(x, y)
        self.stays(lambda: not self.window_shown(), "the main window hidden")
        self.display.click(x, y)
        self.stays(self.window_shown, "the main window back")
        self.assertIsNone(shell.proc.poll())

        self.assertEqual(self.quit_through_tray(shell), 0, shell.stderr)

    def test_closing_the_window_hides_it_and_the_tray_brings_it_back(self):
        shell = self.shell()
        window = self.main_window()
        self.display.request_close(window)
        self.stays(lambda: not self.window_shown(), "the main window hidden")
        self.assertIsNone(shell.proc.poll(), "the close ended the run")
        x, y = self.tray_icon()
        self.display.click(x, y)
        self.stays(self.window_shown, "the main window back")


if __name__ == "__main__":
    unittest.main()
