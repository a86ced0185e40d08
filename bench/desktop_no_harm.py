"""Does running the helper many times harm the application it reads? One
long-lived client on the accessibility bus (bench/desktop_probe.py; not
pyatspi, which connects to the application peer-to-peer) times GetText on
a zenity entry's field, and /proc gives zenity's RSS and open descriptors, at checkpoints:
zenity A fresh and after N `caretaker get-focused-element` runs; zenity B
fresh and after 250 and 500 short-lived pyatspi clients each reading its
field once. An untouched zenity C is timed in alternating blocks with the
measured one, so the figure that counts is the ratio to C (the machine is
shared and its load moves), and so is the bus daemon's own GetId. Run by bench/desktop_no_harm.sh.

    desktop_no_harm.py CARETAKER PID_A PID_B PID_C CARETAKER_RUNS
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_probe import Bus, Daemon, Field, interleaved_latency_us, rss_kb  # noqa: E402

PYATSPI_CLIENT = """
import pyatspi, sys
pid = int(sys.argv[1])
desktop = pyatspi.Registry.getDesktop(0)
def walk(n, d=0):
    if n is None or d > 40: return None
    if n.getState().contains(pyatspi.STATE_EDITABLE): return n
    for i in range(n.childCount):
        f = walk(n.getChildAtIndex(i), d + 1)
        if f is not None: return f
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is not None and app.get_process_id() == pid:
        node = walk(app)
        if node is not None: node.queryText().getText(0, -1)
"""


def load():
    with open("/proc/loadavg") as handle:
        return " ".join(handle.read().split()[:3])


def fds(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def report(label, field, pid, control, pid_c):
    measured, reference, daemon = interleaved_latency_us([field, control, Daemon(field.bus)])
    print(f"{label:32s} GetText {measured:5.0f} us, C {reference:5.0f} us, bus GetId {daemon:4.0f} us, "
          f"ratio {measured / reference:5.2f}  RSS {rss_kb(pid)} KB (C {rss_kb(pid_c)} KB)  "
          f"fds {fds(pid)} (C {fds(pid_c)})  load {load()}",
          flush=True)


def main(argv):
    binary, pid_a, pid_b, pid_c, runs = argv[1], int(argv[2]), int(argv[3]), int(argv[4]), int(argv[5])
    bus = Bus()
    control = Field(bus, pid_c, focused=False)
    field = Field(bus, pid_a)
    report("A fresh", field, pid_a, control, pid_c)
    failures = 0
    start = time.monotonic()
    for index in range(1, runs + 1):
        result = subprocess.run([binary, "get-focused-element"], capture_output=True, timeout=30)
        if b'"success":true' not in result.stdout or b'"pid":%d' % pid_a not in result.stdout:
            failures += 1
        if index in (runs // 2, runs):
            report(f"A after {index} caretaker runs", field, pid_a, control, pid_c)
    print(f"  ({runs} caretaker runs in {time.monotonic() - start:.1f} s, {failures} not on A or without success)")

    field = Field(bus, pid_b, focused=False)
    report("B fresh", field, pid_b, control, pid_c)
    done = 0
    for checkpoint in (250, 500):
        while done < checkpoint:
            subprocess.run(["/usr/bin/python3", "-c", PYATSPI_CLIENT, str(pid_b)], capture_output=True, timeout=30)
            done += 1
        report(f"B after {done} pyatspi clients", field, pid_b, control, pid_c)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
