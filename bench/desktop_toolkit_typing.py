"""Typing of the hard phrase into each toolkit's test window only (the
typing table of bench/desktop_toolkits.py, without the element commands):
how often it arrives intact, read back from the window itself.

    bench/desktop_toolkit_typing.sh [RUNS]     (starts its own desktop)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop_toolkits import Bench, FieldsWindow, typing  # noqa: E402


def main(binary, runs):
    print(f"load at start: {open('/proc/loadavg').read().split()[:3]}")
    print("| toolkit | type-text of the hard phrase intact | what arrived otherwise (first two) |")
    print("|---|---|---|")
    bench = Bench()
    try:
        for kind, label in (("gtk4", "GTK 4"), ("qt5", "Qt 5"), ("qt6", "Qt 6"), ("firefox", "Firefox ESR (web input)"),
                            ("chromium", "Chromium (web input)")):
            win = FieldsWindow(bench, kind)
            win.wait_ready(timeout=90)
            typing(label, binary, runs, win)
            bench.close()
    finally:
        bench.close()
    print(f"load at end: {open('/proc/loadavg').read().split()[:3]}")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10)
