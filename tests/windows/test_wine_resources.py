"""Under Wine: the executable's identity. Its version resource reads 0.1.2.0
and "QorvanTessary" (GetFileVersionInfoW, through peer_tool); its only icon
group is 32512 with the six PNG images from 16 to 256 pixels; its manifest
asks for the common controls 6.0.0.0 and nothing else; and the default
window icon that start-up loads from the group (at Wine's large-icon size of
32) has the pixels of the 32-pixel image."""
import os
import struct
import subprocess
import unittest

import wine_harness
from wine_harness import EXE

HOST_ICONS = os.path.join(wine_harness.BUILD, "host", "generated")


class WineResources(wine_harness.WineTest):
    def wrestool(self, *args):
        return subprocess.run(["wrestool", *args, EXE], capture_output=True, check=True).stdout

    def test_version_resource(self):
        code, out = self.peer("version", wine_harness.dos_path(EXE))
        self.assertEqual(code, 0, out)
        fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        self.assertEqual(fields["FileVersion"], "0.1.2")
        self.assertEqual(fields["ProductVersion"], "0.1.2")
        self.assertEqual(fields["Translation"], "0000 04B0")
        self.assertEqual(fields["FileDescription"], "QorvanTessary")
        self.assertEqual(fields["ProductName"], "QorvanTessary")
        self.assertEqual(fields["CompanyName"], "Qorvan")
        self.assertIn("Qorvan", fields["LegalCopyright"])
        # The fixed part comes first in the output, before the texts' names.
        first = out.splitlines()[:2]
        self.assertEqual(first, ["FileVersion=0.1.2.0", "ProductVersion=0.1.2.0"])

    def test_icon_group_and_manifest(self):
        listing = self.wrestool("-l").decode()
        groups = [line for line in listing.splitlines() if "type=group_icon" in line]
        self.assertEqual(len(groups), 1, listing)
        self.assertIn("--name=32512 --language=1033", groups[0])
        ico = self.wrestool("-x", "--type=14", "--name=32512")
        reserved, kind, count = struct.unpack("<HHH", ico[:6])
        self.assertEqual((reserved, kind, count), (0, 1, 6))
        sizes = []
        for i in range(count):
            width, height, _, _, planes, bits, size, offset = struct.unpack(
                "<BBBBHHII", ico[6 + 16 * i:22 + 16 * i])
            sizes.append((width, height))
            self.assertEqual(bits, 32)
            self.assertEqual(ico[offset:offset + 8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(sizes, [(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (0, 0)])

        manifest = self.wrestool("-x", "--raw", "--type=24").decode()
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', manifest)
        self.assertIn('processorArchitecture="*"', manifest)
        self.assertNotIn("requestedExecutionLevel", manifest)
        self.assertNotIn("dpiAware", manifest)

    def test_the_loaded_default_icon_has_the_pixels_of_its_image(self):
        path = os.path.join(self.scratch, "icon.bin")
        code, out = self.peer("icon", wine_harness.dos_path(path))
        self.assertEqual(code, 0, out)
        with open(path, "rb") as f:
            data = f.read()
        width, height = struct.unpack("<II", data[:8])
        self.assertEqual((width, height), (32, 32))
        pixels = data[8:]
        self.assertEqual(len(pixels), 32 * 32 * 4)
        expected = subprocess.run(
            ["convert", os.path.join(HOST_ICONS, "icon-32.png"), "-depth", "8", "rgba:-"],
            capture_output=True, check=True).stdout
        self.assertEqual(len(expected), len(pixels))
        # Colour of the visible pixels within rounding; alpha exact.
        worst = 0
        for i in range(0, len(pixels), 4):
            self.assertEqual(pixels[i + 3], expected[i + 3], f"alpha of pixel {i // 4}")
            if expected[i + 3] > 16:
                worst = max(worst, *(abs(pixels[i + k] - expected[i + k]) for k in range(3)))
        self.assertLessEqual(worst, 2)
        self.assertTrue(any(pixels[i + 3] == 0 for i in range(0, len(pixels), 4)))
        self.assertTrue(any(pixels[i + 3] == 255 for i in range(0, len(pixels), 4)))


if __name__ == "__main__":
    unittest.main()
