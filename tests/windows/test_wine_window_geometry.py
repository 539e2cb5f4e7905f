"""Under Wine: the window-geometry file. The first run opens centred on the
work area and writes nothing until it quits; a move and a resize reach the
file in the roaming application-data folder of the Wine user, in the
writer's exact layout, and the next run opens there and writes back the same
record; a maximized window comes back maximized and keeps its normal size."""
import json
import os
import unittest

import wine_harness
from wine_harness import APP_ID

KEYS = ["width", "height", "x", "y", "prev_x", "prev_y",
        "maximized", "visible", "decorated", "fullscreen"]


def file_text(record):
    fields = ",\n".join(f'    "{key}": {json.dumps(record[key])}' for key in KEYS)
    return '{\n  "main": {\n' + fields + "\n  }\n}"


class WineWindowGeometry(wine_harness.WineTest):
    def state_file(self):
        return os.path.join(wine_harness.roaming_folder(), APP_ID, ".window-state.json")

    def record(self):
        with open(self.state_file(), encoding="utf-8") as f:
            text = f.read()
        pairs = json.loads(text, object_pairs_hook=lambda p: p)
        self.assertEqual([label for label, _ in pairs], ["main"])
        self.assertEqual([key for key, _ in pairs[0][1]], KEYS)
        record = dict(pairs[0][1])
        # The writer's layout, byte for byte.
        self.assertEqual(text, file_text(record))
        return record

    def test_moves_and_resizes_reach_the_roaming_file_and_the_next_run_opens_there(self):
        shell = self.shell()
        window = self.main_window()
        first = self.geometry(window)
        width, height = self.display.size
        self.assertLessEqual(abs(first[0] + first[2] / 2 - width / 2), 8, first)
        self.assertFalse(os.path.exists(self.state_file()), "written only at exit")

        self.display.run("xdotool", "windowsize", window, "1000", "700")
        self.display.run("xdotool", "windowmove", window, "120", "90")
        moved = self.geometry(window)
        self.assertEqual(moved[2:], (1000, 700))
        self.assertEqual(self.quit_through_tray(shell), 0, shell.stderr)

        saved = self.record()
        self.assertEqual((saved["width"], saved["height"]), (1000, 700))
        self.assertTrue(0 <= moved[0] - saved["x"] <= 20, (moved, saved))
        self.assertTrue(0 <= moved[1] - saved["y"] <= 60, (moved, saved))
        self.assertEqual((saved["maximized"], saved["visible"], saved["decorated"],
                          saved["fullscreen"]), (False, True, True, False))
        leftovers = [n for n in os.listdir(os.path.dirname(self.state_file()))
                     if n != ".window-state.json"]
        self.assertEqual(leftovers, [])

        shell = self.shell()
        window = self.main_window()
        again = self.geometry(window)
        self.display.screenshot(os.path.join(self.scratch, "restored.png"))
        self.assertEqual(again[2:], (1000, 700))
        self.assertLessEqual(abs(again[0] - moved[0]), 2, (again, moved))
        self.assertLessEqual(abs(again[1] - moved[1]), 2, (again, moved))
        self.assertEqual(self.quit_through_tray(shell), 0, shell.stderr)
        resaved = self.record()
        self.assertEqual([resaved[k] for k in ("x", "y", "width", "height")],
                         [saved[k] for k in ("x", "y", "width", "height")])

    def wm_state(self, window):
        out = self.display.run("xprop", "-id", window, "_NET_WM_STATE")
        return {atom.strip().removeprefix("_NET_WM_STATE_")
                for atom in out.partition("=")[2].split(",") if atom.strip()}

    def is_maximized(self, window):
        return {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= self.wm_state(window)

    def test_a_maximized_window_comes_back_maximized_with_its_normal_size_kept(self):
        shell = self.shell()
        window = self.main_window()
        normal = self.geometry(window)
        self.display.run("wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz")
        self.stays(lambda: self.is_maximized(window), "the window maximized")
        self.assertEqual(self.quit_through_tray(shell), 0, shell.stderr)
        saved = self.record()
        self.assertTrue(saved["maximized"])
        self.assertEqual((saved["width"], saved["height"]), normal[2:])

        shell = self.shell()
        window = self.main_window()
        self.stays(lambda: self.is_maximized(window), "the window opened maximized")
        self.display.screenshot(os.path.join(self.scratch, "maximized.png"))
        self.display.run("wmctrl", "-i", "-r", window, "-b",
                         "remove,maximized_vert,maximized_horz")
        self.stays(lambda: self.geometry(window)[2:] == normal[2:], "the normal size back")
        self.assertEqual(self.quit_through_tray(shell), 0, shell.stderr)
        self.assertFalse(self.record()["maximized"])


if __name__ == "__main__":
    unittest.main()
