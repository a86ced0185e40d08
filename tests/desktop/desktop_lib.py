"""Helpers for the real-desktop scenarios: start an application on the private
desktop and wait until it is usable, read what the application itself shows
through the accessibility tree (pyatspi), drive the window manager and keys
with xdotool, and run the helper binary.

pyatspi and xdotool are test tools only: they check and set up what the
helper does, the helper never uses them. Every wait is bounded.
"""

import json
import os
import signal
import subprocess
import tempfile
import time

import pyatspi

TEXT_ROLES = {"text", "entry", "password text", "terminal", "paragraph"}


class Failure(AssertionError):
    """A scenario's check failed; the message says what the application showed."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, probe, timeout=10.0, interval=0.1):
    """Calls probe until it returns something truthy; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # the tree changes under us while apps start
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


# ---------------------------------------------------------------- X11 side

def run_tool(args, timeout=10):
    result = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    return result.stdout.strip() if result.returncode == 0 else None


def active_window():
    """The X11 window id the window manager reports as active, or None."""
    out = run_tool(["xdotool", "getactivewindow"])
    return int(out) if out and out.isdigit() else None


def window_pid(window):
    out = run_tool(["xdotool", "getwindowpid", str(window)])
    return int(out) if out and out.isdigit() else None


def windows_of(pid):
    out = run_tool(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)])
    return [int(w) for w in out.split()] if out else []


def activate(window):
    """Asks the window manager to activate the window and waits until it is."""
    subprocess.run(["xdotool", "windowactivate", str(window)], capture_output=True, timeout=10)
    wait_until(f"window {window} to become active", lambda: active_window() == window, timeout=5)


def key(*names):
    subprocess.run(["xdotool", "key", *names], check=True, timeout=10)


def caps_lock_on():
    out = run_tool(["xset", "q"]) or ""
    for line in out.splitlines():
        if "Caps Lock:" in line:
            return line.split("Caps Lock:")[1].split()[0] == "on"
    raise Failure("xset q shows no Caps Lock line")


# ---------------------------------------------------- accessibility side

def _app_for(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            # Cached states and children go stale between our polls.
            app.clearCache()
            return app
    return None


def _walk(node, depth=0, limit=40):
    if node is None or depth > limit:
        return
    yield node
    for index in range(node.childCount):
        yield from _walk(node.getChildAtIndex(index), depth + 1, limit)


def focused_text(pid):
    """The focused text element of the application, or None."""
    app = _app_for(pid)
    if app is None:
        return None
    for node in _walk(app):
        if node.getState().contains(pyatspi.STATE_FOCUSED) and node.getRoleName() in TEXT_ROLES:
            return node
    return None


def find_role(pid, role):
    app = _app_for(pid)
    if app is None:
        return None
    for node in _walk(app):
        if node.getRoleName() == role:
            return node
    return None


def click_button(pid, name):
    """Presses the application's push button of that name through its action."""
    for node in _walk(_app_for(pid)):
        if node.getRoleName() == "push button" and node.name == name:
            node.queryAction().doAction(0)
            return
    raise Failure(f"no button {name!r}\n{dump(pid)}")


def field_state(node):
    """What a text element holds: its text, caret and first selection."""
    text = node.queryText()
    selection = text.getSelection(0) if text.getNSelections() > 0 else None
    return {
        "text": text.getText(0, -1),
        "caret": text.caretOffset,
        "selection": tuple(selection) if selection else None,
    }


def dump(pid):
    """The application's tree as lines, for failure messages."""
    app = _app_for(pid)
    if app is None:
        return f"(no application with pid {pid} on the accessibility bus)"
    lines = []
    for node in _walk(app):
        states = node.getState()
        flags = [n for n, s in (("focused", pyatspi.STATE_FOCUSED), ("active", pyatspi.STATE_ACTIVE),
                                ("editable", pyatspi.STATE_EDITABLE)) if states.contains(s)]
        lines.append(f"{node.getRoleName()} {node.name!r} {' '.join(flags)}")
    return "\n".join(lines)


# ------------------------------------------------------------ applications

class App:
    """An application started on the private desktop; its stdout goes to a file."""

    def __init__(self, args, name):
        self.name = name
        self.out = tempfile.NamedTemporaryFile(prefix="caretaker-app-", suffix=".out", delete=False)
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.out,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        self.pid = self.process.pid
        self.window = None

    def wait_ready(self, roles=TEXT_ROLES, timeout=20.0, grab=None):
        """Waits until the app's window is active and a text element of `roles`
        has the focus in the accessibility tree; returns that element. With
        `grab`, the first element of that role is given the focus when none
        is focused (a dialog that opens with the focus on its buttons)."""
        def ready():
            if self.process.poll() is not None:
                raise Failure(f"{self.name} exited early with status {self.process.returncode}")
            window = active_window()
            if window is None or window_pid(window) != self.pid:
                return None
            node = focused_text(self.pid)
            if node is None and grab:
                target = find_role(self.pid, grab)
                if target is not None:
                    target.queryComponent().grabFocus()
                return None
            if node is None or node.getRoleName() not in roles:
                return None
            self.window = window
            return node
        try:
            return wait_until(f"{self.name} to be focused with a text field", ready, timeout)
        except Failure as failure:
            raise Failure(f"{failure}\n{dump(self.pid)}") from None

    def field(self):
        """The state of the app's focused text field; in a window without the
        focus, of its first editable text element."""
        node = focused_text(self.pid)
        if node is None:
            app = _app_for(self.pid)
            node = next((n for n in _walk(app) if n.getRoleName() in TEXT_ROLES
                         and n.getState().contains(pyatspi.STATE_EDITABLE)), None) if app else None
        check(node is not None, f"{self.name} has no text field\n{dump(self.pid)}")
        return field_state(node)

    def wait_text(self, expected, what, timeout=5.0):
        """Waits until the focused field holds `expected`; the failure shows what it holds."""
        try:
            wait_until(what, lambda: self.field()["text"] == expected, timeout)
        except Failure as failure:
            raise Failure(f"{failure}: {self.name} holds {self.field()['text']!r}, "
                          f"expected {expected!r}") from None

    def wait_exit(self, timeout=10.0):
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name} did not exit within {timeout:.0f} s") from None
        with open(self.out.name, encoding="utf-8", errors="replace") as handle:
            return handle.read()

    def _descendants(self):
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as handle:
                        parent = int(handle.read().rsplit(")", 1)[1].split()[1])
                except (OSError, ValueError, IndexError):
                    continue
                children.setdefault(parent, []).append(int(entry))
        found, queue = [], [self.pid]
        while queue:
            for child in children.get(queue.pop(), []):
                found.append(child)
                queue.append(child)
        return found

    def stop(self):
        """Ends the app, its process group and its descendants (a browser's
        helpers leave the group)."""
        for pid in self._descendants():
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        if self.process.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGTERM)
                self.process.wait(timeout=5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.pid, signal.SIGKILL)
                    self.process.wait(timeout=5)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    pass
        try:
            os.unlink(self.out.name)
        except OSError:
            pass


