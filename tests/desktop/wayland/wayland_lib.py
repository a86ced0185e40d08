"""What the Wayland scenarios need beyond desktop_lib: applications are
ready when the accessibility tree shows their window active and a text
field focused (no X window manager to ask), keys come from the session's
seat keeper, and the clipboard is read with wl-paste.

The seat keeper and wl-paste are test tools only: they set up and check
what the helper does; the helper never uses them.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import pyatspi  # noqa: E402

from desktop_lib import (TEXT_ROLES, App, Failure, _app_for, _walk, check, dump,  # noqa: E402,F401
                         focused_text, wait_until)


def active_window_of(pid):
    """The application's top-level window that the toolkit marks active."""
    app = _app_for(pid)
    if app is None:
        return None
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None and window.getState().contains(pyatspi.STATE_ACTIVE):
            return window
    return None


class WaylandApp(App):
    def wait_ready(self, roles=TEXT_ROLES, timeout=20.0, grab=None):
        """Waits until the app's window is active (the compositor focused it)
        and a text element of `roles` has the focus; returns that element."""
        def ready():
            if self.process.poll() is not None:
                raise Failure(f"{self.name} exited early with status {self.process.returncode}")
            if active_window_of(self.pid) is None:
                return None
            node = focused_text(self.pid)
            if node is None or node.getRoleName() not in roles:
                return None
            return node
        try:
            return wait_until(f"{self.name} to be active with a text field focused", ready, timeout)
        except Failure as failure:
            raise Failure(f"{failure}\n{dump(self.pid)}") from None


class Keeper:
    """The session's seat keeper: presses keys on the seat's own keyboard."""

    def __init__(self):
        folder = os.environ["CARETAKER_DESKTOP_SESSION"]
        self.pipe = os.path.join(folder, "keeper.in")
        self.out = os.path.join(folder, "keeper.out")

    def _acks(self):
        with open(self.out, encoding="utf-8") as handle:
            return handle.read().count("\n") - 1  # without "ready"

    def send(self, verb, keysym):
        before = self._acks()
        with open(self.pipe, "w", encoding="utf-8") as handle:
            handle.write(f"{verb} {keysym}\n")
        wait_until(f"the seat keeper to {verb} {keysym}", lambda: self._acks() > before, timeout=5)

    def tap(self, keysym):
        self.send("tap", keysym)


def wl_paste(*args):
    """wl-paste's output (bytes), or None when it fails."""
    result = subprocess.run(["wl-paste", *args], capture_output=True, timeout=10)
    return result.stdout if result.returncode == 0 else None
