"""The tray icon as a StatusNotifierItem on a private session bus, with the
test watcher standing in for the desktop's tray, and its move to and from the
XEmbed tray when the watcher goes and comes back."""
import os
import struct
import subprocess
import time
import unittest

from gi.repository import GLib

import harness
import session_bus

BUILD_DIR = os.environ.get("VANDREL_BUILD_DIR", "")
SHOTS = os.environ.get("VANDREL_SHOTS", "/tmp/vandrel-shots")


def icon_group_rgba(side):
    """The icon group's image of that side as RGBA bytes, decoded by ImageMagick
    from the .ico the build made."""
    with open(os.path.join(BUILD_DIR, "generated", "icon.ico"), "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    for i in range(count):
        width, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if (width or 256) == side:
            return subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"],
                                  input=data[offset:offset + size], capture_output=True,
                                  check=True).stdout
    raise AssertionError(f"no {side} px image in the icon group")


def argb_differences(argb, rgba):
    """Pixels whose ARGB bytes differ from the RGBA ones by more than rounding
    (colour is not compared where both are fully clear)."""
    bad = 0
    for i in range(0, len(rgba), 4):
        r, g, b, a = rgba[i:i + 4]
        pa, pr, pg, pb = argb[i:i + 4]
        if abs(pa - a) > 2 or (a > 0 and max(abs(pr - r), abs(pg - g), abs(pb - b)) > 2):
            bad += 1
    return bad


