"""A private session bus for end-to-end tests, the test StatusNotifierWatcher
on it, and a tray host's side of the protocol (item properties, Activate,
ContextMenu, the dbusmenu layout and its events) through GDBus.

The bus has a configuration of its own: no service folders, so nothing is
started on demand, and it listens in a folder of the test's.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from gi.repository import Gio, GLib

import harness

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """dbus-daemon on a private configuration; `address` is its bus address."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="vandrel-bus-")
        config = os.path.join(self.folder, "session.conf")
        with open(config, "w") as f:
            f.write(CONFIG.format(folder=self.folder))
        self.proc = subprocess.Popen(
            ["dbus-daemon", "--nofork", f"--config-file={config}", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon did not start")
        self._watcher = None

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def start_watcher(self):
        """Starts the test watcher and waits until it owns its name."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_watcher.py")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **self.env()}
        self._watcher = subprocess.Popen([sys.executable, script], env=env,
                                         stdout=subprocess.PIPE, text=True)
        if self._watcher.stdout.readline().strip() != "ready":
            self.stop_watcher()
            raise RuntimeError("the test watcher did not start")

    def stop_watcher(self):
        if self._watcher is not None:
            self._watcher.terminate()
            try:
                self._watcher.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._watcher.kill()
                self._watcher.wait()
            self._watcher.stdout.close()
            self._watcher = None

    def stop(self):
        self.stop_watcher()
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Host:
    """A tray host's calls on the bus."""

    def __init__(self, bus):
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                 Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self.bus = Gio.DBusConnection.new_for_address_sync(bus.address, flags, None, None)

    def call(self, name, path, interface, method, args=None, reply=None, timeout=5000):
        answer = self.bus.call_sync(name, path, interface, method, args,
                                    GLib.VariantType(reply) if reply else None,
                                    Gio.DBusCallFlags.NONE, timeout, None)
        return answer.unpack() if answer is not None else None

    def registered_items(self):
        """The watcher's list of items, or [] when there is no watcher."""
        try:
            return self.call(WATCHER, "/StatusNotifierWatcher", PROPERTIES, "Get",
                             GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")),
                             "(v)")[0]
        except GLib.Error:
            return []

    def wait_for_item(self, timeout=60):
        """The bus name of the one registered item."""
        items = harness.wait_until(self.registered_items, timeout=timeout,
                                   message="an item registered with the watcher")
        assert len(items) == 1, items
        return items[0]

    def properties(self, service):
        return self.call(service, ITEM_PATH, PROPERTIES, "GetAll", GLib.Variant("(s)", (ITEM,)),
                         "(a{sv})")[0]

    def activate(self, service, x=0, y=0):
        self.call(service, ITEM_PATH, ITEM, "Activate", GLib.Variant("(ii)", (x, y)))

    def context_menu(self, service, x, y):
        self.call(service, ITEM_PATH, ITEM, "ContextMenu", GLib.Variant("(ii)", (x, y)))

    def menu_layout(self, service, menu_path):
        """The menu's top-level entries as (id, properties) in their order."""
        _, (_, _, children) = self.call(service, menu_path, MENU, "GetLayout",
                                        GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [(child[0], child[1]) for child in children]

    def menu_click(self, service, menu_path, item_id):
        """Sends "clicked" for an entry. The shell may end before it answers."""
        try:
            self.call(service, menu_path, MENU, "Event",
                      GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)),
                      timeout=3000)
        except GLib.Error:
            pass
