"""Which accessibility-bus calls each element command makes on each toolkit:
the toolkit scenarios' test windows (tests/desktop/toolkit_fields.py) and a
zenity entry (GTK 3), each holding "Hello world"; dbus-monitor on the
accessibility bus while one helper run goes, the method calls the helper
sent listed in order (object path, interface.member, string arguments) and
counted; and the X11 requests of the same run, counted by
bench/x11_request_counter.py, a relay the helper's DISPLAY points at.

    bench/desktop_toolkit_calls.sh [TOOLKIT...]   (gtk3 gtk4 qt5 qt6 firefox chromium)
"""

import collections
import json
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

from desktop_lib import active_window, wait_until, window_pid  # noqa: E402
from toolkit_fields import FieldsWindow  # noqa: E402
from desktop_toolkits import COMMANDS, Bench  # noqa: E402

LABELS = {"gtk3": "GTK 3 (zenity entry)", "gtk4": "GTK 4", "qt5": "Qt 5", "qt6": "Qt 6",
          "firefox": "Firefox ESR (web input)", "chromium": "Chromium (web input)"}


def a11y_address():
    with open(os.path.join(os.environ["CARETAKER_DESKTOP_DIR"], "env"), encoding="utf-8") as handle:
        for line in handle:
            if line.startswith("# a11y-bus="):
                return line.split("=", 1)[1].strip()
    raise SystemExit("no accessibility bus address")


def helper_calls(log):
    calls, current = [], None
    for line in log.splitlines():
        if line.startswith("method call "):
            fields = dict(re.findall(r"(\w+)=(\S+?)(?:;|\s|$)", line))
            current = {"sender": fields.get("sender"), "path": fields.get("path"),
                       "name": f"{fields.get('interface')}.{fields.get('member')}", "args": []}
            calls.append(current)
        elif line.startswith("   ") and current is not None:
            found = re.match(r'\s+(?:string "(.*)"|int32 (-?\d+))', line)
            if found:
                current["args"].append(found.group(1) if found.group(1) is not None else found.group(2))
        else:
            current = None
    senders = collections.Counter(c["sender"] for c in calls)
    if not senders:
        return []
    helper = senders.most_common(1)[0][0]
    return [c for c in calls if c["sender"] == helper]


def short(name):
    return name.replace("org.a11y.atspi.", "").replace("org.freedesktop.DBus.", "")


class X11Relay:
    """The counting relay on a free display number, in front of $DISPLAY."""

    def __init__(self):
        real = int(os.environ["DISPLAY"].lstrip(":").split(".")[0])
        number = real + 1
        while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            number += 1
        self.display = f":{number}"
        self.counts = f"/tmp/caretaker-xcount-{os.getpid()}"
        open(self.counts, "w").close()
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "x11_request_counter.py"), str(number),
                                         str(real), self.counts])
        wait_until("the X11 relay", lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), 10)
        self.socket = f"/tmp/.X11-unix/X{number}"

    def lines(self):
        with open(self.counts, encoding="utf-8") as handle:
            return handle.read().splitlines()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=5)
        for path in (self.socket, self.counts):
            if os.path.exists(path):
                os.unlink(path)


def observe(binary, address, command, payload, verbose, relay):
    monitor = subprocess.Popen(["dbus-monitor", "--address", address], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    time.sleep(0.4)
    args = [binary, command] + (["--payload-stdin"] if payload is not None else [])
    seen = len(relay.lines())
    out = subprocess.run(args, input=json.dumps(payload).encode() if payload is not None else b"",
                         capture_output=True, timeout=30, env=dict(os.environ, DISPLAY=relay.display)).stdout
    time.sleep(0.4)
    requests = sum(int(line.split()[0]) for line in relay.lines()[seen:])
    monitor.terminate()
    log = monitor.communicate(timeout=5)[0]
    answer = json.loads(out)
    outcome = answer.get("reason") or ("ok" if answer.get("success") else "failed")
    calls = helper_calls(log)
    print(f"### {command}: {len(calls)} calls, {requests} X11 requests ({outcome})", flush=True)
    if verbose:
        for c in calls:
            print(f"    {c['path'].rsplit('/', 1)[-1]:>12}  {short(c['name'])} {' '.join(c['args'])}")
    counts = collections.Counter(
        short(c["name"]) + (" " + ".".join(c["args"][-2:]) if c["name"].endswith("Properties.Get") else "")
        for c in calls)
    print("    " + ", ".join(f"{n} {name}" for name, n in counts.most_common()), flush=True)
    return f"{len(calls)} / {requests}"


def main(binary, kinds, verbose):
    print(f"load at start: {open('/proc/loadavg').read().split()[:3]}")
    address = a11y_address()
    bench = Bench()
    relay = X11Relay()
    rows = []
    try:
        for kind in kinds:
            print(f"## {LABELS[kind]}", flush=True)
            if kind == "gtk3":
                zenity = bench.app(["zenity", "--entry", "--title=Bench", "--text=Name",
                                    "--entry-text=Hello world"], "zenity")
                wait_until("zenity", lambda: active_window() and window_pid(active_window()) == zenity.pid, 30)
                time.sleep(1)
                reset = lambda: subprocess.run(["xdotool", "key", "End"], check=True)  # noqa: E731
            else:
                win = FieldsWindow(bench, kind)
                win.wait_ready(timeout=90)
                reset = lambda: win.set("entry", "Hello world")  # noqa: E731,B023
                reset()
            row = [LABELS[kind]]
            for command, payload in COMMANDS:
                reset()
                row.append(observe(binary, address, command, payload, verbose, relay))
            rows.append(row)
            bench.close()
    finally:
        bench.close()
        relay.close()
    print()
    print("bus calls / X11 requests per run")
    print("| toolkit | " + " | ".join(c for c, _ in COMMANDS) + " |")
    print("|---" * (len(COMMANDS) + 1) + "|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print(f"load at end: {open('/proc/loadavg').read().split()[:3]}")


if __name__ == "__main__":
    verbose = os.environ.get("VERBOSE") == "1"
    main(sys.argv[1], sys.argv[2:] or list(LABELS), verbose)