class StatusNotifierItem(harness.ShellTest):
    def setUp(self):
        os.makedirs(SHOTS, exist_ok=True)
        super().setUp()
        self.server = self.serve()
        self.bus = self.stopped_after(session_bus.SessionBus())
        self.host = session_bus.Host(self.bus)

    def start_shell(self):
        self.shell = self.launch(self.server.url, **self.bus.env())
        self.window = self.shell.main_window()

    def xembed_icon_shown(self):
        try:
            return bool(self.shell.tray_icon(timeout=0))
        except AssertionError:
            return False

    def hidden(self):
        return not self.shell.window_visible()

    def assert_holds(self, predicate, message, seconds=0.6):
        """The state is there now and still a moment later."""
        harness.wait_until(predicate, timeout=10, message=message)
        time.sleep(seconds)
        self.assertTrue(predicate(), f"{message}: did not hold")

    def test_item_properties_activate_and_the_menu_quit(self):
        self.bus.start_watcher()
        self.start_shell()
        service = self.host.wait_for_item()
        props = self.host.properties(service)
        self.assertEqual(props["Id"], harness.APP_ID)
        self.assertEqual(props["Title"], "QorvanTessary")
        self.assertEqual(props["ToolTip"][2], "QorvanTessary")
        self.assertEqual(props["Status"], "Active")
        self.assertIs(props["ItemIsMenu"], False)

        # The application icon at the icon group's sides, ARGB32 in network byte order.
        pixmaps = {(w, h): bytes(data) for w, h, data in props["IconPixmap"]}
        self.assertEqual(sorted(pixmaps), [(s, s) for s in (16, 24, 32, 48, 64, 256)])
        for (side, _), argb in pixmaps.items():
            self.assertEqual(len(argb), side * side * 4)
        self.assertEqual(argb_differences(pixmaps[(32, 32)], icon_group_rgba(32)), 0)

        # The tray holds the item: no second icon in the X tray.
        self.assertFalse(self.xembed_icon_shown())

        # Activate is the left button released: it toggles the window.
        self.host.activate(service, 10, 990)
        self.assert_holds(self.hidden, "the window hidden by Activate")
        self.host.activate(service, 10, 990)
        self.assert_holds(self.shell.window_visible, "the window back after Activate")

        # The exported menu: the two items in order, with their texts.
        entries = self.host.menu_layout(service, props["Menu"])
        self.assertEqual([e[1].get("label") for e in entries], ["显示 / 隐藏", "退出"])
        show_hide, quit_item = entries[0][0], entries[1][0]
        self.host.menu_click(service, props["Menu"], show_hide)
        self.assert_holds(self.hidden, "the window hidden through the exported menu")

        # "退出" ends the shell with 0 through the normal exit, also while hidden.
        self.host.menu_click(service, props["Menu"], quit_item)
        self.assertEqual(self.shell.wait_exit(15), 0, self.shell.stderr)
        with open(self.profile.state_file) as f:
            self.assertIn('"visible": false', f.read())

    def test_context_menu_opens_the_menu_at_the_point(self):
        self.bus.start_watcher()
        self.start_shell()
        service = self.host.wait_for_item()
        # Calls the item does not take are refused and change nothing.
        refused = [
            (session_bus.ITEM, "Activate", GLib.Variant("(s)", ("x",))),
            (session_bus.ITEM, "Activate", None),
            (session_bus.ITEM, "Quit", None),
            (session_bus.PROPERTIES, "Set",
             GLib.Variant("(ssv)", (session_bus.ITEM, "Status", GLib.Variant("s", "Passive")))),
            (session_bus.PROPERTIES, "Get", GLib.Variant("(ss)", (session_bus.ITEM, "Nope"))),
        ]
        for interface, method, args in refused:
            with self.subTest(method=method, args=args):
                with self.assertRaises(GLib.Error):
                    self.host.call(service, session_bus.ITEM_PATH, interface, method, args)
        # Ignored: the other button and the wheel.
        self.host.call(service, session_bus.ITEM_PATH, session_bus.ITEM, "SecondaryActivate",
                       GLib.Variant("(ii)", (1, 1)))
        self.host.call(service, session_bus.ITEM_PATH, session_bus.ITEM, "Scroll",
                       GLib.Variant("(is)", (-2147483648, "vertical")))
        time.sleep(0.3)
        self.assertTrue(self.shell.window_visible())
        self.assertEqual(self.host.properties(service)["Status"], "Active")

        width, height = self.display.size
        self.host.context_menu(service, width - 40, height - 40)
        time.sleep(0.8)
        self.display.screenshot(os.path.join(SHOTS, "sni-context-menu.png"))
        self.assertTrue(self.shell.window_visible(), "opening the menu changes no window")
        # The menu has the keyboard: the second item quits.
        self.display.key("Down", "Down", "Return")
        self.assertEqual(self.shell.wait_exit(15), 0, self.shell.stderr)

    def test_the_icon_moves_with_the_watcher(self):
        # A bus without a watcher: the XEmbed icon, as on a desktop without one.
        self.start_shell()
        self.shell.tray_icon()
        self.assertEqual(self.host.registered_items(), [])

        # A watcher appears: the item registers and the X tray icon goes.
        self.bus.start_watcher()
        self.host.wait_for_item(timeout=20)
        self.assert_holds(lambda: not self.xembed_icon_shown(), "the X tray icon gone")

        # It goes away: the XEmbed icon is back and works.
        self.bus.stop_watcher()
        self.assert_holds(self.xembed_icon_shown, "the X tray icon back")
        x, y = self.shell.tray_icon()
        self.display.click(x, y)
        self.assert_holds(self.hidden, "hidden by a click on the X tray icon")

        # It comes back: the item registers again, and Activate still toggles.
        self.bus.start_watcher()
        service = self.host.wait_for_item(timeout=20)
        self.assert_holds(lambda: not self.xembed_icon_shown(), "the X tray icon gone again")
        self.host.activate(service)
        self.assert_holds(self.shell.window_visible, "shown by Activate after the move")
        self.assertIsNone(self.shell.proc.poll())

    def test_a_bus_address_that_leads_nowhere_gives_the_x_tray_icon(self):
        for address in ("unix:path=/nonexistent/bus", "no address at all", ""):
            with self.subTest(address=address):
                self.shell = self.launch(self.server.url, DBUS_SESSION_BUS_ADDRESS=address)
                self.shell.main_window()
                self.shell.tray_icon(timeout=20)
                self.assertIsNone(self.shell.proc.poll(), self.shell.stderr)
                self.shell.kill()


if __name__ == "__main__":
    unittest.main()
