#!/usr/bin/python3
# Prints what a screen reader learns of the programs on the accessibility bus (AT-SPI) at
# $AT_SPI_BUS_ADDRESS: one accessible a line, indented by two spaces a level, as "role: name".
# A window that goes while it is read makes it fail, exit code 1.
import os
import sys

from gi.repository import Gio, GLib

REPLY_MS = 5000


def main():
    bus = Gio.DBusConnection.new_for_address_sync(
        os.environ["AT_SPI_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)

    def call(owner, path, interface, method, arguments, reply):
        return bus.call_sync(owner, path, interface, method, arguments, GLib.VariantType(reply),
                             Gio.DBusCallFlags.NONE, REPLY_MS, None).unpack()

    def accessible(owner, path, depth, lines):
        role, = call(owner, path, "org.a11y.atspi.Accessible", "GetRoleName", None, "(s)")
        name, = call(owner, path, "org.freedesktop.DBus.Properties", "Get",
                     GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")), "(v)")
        lines.append("  " * depth + role + ": " + name)
        children, = call(owner, path, "org.a11y.atspi.Accessible", "GetChildren", None, "(a(so))")
        for child_owner, child_path in children:
            accessible(child_owner, child_path, depth + 1, lines)

    lines = []
    try:
        accessible("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", 0, lines)
    except GLib.Error as error:
        print(error.message, file=sys.stderr)
        return 1
    print("\n".join(lines))
    return 0


sys.exit(main())
