"""The window-geometry file across real runs under Xvfb with icewm: the first
run opens centred and leaves the file at exit; moves and resizes reach the file
and the next run opens there; a run without user action writes back what it
read; maximizing and minimizing keep the normal window's size and place, and a
maximized record comes back maximized; a rejected file is ignored and
rewritten; a record off every monitor keeps the centred place but takes the
size; a killed run leaves the previous file as it was; a size larger than the
screen opens inside it with its title bar on the screen and is not saved back;
a FIFO at the file's path neither blocks the start nor survives the exit.

The window manager answers the shell's requests later than they return and
in its own order, so each state is checked again a moment after it appeared.

Every run quits the normal way: the workspace page (served here) polls the
server and goes to "vandrel://quit" once the test asks it to."""
import json
import os
import stat
import threading
import time
import unittest

import harness

KEYS = ["width", "height", "x", "y", "prev_x", "prev_y",
        "maximized", "visible", "decorated", "fullscreen"]

QUIT_PAGE = ("<!doctype html><meta charset=utf-8><title>Workspace</title>"
             "<body style='margin:0;background:#0a8a3a'><script>"
             "setInterval(function(){fetch('/should-quit').then(function(r){return r.text()})"
             ".then(function(t){if(t==='yes')location.href='vandrel://quit'})},150)"
             "</script>").encode()


class QuitServer:
    """Serves the workspace page; tells it to quit once `quit` is set."""

    def __init__(self):
        self.quit = threading.Event()
        self.server = harness.HttpServer(self.respond)

    def respond(self, path):
        if path.startswith("/should-quit"):
            return 200, {"Content-Type": "text/plain"}, b"yes" if self.quit.is_set() else b"no"
        return 200, {"Content-Type": "text/html"}, QUIT_PAGE


