"""Under Wine: the single instance. A second launch hands its working folder
and arguments to the running instance as WM_COPYDATA with dwData 1543, byte
for byte (a stand-in first instance, peer_tool, records what arrives), and
ends with 0; against the real first instance it brings the hidden main window
back; a lock whose window never comes is given up after the forty tries. The older form, dwData 1542 with "|" between the pieces, is read too;
other kinds change nothing."""
import os
import struct
import time
import unittest

import wine_harness
from wine_harness import APP_ID, EXE, wait_until


class WineSingleInstance(wine_harness.WineTest):
    def hidden_first_instance(self):
        shell = self.shell()
        self.main_window()
        x, y = self.tray_icon()
        self.display.click(x, y)
        self.stays(lambda: not self.window_shown(), "the main window hidden")
        return shell

    def test_second_launch_sends_its_folder_and_arguments_byte_for_byte(self):
        record = os.path.join(self.scratch, "received.bin")
        peer = self.start(wine_harness.PEER, "serve", APP_ID, wine_harness.dos_path(record))
        wait_until(lambda: "serving" in peer.stdout, timeout=60, message="the stand-in instance")

        cwd = os.path.join(self.scratch, "Arbeit ü 文件")
        os.mkdir(cwd)
        args = ["plain", "", "ünï 文件", "a|b", "with space", 'quote"d']
        began = time.monotonic()
        second = self.shell(*args, cwd=cwd)
        self.assertEqual(second.wait(60), 0, second.stderr)
        took = time.monotonic() - began
        self.assertEqual(peer.wait(30), 0, peer.stderr)

        with open(record, "rb") as f:
            data = f.read()
        self.assertEqual(struct.unpack("<I", data[:4])[0], 1543)
        pieces = data[4:].split(b"\0")
        self.assertEqual(pieces[0], wine_harness.dos_path(cwd).encode())
        self.assertTrue(pieces[1].lower().endswith(b"qorvantessary.exe"), pieces[1])
        self.assertEqual(pieces[2:], [a.encode() for a in args])
        # Found at once: no waiting for the window.
        self.assertLess(took, 30)

    def test_a_lock_without_its_window_is_given_up_after_about_one_second(self):
        holder = self.start(wine_harness.PEER, "lock", APP_ID)
        wait_until(lambda: "holding" in holder.stdout, timeout=60, message="the lock holder")
        began = time.monotonic()
        second = self.shell()
        self.assertEqual(second.wait(60), 0, second.stderr)
        took = time.monotonic() - began
        # Forty looks 25 ms apart, after Wine's own start of the program.
        self.assertGreaterEqual(took, 0.9)
        self.assertLess(took, 30)
        self.assertFalse(self.window_shown())

    def test_second_launch_brings_back_the_hidden_main_window_and_ends_with_zero(self):
        first = self.hidden_first_instance()
        second = self.shell("some-file.txt", "--flag")
        self.assertEqual(second.wait(60), 0, second.stderr)
        self.stays(self.window_shown, "the main window back")
        self.assertIsNone(first.proc.poll())
        # The second launch ends before the geometry facility: nothing written.
        self.assertFalse(os.path.exists(os.path.join(wine_harness.roaming_folder(), APP_ID)))

    def test_the_older_form_is_read_and_other_kinds_change_nothing(self):
        first = self.hidden_first_instance()
        code, out = self.peer("send", APP_ID, "9", b"Z:\\w\0prog".hex())
        self.assertEqual((code, out.strip()), (0, "answer 1"))
        time.sleep(1.0)
        self.assertFalse(self.window_shown(), "a message of another kind showed the window")

        code, out = self.peer("send", APP_ID, "1542", b"Z:\\w|one|two\0ignored".hex())
        self.assertEqual((code, out.strip()), (0, "answer 1"))
        self.stays(self.window_shown, "the main window back")
        self.assertIsNone(first.proc.poll())


if __name__ == "__main__":
    unittest.main()
