"""What the element commands cost on each toolkit: the toolkit scenarios'
test windows (tests/desktop/toolkit_fields.py) and a zenity entry (GTK 3),
each command run N times in a fresh helper process; the median wall time,
and the D-Bus round trips of one run (build-bench's desktop_round_trips).
Also the first command against a freshly started Firefox.

    bench/desktop_toolkits.sh [RUNS]     (starts its own desktop)
"""

import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

from desktop_lib import App, Helper, wait_until, active_window, window_pid  # noqa: E402
from toolkit_fields import FieldsWindow  # noqa: E402


class Bench:
    """The little of a scenario Context the test windows need."""

    def __init__(self):
        self.apps = []

    def app(self, args, name):
        app = App(args, name)
        self.apps.append(app)
        return app

    def close(self):
        for app in self.apps:
            app.stop()
        self.apps = []


def timed(binary, command, payload=None):
    args = [binary, command] + (["--payload-stdin"] if payload is not None else [])
    started = time.monotonic()
    out = subprocess.run(args, input=json.dumps(payload).encode() if payload is not None else b"",
                         capture_output=True, timeout=30).stdout
    return time.monotonic() - started, json.loads(out)


def round_trips(driver, command, payload=None):
    if not os.path.exists(driver):
        return "-"
    args = [driver, command] + ([json.dumps(payload)] if payload is not None else [])
    err = subprocess.run(args, capture_output=True, timeout=30).stderr.decode()
    return err.split("roundTrips=")[-1].strip() if "roundTrips=" in err else "-"


COMMANDS = [
    ("describe-focused-element", None),
    ("get-selection", None),
    ("set-selection", {"range": {"location": 0, "length": 0}}),
    ("insert-text", {"text": "ab"}),
]


PHRASE = "Grüße, Zoë — 😀👍🏽 “quoted” ½ €"


def typing(label, binary, runs, win):
    """How often type-text of the hard phrase arrives intact (read from the window itself)."""
    intact = 0
    seen = []
    for _ in range(runs):
        win.set("entry", "")
        timed(binary, "type-text", {"text": PHRASE, "expectedTarget": {"pid": win.pid}})
        try:
            win.wait_field("entry", "the phrase", timeout=3, text=PHRASE)
            intact += 1
        except Exception:
            seen.append(win.field("entry")["text"])
    print(f"| {label} | {intact} / {runs} | {json.dumps(seen[:2], ensure_ascii=False)} |", flush=True)


def measure(label, binary, driver, runs, reset):
    row = [label]
    for command, payload in COMMANDS:
        times = []
        outcome = None
        for _ in range(runs):
            reset()
            took, answer = timed(binary, command, payload)
            times.append(took * 1000)
            outcome = answer.get("reason") or ("ok" if answer.get("success") else "failed")
        reset()
        row.append(f"{statistics.median(times):.0f} ms / {round_trips(driver, command, payload)} ({outcome})")
    print("| " + " | ".join(row) + " |", flush=True)


def main(binary, driver, runs):
    print(f"load at start: {open('/proc/loadavg').read().split()[:3]}")
    print("| toolkit | " + " | ".join(c for c, _ in COMMANDS) + " |")
    print("|---" * (len(COMMANDS) + 1) + "|")
    bench = Bench()
    try:
        zenity = bench.app(["zenity", "--entry", "--title=Bench", "--text=Name", "--entry-text=Hello world"],
                           "zenity")
        wait_until("zenity", lambda: active_window() and window_pid(active_window()) == zenity.pid, 30)
        time.sleep(1)
        measure("GTK 3 (zenity entry)", binary, driver, runs,
                lambda: subprocess.run(["xdotool", "key", "End"], check=True))
        bench.close()
        kinds = (("gtk4", "GTK 4"), ("qt5", "Qt 5"), ("qt6", "Qt 6"), ("firefox", "Firefox ESR (web input)"),
                 ("chromium", "Chromium (web input)"))
        for kind, label in kinds:
            win = FieldsWindow(bench, kind)
            win.wait_ready(timeout=90)
            win.set("entry", "Hello world")
            measure(label, binary, driver, runs, lambda: None)
            bench.close()
        print()
        print("| toolkit | type-text of the hard phrase intact | what arrived otherwise (first two) |")
        print("|---|---|---|")
        for kind, label in kinds:
            win = FieldsWindow(bench, kind)
            win.wait_ready(timeout=90)
            typing(label, binary, runs, win)
            bench.close()
        # The first command against a Firefox whose page has just loaded.
        firsts = []
        for _ in range(3):
            win = FieldsWindow(bench, "firefox")
            def shown():
                window = active_window()
                state = win.state()
                return window and window_pid(window) == win.pid and state and state.get("focus") == "entry"
            wait_until("firefox to show its page", shown, 90, interval=0.02)
            took, answer = timed(binary, "describe-focused-element")
            firsts.append(f"{took * 1000:.0f} ms ({'ok' if answer.get('success') else answer.get('message')})")
            bench.close()
        print(f"first describe-focused-element after Firefox shows its page: {', '.join(firsts)}")
    finally:
        bench.close()
    print(f"load at end: {open('/proc/loadavg').read().split()[:3]}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 10)
