"""A small StatusNotifierWatcher for the end-to-end tests, run as a program of
its own on the bus given by DBUS_SESSION_BUS_ADDRESS, so that a test can make
the watcher go away and come back. It keeps the registered items (dropping
one when its bus name goes), says it has a host, and prints "ready" once it
owns its name.
"""
import sys

from gi.repository import Gio, GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


class Watcher:
    def __init__(self):
        self.items = {}  # item text -> name watch id
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
        self.bus.register_object(PATH, node.interfaces[0], self.method, self.property, None)
        Gio.bus_own_name_on_connection(self.bus, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                       self.acquired, self.lost)

    def acquired(self, _bus, _name):
        print("ready", flush=True)

    def lost(self, _bus, _name):
        print("name lost", file=sys.stderr, flush=True)
        sys.exit(3)

    def emit(self, signal, *args):
        params = GLib.Variant("(s)", args) if args else None
        self.bus.emit_signal(None, PATH, NAME, signal, params)

    def method(self, _bus, sender, _path, _interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # A path alone means the caller's own connection.
            bus_name, item = (sender, sender + service) if service.startswith("/") else \
                (service, service)
            has_owner = self.bus.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (bus_name,)), GLib.VariantType("(b)"),
                Gio.DBusCallFlags.NONE, 2000, None).unpack()[0]
            if not has_owner:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs",
                                             f"{bus_name} has no owner")
                return
            if item not in self.items:
                self.items[item] = Gio.bus_watch_name_on_connection(
                    self.bus, bus_name, Gio.BusNameWatcherFlags.NONE, None,
                    lambda _bus, _name, item=item: self.drop(item))
                self.emit("StatusNotifierItemRegistered", item)
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)

    def drop(self, item):
        watch = self.items.pop(item, None)
        if watch is not None:
            Gio.bus_unwatch_name(watch)
            self.emit("StatusNotifierItemUnregistered", item)

    def property(self, _bus, _sender, _path, _interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", list(self.items))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None


if __name__ == "__main__":
    watcher = Watcher()
    GLib.MainLoop().run()
