"""A client of the accessibility bus for the desktop benchmarks: one long-lived
connection to the bus itself (as the helper talks), never a peer-to-peer
connection to the application (pyatspi opens one per client process, which
the application keeps). It finds an application's focused editable text
element, reads and resets it, and times text calls on it.

Used by bench/desktop_*.sh through /usr/bin/python3 (gi is in the system one):

    desktop_probe.py text PID              prints the focused field's text (JSON string)
    desktop_probe.py clear PID             empties the focused field (EditableText.SetTextContents)
    desktop_probe.py set PID TEXT          sets the focused field's contents
"""

import json
import statistics
import sys
import time

from gi.repository import Gio, GLib

ACCESSIBLE = "org.a11y.atspi.Accessible"
TEXT = "org.a11y.atspi.Text"
EDITABLE = "org.a11y.atspi.EditableText"
STATE_FOCUSED = 12  # bit in the first word of GetState
TIMEOUT_MS = 5000


class Bus:
    def __init__(self):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                  GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
        self.address = reply.unpack()[0]
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self.conn = Gio.DBusConnection.new_for_address_sync(self.address, flags, None, None)

    def call(self, dest, path, interface, method, args=None, reply="(s)"):
        variant = self.conn.call_sync(dest, path, interface, method, args,
                                      GLib.VariantType(reply) if reply else None,
                                      Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
        return variant.unpack() if variant is not None else None

    def pid_of(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]

    def application(self, pid):
        children = self.call("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", ACCESSIBLE,
                             "GetChildren", None, "(a(so))")[0]
        for name, path in children:
            try:
                if self.pid_of(name) == pid:
                    return name, path
            except GLib.Error:
                continue
        return None

    def focused_editable(self, pid, depth_limit=40, focused=True):
        """The focused editable text element; with focused=False, the first one."""
        app = self.application(pid)
        if app is None:
            return None
        stack = [(app, 0)]
        while stack:
            (name, path), depth = stack.pop()
            try:
                states = self.call(name, path, ACCESSIBLE, "GetState", None, "(au)")[0]
                interfaces = self.call(name, path, ACCESSIBLE, "GetInterfaces", None, "(as)")[0]
            except GLib.Error:
                continue
            if EDITABLE in interfaces and (not focused or (states and states[0] & (1 << STATE_FOCUSED))):
                return name, path
            if depth < depth_limit:
                for child in self.call(name, path, ACCESSIBLE, "GetChildren", None, "(a(so))")[0]:
                    stack.append((tuple(child), depth + 1))
        return None


class Field:
    """The focused editable text element of one application."""

    def __init__(self, bus, pid, timeout=20.0, focused=True):
        self.bus = bus
        deadline = time.monotonic() + timeout
        while True:
            found = None
            try:
                found = bus.focused_editable(pid, focused=focused)
            except GLib.Error:
                pass
            if found:
                self.name, self.path = found
                return
            if time.monotonic() > deadline:
                raise RuntimeError(f"no focused editable text element in pid {pid}")
            time.sleep(0.1)

    def text(self):
        return self.bus.call(self.name, self.path, TEXT, "GetText", GLib.Variant("(ii)", (0, -1)), "(s)")[0]

    def set(self, contents):
        self.bus.call(self.name, self.path, EDITABLE, "SetTextContents", GLib.Variant("(s)", (contents,)), "(b)")

    def character_count(self):
        return self.bus.call(self.name, self.path, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", (TEXT, "CharacterCount")), "(v)")[0]

    def latency_us(self, calls=2000, warmup=200):
        """Median and 90th percentile of one GetText call, in microseconds."""
        for _ in range(warmup):
            self.text()
        samples = []
        for _ in range(calls):
            start = time.perf_counter_ns()
            self.text()
            samples.append((time.perf_counter_ns() - start) / 1000.0)
        samples.sort()
        return statistics.median(samples), samples[int(len(samples) * 0.9)]


class Daemon:
    """The bus daemon itself as a timed target (GetId): what every call pays for routing."""

    def __init__(self, bus):
        self.bus = bus

    def text(self):
        return self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId")


def interleaved_latency_us(fields, blocks=10, calls=300):
    """Median latency of one call on each target (Field.text, Daemon.text),
    measured in alternating blocks so that a busy machine weighs on every
    target alike (microseconds)."""
    samples = [[] for _ in fields]
    for field in fields:
        for _ in range(100):
            field.text()
    for _ in range(blocks):
        for index, field in enumerate(fields):
            for _ in range(calls):
                start = time.perf_counter_ns()
                field.text()
                samples[index].append((time.perf_counter_ns() - start) / 1000.0)
    return [statistics.median(s) for s in samples]


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as handle:
        for line in handle:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return None


def main(argv):
    if len(argv) >= 3 and argv[1] in ("text", "clear", "set"):
        field = Field(Bus(), int(argv[2]))
        if argv[1] == "text":
            print(json.dumps(field.text(), ensure_ascii=False))
        elif argv[1] == "clear":
            field.set("")
        else:
            field.set(argv[3])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
