"""Keys in flight at a focus change: a zenity form (user name, password),
`caretaker type-text` of 36 characters at 30 ms a key into the user field, and
a Tab pressed (xdotool) once the user field shows its first characters. Counts
the characters that reached the password field in each run, read back from the
application through the accessibility bus (bench/desktop_probe.py), and checks
that what the helper reports typed is what the two fields hold. Run by
bench/desktop_keys_in_flight.sh.

    desktop_keys_in_flight.py CARETAKER RUNS
"""

import json
import os
import subprocess
import sys
import time

from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_probe import ACCESSIBLE, STATE_FOCUSED, TEXT, Bus  # noqa: E402

TEXT_TYPED = "abcdefghijklmnopqrstuvwxyz0123456789"
ROLE_PASSWORD_TEXT = 40


def active_window_pid():
    out = subprocess.run(["xdotool", "getactivewindow", "getwindowpid"], capture_output=True, text=True, timeout=10)
    return int(out.stdout.strip()) if out.returncode == 0 and out.stdout.strip().isdigit() else None


def fields(bus, pid):
    """(user field, password field) as (bus name, path) pairs, or None."""
    app = bus.application(pid)
    if app is None:
        return None
    found, stack = {}, [app]
    while stack:
        name, path = stack.pop()
        try:
            role = bus.call(name, path, ACCESSIBLE, "GetRole", None, "(u)")[0]
            interfaces = bus.call(name, path, ACCESSIBLE, "GetInterfaces", None, "(as)")[0]
            children = bus.call(name, path, ACCESSIBLE, "GetChildren", None, "(a(so))")[0]
        except GLib.Error:
            continue
        if "org.a11y.atspi.EditableText" in interfaces:
            found.setdefault("password" if role == ROLE_PASSWORD_TEXT else "user", (name, path))
        stack.extend(tuple(child) for child in children)
    return (found["user"], found["password"]) if len(found) == 2 else None


def focused(bus, ref):
    return bus.call(ref[0], ref[1], ACCESSIBLE, "GetState", None, "(au)")[0][0] & (1 << STATE_FOCUSED)


def text_of(bus, ref):
    return bus.call(ref[0], ref[1], TEXT, "GetText", GLib.Variant("(ii)", (0, -1)), "(s)")[0]


def wait_for(probe, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.02)
    return None


def one_run(binary, bus):
    form = subprocess.Popen(["zenity", "--forms", "--title=Sign in", "--add-entry=User", "--add-password=Password"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if not wait_for(lambda: active_window_pid() == form.pid, 20):
            return None, "the form did not become active"
        refs = wait_for(lambda: fields(bus, form.pid), 20)
        if not refs:
            return None, "the form's fields were not found"
        user, password = refs
        if not wait_for(lambda: focused(bus, user), 10):
            return None, "the user field did not take the focus"
        payload = {"text": TEXT_TYPED, "charDelayMs": 30, "expectedTarget": {"pid": form.pid}}
        helper = subprocess.Popen([binary, "type-text", json.dumps(payload)], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        wait_for(lambda: len(text_of(bus, user)) >= 3, 10)
        subprocess.run(["xdotool", "key", "Tab"], check=True, timeout=10)
        out, err = helper.communicate(timeout=60)
        response = json.loads(out)
        typed = response["typing"]["typedCharacters"]

        def settled():
            return len(text_of(bus, user)) + len(text_of(bus, password)) == typed
        wait_for(settled, 10)
        user_text, stray = text_of(bus, user), len(text_of(bus, password))
        consistent = TEXT_TYPED[:typed].startswith(user_text) and len(user_text) + stray == typed and not err
        return {"typed": typed, "user": len(user_text), "password": stray, "abort": response["typing"].get("abortReason"),
                "consistent": consistent}, None
    finally:
        form.kill()
        form.wait()


def main(argv):
    binary, runs = argv[1], int(argv[2])
    bus = Bus()
    strays, problems = [], []
    for index in range(runs):
        result, problem = one_run(binary, bus)
        if problem:
            problems.append(problem)
            continue
        strays.append(result["password"])
        if not result["consistent"] or result["abort"] != "secure_input":
            problems.append(f"run {index}: {result}")
        print(f"run {index:2d}: typed {result['typed']:2d}, user field {result['user']:2d}, "
              f"password field {result['password']}, stopped {result['abort']}", flush=True)
    runs_with = sum(1 for s in strays if s)
    print(f"characters in the password field: {sum(strays)} in {len(strays)} runs "
          f"({runs_with} runs with any, at most {max(strays, default=0)} in one run)")
    for problem in problems:
        print("  problem:", problem)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
