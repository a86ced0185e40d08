"""Test windows with the same three fields in every toolkit (a single-line
field "entry", a password field "password", a multi-line field "view"),
started on the private desktop: GTK 4, Qt 5 and Qt 6 windows (apps/), and
apps/web_fields.html in Firefox ESR or Chromium.

Each window reports what its fields hold, in UTF-16 units, through a state
file (apps/fields_common.py), and obeys commands written to a control file:
a scenario sets a field up and reads the outcome from the application itself.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from desktop_lib import Failure, _app_for, active_window, check, focused_text, wait_until, window_pid

APPS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "apps")
sys.path.insert(0, APPS)

from fields_common import utf16_index  # noqa: E402
from web_fields_server import WebFieldsServer  # noqa: E402

PYTHON = "/usr/bin/python3"

FIREFOX_PREFERENCES = """
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.tabs.warnOnClose", false);
"""

CHROMIUM_FLAGS = ["--no-sandbox", "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--password-store=basic", "--ozone-platform=x11", "--window-size=900,650"]


class _Cleanup:
    """Something to undo when the scenario ends (Context.close calls stop())."""

    def __init__(self, undo):
        self.undo = undo

    def stop(self):
        self.undo()


class FieldsWindow:
    """One test window. `kind` is gtk4, qt5, qt6, firefox or chromium;
    `accessible_web` False starts Chromium without its accessibility flag."""

    def __init__(self, ctx, kind, title=None, accessible_web=True):
        self.kind = kind
        self.folder = tempfile.mkdtemp(prefix=f"caretaker-{kind}-")
        ctx.apps.append(_Cleanup(lambda: shutil.rmtree(self.folder, ignore_errors=True)))
        self.title = title or {"gtk4": "GTK 4 fields", "qt5": "Qt 5 fields", "qt6": "Qt 6 fields"}.get(kind)
        self.window = None
        if kind == "gtk4":
            args = [PYTHON, os.path.join(APPS, "gtk4_fields.py"), self.folder, self.title]
        elif kind in ("qt5", "qt6"):
            args = [PYTHON, os.path.join(APPS, "qt_fields.py"), kind[2], self.folder, self.title]
        else:
            server = WebFieldsServer(self.folder)
            ctx.apps.append(_Cleanup(server.close))
            self.title = "Web fields"
            args = self._browser(kind, server.url, accessible_web)
        self.app = ctx.app(args, kind)
        self.pid = self.app.pid

    def _browser(self, kind, url, accessible_web):
        profile = os.path.join(self.folder, "profile")
        os.mkdir(profile)
        if kind == "firefox":
            with open(os.path.join(profile, "user.js"), "w") as handle:
                handle.write(FIREFOX_PREFERENCES)
            return ["firefox-esr", "--no-remote", "--new-instance", "--profile", profile, url]
        flags = CHROMIUM_FLAGS + [f"--user-data-dir={profile}"]
        if accessible_web:
            flags.append("--force-renderer-accessibility")
        return ["chromium", *flags, url]

    # -------------------------------------------------------------- state

    def state(self):
        try:
            with open(os.path.join(self.folder, "state.json"), encoding="utf-8") as handle:
                return json.load(handle)
        except (OSError, ValueError):
            return None

    def field(self, name):
        state = self.state()
        check(state is not None, f"{self.kind} reports no state")
        return state[name]

    def wait_ready(self, timeout=30.0):
        """Waits until the window is active, its entry has the focus and the
        application is on the accessibility bus (GTK 4 joins it a moment
        after its window shows)."""
        def ready():
            if self.app.process.poll() is not None:
                raise Failure(f"{self.kind} exited early with status {self.app.process.returncode}")
            window = active_window()
            state = self.state()
            if window is None or window_pid(window) != self.pid or not state or state.get("focus") != "entry":
                return None
            if _app_for(self.pid) is None:
                return None
            self.window = window
            return True
        wait_until(f"{self.kind} to show its fields with the entry focused", ready, timeout)
        self._settle()

    def _settle(self, quick=0.1, in_a_row=8, timeout=30.0):
        """Waits until the application answers the accessibility bus quickly
        several times in a row: a browser is busy for a few seconds after its
        window shows, and on a loaded machine may not answer the helper in
        time (which the helper rightly takes for a hung application)."""
        streak = 0
        def settled():
            nonlocal streak
            app = _app_for(self.pid)
            started = time.monotonic()
            app.getState()
            if app.childCount > 0:
                app.getChildAtIndex(0).getState()
            streak = streak + 1 if time.monotonic() - started < quick else 0
            return streak >= in_a_row
        wait_until(f"{self.kind} to answer the accessibility bus promptly", settled, timeout, interval=0.05)

    def _send(self, command):
        path = os.path.join(self.folder, "control.json")
        with open(path + ".tmp", "w", encoding="utf-8") as handle:
            json.dump(command, handle, ensure_ascii=False)
        os.replace(path + ".tmp", path)
        wait_until(f"{self.kind} to take the command {command}", lambda: not os.path.exists(path), timeout=10)

    def focus(self, name):
        self._send({"focus": name})
        wait_until(f"{self.kind}'s {name} to have the focus", lambda: (self.state() or {}).get("focus") == name, 10)
        self._settle(in_a_row=3)

    def set(self, name, text, caret=None, select=None):
        """Sets a field's text, then its caret or selection (code point offsets)."""
        command = {"set": name, "text": text}
        if select is not None:
            command["select"] = list(select)
        else:
            command["caret"] = len(text) if caret is None else caret
        self._send(command)
        if select is not None:
            wanted = {"selection": [utf16_index(text, select[0]), utf16_index(text, select[1])]}
        else:
            wanted = {"caret": utf16_index(text, command["caret"]), "selection": None}
        self.wait_field(name, f"{name} set up", text=text, **wanted)
        if self.kind in ("firefox", "chromium") and name != "password":
            # A browser's accessibility tree follows the page a moment later.
            wait_until(f"{self.kind}'s accessibility tree to show the {name}'s new text",
                       lambda: self._exposed_text() == text, timeout=10)
        self._settle(in_a_row=3)

    def _exposed_text(self):
        node = focused_text(self.pid)
        if node is None:
            return None
        exposed = node.queryText().getText(0, -1)
        # Gecko's U+FEFF after each character outside the BMP.
        return "".join(c for i, c in enumerate(exposed) if not (c == "\ufeff" and i > 0 and ord(exposed[i - 1]) > 0xFFFF))

    def wait_field(self, name, what, timeout=5.0, **wanted):
        """Waits until the field shows every wanted key (text, caret,
        selection as [start, end] in UTF-16 units, or None)."""
        def shows():
            state = self.state()
            return state and all(state[name].get(key) == value for key, value in wanted.items())
        try:
            wait_until(what, shows, timeout)
        except Failure as failure:
            raise Failure(f"{failure}: {self.kind}'s {name} holds {json.dumps((self.state() or {}).get(name), ensure_ascii=False)}, "
                          f"expected {json.dumps(wanted, ensure_ascii=False)}") from None

    def stays(self, name, what, **wanted):
        """Checks the field still shows what it showed (after a refusal)."""
        state = self.field(name)
        for key, value in wanted.items():
            check(state.get(key) == value, f"{what}: {self.kind}'s {name} {key} is "
                  f"{json.dumps(state.get(key), ensure_ascii=False)}, expected {json.dumps(value, ensure_ascii=False)}")


def have(command):
    return shutil.which(command) is not None


def require(*commands):
    missing = [c for c in commands if not have(c)]
    check(not missing, f"not installed: {' '.join(missing)} (bash scripts/install-deps.sh --web)")


def python_module(name):
    return subprocess.run([PYTHON, "-c", f"import {name}"], capture_output=True).returncode == 0