# ----------------------------------------------------------------- helper

class Helper:
    """Runs the helper binary: one command, payload on standard input, one
    JSON line back; checks the process contract on every run."""

    def __init__(self, binary, log):
        self.binary = binary
        self.log = log

    def start(self, command, payload=None):
        args = [self.binary, command]
        if payload is not None:
            args.append("--payload-stdin")
        process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        return _Pending(self, command, payload, process)

    def run(self, command, payload=None, timeout=30.0):
        return self.start(command, payload).result(timeout)


class _Pending:
    def __init__(self, helper, command, payload, process):
        self.helper, self.command, self.payload, self.process = helper, command, payload, process
        # The payload goes in at once: the helper reads it before it does
        # anything, and a scenario may act on the desktop while it runs.
        stdin = json.dumps(payload, ensure_ascii=False).encode() if payload is not None else b""
        try:
            process.stdin.write(stdin)
            process.stdin.close()
        except BrokenPipeError:
            pass
        process.stdin = None  # closed: communicate() must not touch it

    def result(self, timeout=30.0):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise Failure(f"caretaker {self.command} did not finish within {timeout:.0f} s") from None
        shown = f" <<< {json.dumps(self.payload, ensure_ascii=False)}" if self.payload is not None else ""
        self.helper.log(f"$ caretaker {self.command}{shown}")
        self.helper.log(out.decode(errors="replace").rstrip("\n"))
        check(self.process.returncode == 0, f"caretaker {self.command} exited {self.process.returncode}")
        check(err == b"", f"caretaker {self.command} wrote to stderr: {err[:200]!r}")
        lines = out.decode().split("\n")
        check(len(lines) == 2 and lines[1] == "", f"caretaker {self.command} printed {len(lines) - 1} lines")
        try:
            return json.loads(lines[0])
        except json.JSONDecodeError as error:
            raise Failure(f"caretaker {self.command} printed no JSON: {error}") from None


def expect(response, what, **fields):
    """Checks top-level response fields; the message carries the whole response."""
    for name, wanted in fields.items():
        got = response.get(name)
        check(got == wanted, f"{what}: {name} is {got!r}, expected {wanted!r}\n  response: "
              + json.dumps(response, ensure_ascii=False))


def target_of(response):
    """The expectedTarget/pasteGuard an integrator builds from a targetInfo."""
    info = response.get("targetInfo") or {}
    target = {key: info[key] for key in ("pid", "bundleIdentifier", "windowId", "fingerprint") if key in info}
    return target


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def _main(argv):
    """A small command line for shell scripts (the desktop demo):
    `wait-ready PID [SECONDS [ROLE]]` waits until that application's window
    is active with a text field focused and prints the window id (with ROLE,
    the first element of that role is given the focus when none has it);
    `field PID` prints the focused field's state as JSON."""
    import sys
    if len(argv) >= 3 and argv[1] == "wait-ready":
        app = App.__new__(App)
        app.name, app.pid, app.window = f"pid {argv[2]}", int(argv[2]), None
        app.process = type("Running", (), {"poll": staticmethod(lambda: None)})()
        try:
            app.wait_ready(timeout=float(argv[3]) if len(argv) > 3 else 20.0,
                           grab=argv[4] if len(argv) > 4 else None)
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1
        print(app.window)
        return 0
    if len(argv) == 3 and argv[1] == "field":
        node = focused_text(int(argv[2]))
        if node is None:
            print(f"no focused text field in pid {argv[2]}", file=sys.stderr)
            return 1
        print(json.dumps(field_state(node), ensure_ascii=False))
        return 0
    print("usage: desktop_lib.py wait-ready PID [SECONDS [ROLE]] | field PID", file=sys.stderr)
    return 2


if __name__ == "__main__":
    import sys
    sys.exit(_main(sys.argv))