class WindowGeometry(harness.ShellTest):
    # --- helpers --------------------------------------------------------------

    def start(self):
        server = QuitServer()
        self.stopped_after(server.server)
        shell = self.launch(server.server.url)
        window = shell.main_window()
        # The page that can quit is up once it has asked the server.
        harness.wait_until(lambda: any(r["path"] == "/should-quit" for r in server.server.requests),
                           timeout=25, message="the workspace page")
        return shell, server, window

    def quit(self, shell, server):
        server.quit.set()
        self.assertEqual(shell.wait_exit(20), 0, shell.stderr)

    def geometry(self, shell, window):
        """The client area (x, y, width, height) once it has stopped changing."""
        last = None
        for _ in range(40):
            now = shell.window_geometry(window)
            if now == last:
                return now
            last = now
            time.sleep(0.25)
        return last

    def read_file(self):
        with open(self.profile.state_file, encoding="utf-8") as f:
            return f.read()

    def write_file(self, text):
        os.makedirs(os.path.dirname(self.profile.state_file), exist_ok=True)
        with open(self.profile.state_file, "w", encoding="utf-8") as f:
            f.write(text)

    def record(self, label="main"):
        text = self.read_file()
        self.assertFalse(text.endswith("\n"))
        data = json.loads(text, object_pairs_hook=lambda pairs: pairs)
        records = dict(data)
        self.assertIn(label, records)
        pairs = records[label]
        self.assertEqual([key for key, _ in pairs], KEYS)
        return dict(pairs)

    def stays(self, predicate, message):
        """Waits until predicate holds and checks that it still does a moment later."""
        harness.wait_until(predicate, timeout=15, message=message)
        time.sleep(1.0)
        self.assertTrue(predicate(), f"{message} did not last")

    def assert_frame_at(self, client, x, y):
        """(x, y) is the outer frame's corner of the client area `client`: at or
        just above and left of it."""
        self.assertTrue(0 <= client[0] - x <= 20, (client, x, y))
        self.assertTrue(0 <= client[1] - y <= 60, (client, x, y))

    @staticmethod
    def file_text(values):
        """The file that the shell writes for one "main" record."""
        fields = ",\n".join(f'    "{key}": {json.dumps(value)}' for key, value in zip(KEYS, values))
        return '{\n  "main": {\n' + fields + "\n  }\n}"

    def assert_centred(self, geometry):
        x, y, w, h = geometry
        width, height = self.display.size
        # The frame's sides are alike; above and below differ by the title bar
        # and the task bar.
        self.assertLessEqual(abs((x + w / 2) - width / 2), 4, geometry)
        self.assertLessEqual(abs((y + h / 2) - height / 2), 40, geometry)

    # --- tests ----------------------------------------------------------------

    def test_first_run_opens_centred_and_leaves_the_file(self):
        self.assertFalse(os.path.exists(os.path.dirname(self.profile.state_file)))
        shell, server, window = self.start()
        first = self.geometry(shell, window)
        self.assertEqual(first[2:], (1200, 800))
        self.assert_centred(first)
        self.assertFalse(os.path.exists(self.profile.state_file), "written only at exit")
        self.quit(shell, server)

        text = self.read_file()
        self.assertTrue(text.startswith('{\n  "main": {\n    "width": 1200,\n    "height": 800,\n'),
                        text)
        saved = self.record()
        self.assertEqual((saved["width"], saved["height"]), (1200, 800))
        self.assert_frame_at(first, saved["x"], saved["y"])
        # Placing the new window is no move of the user's.
        self.assertEqual((saved["prev_x"], saved["prev_y"]), (0, 0))
        self.assertEqual((saved["maximized"], saved["visible"], saved["decorated"],
                          saved["fullscreen"]), (False, True, True, False))
        leftovers = [n for n in os.listdir(os.path.dirname(self.profile.state_file))
                     if n != ".window-state.json"]
        self.assertEqual(leftovers, [], "no temporary file stays behind")

    def test_moves_and_resizes_reach_the_file_and_the_next_run_opens_there(self):
        shell, server, window = self.start()
        before = self.geometry(shell, window)
        self.display.run("xdotool", "windowsize", window, "1000", "700")
        self.display.run("xdotool", "windowmove", window, "120", "90")
        moved = self.geometry(shell, window)
        self.assertEqual(moved[2:], (1000, 700))
        self.assertNotEqual(moved[:2], before[:2])
        self.quit(shell, server)

        saved = self.record()
        self.assertEqual((saved["width"], saved["height"]), (1000, 700))
        self.assertTrue(0 <= moved[0] - saved["x"] <= 20, (moved, saved))
        self.assertTrue(0 <= moved[1] - saved["y"] <= 60, (moved, saved))
        self.assertNotEqual((saved["prev_x"], saved["prev_y"]), (saved["x"], saved["y"]))

        shell, server, window = self.start()
        again = self.geometry(shell, window)
        self.display.screenshot(os.path.join(self.profile.root, "restored.png"))
        self.assertEqual(again[2:], (1000, 700))
        self.assertLessEqual(abs(again[0] - moved[0]), 2, (again, moved))
        self.assertLessEqual(abs(again[1] - moved[1]), 2, (again, moved))
        self.quit(shell, server)
        resaved = self.record()
        self.assertEqual((resaved["x"], resaved["y"], resaved["width"], resaved["height"]),
                         (saved["x"], saved["y"], saved["width"], saved["height"]))

    def test_a_run_without_user_action_writes_back_the_record_it_read(self):
        cases = {"normal": [1000, 700, 100, 80, 11, 22, False, True, True, False],
                 "maximized": [1000, 700, -5, -5, 100, 80, True, True, True, False]}
        for name, values in cases.items():
            with self.subTest(name):
                text = self.file_text(values)
                self.write_file(text)
                shell, server, window = self.start()
                if values[6]:
                    self.stays(lambda: "MAXIMIZED_VERT" in shell.wm_state(window),
                               "the maximized window")
                else:
                    placed = self.geometry(shell, window)
                    self.assertEqual(placed[2:], (1000, 700))
                    self.assert_frame_at(placed, 100, 80)
                self.geometry(shell, window)
                self.quit(shell, server)
                self.assertEqual(self.read_file(), text)

    def test_a_maximized_window_keeps_its_normal_geometry_across_runs(self):
        shell, server, window = self.start()
        self.geometry(shell, window)
        self.display.run("xdotool", "windowsize", window, "1000", "700")
        self.display.run("xdotool", "windowmove", window, "120", "90")
        normal = self.geometry(shell, window)
        self.assertEqual(normal[2:], (1000, 700))
        shell.maximize(window)
        self.stays(lambda: "MAXIMIZED_VERT" in shell.wm_state(window), "the maximized window")
        maximized = self.geometry(shell, window)
        self.assertGreater(maximized[2], 1000)
        self.quit(shell, server)

        saved = self.record()
        self.assertEqual((saved["width"], saved["height"], saved["maximized"]), (1000, 700, True))
        # Maximizing moved the window: the normal place waits in prev_x/prev_y.
        self.assert_frame_at(normal, saved["prev_x"], saved["prev_y"])
        self.assertNotEqual((saved["x"], saved["y"]), (saved["prev_x"], saved["prev_y"]))

        # The next run starts maximized and un-maximizes to the normal window.
        shell, server, window = self.start()
        self.stays(lambda: "MAXIMIZED_VERT" in shell.wm_state(window), "a maximized start")
        self.assertEqual(self.geometry(shell, window), maximized)
        self.display.screenshot(os.path.join(self.profile.root, "maximized-start.png"))
        shell.maximize(window, on=False)
        self.stays(lambda: "MAXIMIZED_VERT" not in shell.wm_state(window), "the normal window")
        restored = self.geometry(shell, window)
        self.assertEqual(restored, normal)
        self.quit(shell, server)
        resaved = self.record()
        self.assertEqual((resaved["width"], resaved["height"], resaved["maximized"]),
                         (1000, 700, False))
        self.assertEqual((resaved["x"], resaved["y"]), (saved["prev_x"], saved["prev_y"]))

    def test_a_minimized_quit_keeps_the_normal_size_and_place(self):
        text = self.file_text([1000, 700, 150, 120, 11, 22, False, True, True, False])
        self.write_file(text)
        shell, server, window = self.start()
        self.assertEqual(self.geometry(shell, window)[2:], (1000, 700))
        shell.minimize(window)
        self.stays(lambda: "HIDDEN" in shell.wm_state(window), "the minimized window")
        self.quit(shell, server)
        self.assertEqual(self.read_file(), text)

    def test_a_rejected_file_is_ignored_and_rewritten_at_exit(self):
        rejected = "\ufeff" + json.dumps({"main": dict(zip(KEYS, [1000, 700, 10, 10, 0, 0,
                                                                False, True, True, False]))})
        self.write_file(rejected)
        shell, server, window = self.start()
        first = self.geometry(shell, window)
        self.assertEqual(first[2:], (1200, 800), "the record behind the byte-order mark is unused")
        self.assert_centred(first)
        self.assertEqual(self.read_file(), rejected, "untouched during the run")
        self.quit(shell, server)
        self.assertFalse(self.read_file().startswith("\ufeff"))
        self.assertEqual(self.record()["width"], 1200)

    def test_a_record_off_every_monitor_keeps_the_centred_place_but_takes_the_size(self):
        self.write_file(json.dumps({"main": dict(zip(KEYS, [1000, 700, 5000, 4000, 0, 0,
                                                         False, True, True, False])),
                                    "other": [1, 2, 3, 4, 5, 6, True, False, False, True]}))
        shell, server, window = self.start()
        harness.wait_until(lambda: shell.window_geometry(window)[2:] == (1000, 700), timeout=10,
                           message="the saved size")
        placed = self.geometry(shell, window)
        # Centred for the default size, then given the saved one in place.
        self.assertLessEqual(abs((placed[0] + 600) - self.display.size[0] / 2), 4, placed)
        self.quit(shell, server)
        self.assertEqual(self.record("other"),
                         dict(zip(KEYS, [1, 2, 3, 4, 5, 6, True, False, False, True])))

    def test_a_killed_run_leaves_the_previous_file_intact(self):
        shell, server, window = self.start()
        self.quit(shell, server)
        previous = self.read_file()

        shell, server, window = self.start()
        self.display.run("xdotool", "windowsize", window, "1000", "700")
        self.display.run("xdotool", "windowmove", window, "50", "60")
        self.geometry(shell, window)
        shell.kill()
        self.assertEqual(self.read_file(), previous)

    def test_a_size_larger_than_the_screen_opens_inside_it_and_is_not_saved_back(self):
        width, height = self.display.size
        # 2^31 + 5 once wrapped to a negative size and so to the smallest one.
        for size in (100000, 2**31 + 5):
            with self.subTest(size=size):
                self.write_file(json.dumps({"main": dict(zip(KEYS, [size, size, 0, 0, 0, 0,
                                                                 False, True, True, False]))}))
                shell, server, window = self.start()
                placed = self.geometry(shell, window)
                self.display.screenshot(os.path.join(self.profile.root, f"huge-{size}.png"))
                x, y, w, h = placed
                # The client area on the screen, with room above it for the title bar.
                self.assertTrue(x >= 0 and x + w <= width and y + h <= height, placed)
                # icewm's title bar is 24 pixels high: all of it on the screen.
                self.assertGreaterEqual(y, 20, f"no title bar above the client area: {placed}")
                self.assertGreater(w, width // 2, placed)
                time.sleep(1)
                self.assertEqual(shell.window_geometry(window), placed, "it stays there")
                self.quit(shell, server)
                saved = self.record()
                self.assertLessEqual(saved["width"], width, saved)
                self.assertLessEqual(saved["height"], height, saved)
                self.assertGreaterEqual((saved["x"], saved["y"]), (0, 0), saved)

    def test_a_fifo_at_the_path_neither_blocks_the_start_nor_survives_the_exit(self):
        os.makedirs(os.path.dirname(self.profile.state_file), exist_ok=True)
        os.mkfifo(self.profile.state_file)
        shell, server, window = self.start()
        first = self.geometry(shell, window)
        self.assertEqual(first[2:], (1200, 800))
        self.assert_centred(first)
        self.quit(shell, server)
        self.assertTrue(stat.S_ISREG(os.lstat(self.profile.state_file).st_mode))
        self.assertEqual(self.record()["width"], 1200)


if __name__ == "__main__":
    unittest.main()
