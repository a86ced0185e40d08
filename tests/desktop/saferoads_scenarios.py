"""The paste and typing roads where they can go wrong: a password field taking
the focus, a modifier the user holds, applications that are not on the
accessibility bus (xterm, Tk), terminals, and the clipboard's background owner.

Every check reads what the application received from the application itself:
the accessibility tree of the GTK dialog, what a Qt or Tk window prints on each
change, the file a `cat` in xterm writes, the memory of the background owner.
Every scenario ends with no modifier held and the keymap as it found it.
"""

import json
import os
import signal
import subprocess
import tempfile
import time

import pyatspi
from Xlib import display as xdisplay

from desktop_lib import (Failure, active_window, check, expect, find_role, key, target_of, utf16_length,
                         wait_until, window_pid)
from scenario_registry import scenario

MODIFIER_KEYS = ("ctrl", "shift", "alt", "super")


class KeyboardState:
    """The X server's key state and keymap, to prove a scenario leaves both as
    it found them."""

    def __init__(self):
        self.display = xdisplay.Display()

    def held(self):
        keymap = self.display.query_keymap()
        return {code for code in range(8, 256) if keymap[code // 8] & (1 << (code % 8))}

    def keycode(self, keysym_name):
        from Xlib import XK
        return self.display.keysym_to_keycode(XK.string_to_keysym(keysym_name))

    def mapping(self):
        first = self.display.display.info.min_keycode
        count = self.display.display.info.max_keycode - first + 1
        return [tuple(row) for row in self.display.get_keyboard_mapping(first, count)]

    def modifiers(self):
        return self.display.screen().root.query_pointer().mask & 0xFF


class Untouched:
    """Checks on leaving that no key is held and the keymap is the one found
    on entry (the helper remaps spare keycodes while it types)."""

    def __enter__(self):
        self.keys = KeyboardState()
        self.mapping = self.keys.mapping()
        return self.keys

    def __exit__(self, kind, value, trace):
        for name in MODIFIER_KEYS:
            subprocess.run(["xdotool", "keyup", name], capture_output=True, timeout=10)
        if kind is None:
            wait_until("the helper's spare keycodes to get their empty mapping back",
                       lambda: self.keys.mapping() == self.mapping, timeout=5)
            held = self.keys.held()
            check(not held, f"keys still held after the scenario: {sorted(held)}")
        return False


def password_forms(ctx):
    app = ctx.app(["zenity", "--forms", "--title=Sign in", "--add-entry=User", "--add-password=Password"],
                  "zenity forms")
    app.wait_ready(roles={"text"})
    return app


def password_count(app):
    node = find_role(app.pid, "password text")
    check(node is not None, "the form has no password field")
    return node.queryText().characterCount


@scenario
def password_field_takes_focus(ctx):
    """Typing into a form stops before the first character would reach the
    password field the focus moved to, keys in flight included; the status
    reports secure input right after the Tab; the guarded paste refuses it."""
    with Untouched():
        app = password_forms(ctx)
        ctx.ready()
        ct = ctx.helper
        expect(ct.run("secure-input-status"), "secure-input-status in the user field", success=True,
               secureInputEnabled=False)

        text = "abcdefghijklmnopqrstuvwxyz0123456789"
        pending = ct.start("type-text", {"text": text, "charDelayMs": 30, "expectedTarget": {"pid": app.pid}})
        # The Tab comes while the helper types: as soon as the user field
        # holds a few characters.
        wait_until("the first typed characters", lambda: len(app.field()["text"]) >= 3, timeout=10)
        key("Tab")
        typed = pending.result()
        expect(typed, "type-text across a move to the password field", success=False, reason="typing_aborted")
        typing = typed["typing"]
        check(typing.get("abortReason") == "secure_input", f"typing stopped for {typing.get('abortReason')!r}")
        count = typing["typedCharacters"]
        check(0 < count < len(text), f"typing counts: {typing}")
        # GTK answers pings: the helper waits for it to handle the keys it
        # has before reading its focus, so no key was on its way when the
        # Tab moved the focus. Every key reported typed is in the user field.
        wait_until("the typed characters in the user field",
                   lambda: find_role(app.pid, "text").queryText().getText(0, -1) == text[:count], timeout=5)
        check(password_count(app) == 0, f"{password_count(app)} characters reached the password field")

        # Right after a Tab into the password field, before GTK has shown
        # where its focus went, the status already reports it.
        for _ in range(3):
            key("shift+Tab")
            wait_until("the focus back in the user field",
                       lambda: find_role(app.pid, "text").getState().contains(pyatspi.STATE_FOCUSED), timeout=5)
            key("Tab")
            expect(ct.run("secure-input-status"), "secure-input-status right after a Tab into the password field",
                   success=True, secureInputEnabled=True)

        again = ct.run("type-text", {"text": "hunter2", "expectedTarget": {"pid": app.pid}})
        expect(again, "type-text into the password field", success=False, reason="typing_aborted")
        check(again["typing"]["typedCharacters"] == 0, f"typing counts: {again['typing']}")

        written = ct.run("write-pasteboard", {"text": "hunter2"})
        expect(written, "write-pasteboard", success=True)
        front = ct.run("describe-frontmost-application")
        pasted = ct.run("trigger-paste-shortcut", {"text": "hunter2", "pasteGuard": target_of(front)})
        expect(pasted, "guarded paste into the password field", success=False, reason="secure_input_active")
        time.sleep(0.3)
        check(password_count(app) == 0, f"the password field got {password_count(app)} characters")


@scenario
def password_field_in_qt(ctx):
    """Qt's password line edit is secure input too, and a Tab into it
    during typing lets no key follow: Qt answers pings as well (to the
    root's structure listeners)."""
    from toolkit_fields import FieldsWindow, python_module
    check(python_module("PyQt5.QtWidgets"), "python3-pyqt5 is not installed")
    with Untouched():
        win = FieldsWindow(ctx, "qt5")
        win.wait_ready()
        ctx.ready()
        ct = ctx.helper
        win.set("entry", "")
        win.focus("entry")
        expect(ct.run("secure-input-status"), "secure-input-status in the line edit", success=True,
               secureInputEnabled=False)
        text = "abcdefghijklmnopqrstuvwxyz0123456789"
        pending = ct.start("type-text", {"text": text, "charDelayMs": 30, "expectedTarget": {"pid": win.pid}})
        wait_until("the first typed characters", lambda: len(win.field("entry")["text"]) >= 3, timeout=10)
        key("Tab")
        typed = pending.result()
        check(typed["typing"].get("abortReason") == "secure_input", f"typing: {typed['typing']}")
        count = typed["typing"]["typedCharacters"]
        wait_until("the typed characters in the line edit", lambda: win.field("entry")["text"] == text[:count],
                   timeout=5)
        check(win.field("password")["text"] == "", "characters reached the password field")
        wait_until("the Tab's move to the password field", lambda: (win.state() or {}).get("focus") == "password",
                   timeout=5)
        expect(ct.run("secure-input-status"), "secure-input-status in the password field", success=True,
               secureInputEnabled=True)


def entry(ctx, title, initial=None):
    args = ["zenity", "--entry", f"--title={title}", "--text=Name"]
    if initial is not None:
        args.append(f"--entry-text={initial}")
    return ctx.app(args, f"zenity entry '{title}'")


@scenario
def held_modifiers(ctx):
    """With Control held (a push-to-talk key), typed letters arrive as letters
    and the paste as a paste; the user's keys are still held afterwards."""
    with Untouched() as keys:
        app = entry(ctx, "Held")
        app.wait_ready()
        ctx.ready()
        ct = ctx.helper
        control = keys.keycode("Control_L")
        shift = keys.keycode("Shift_L")

        subprocess.run(["xdotool", "keydown", "ctrl"], check=True, timeout=10)
        typed = ct.run("type-text", {"text": "abc", "expectedTarget": {"pid": app.pid}})
        expect(typed, "type-text with Control held", success=True)
        check(typed["typing"]["typedCharacters"] == 3, f"typing: {typed['typing']}")
        app.wait_text("abc", "the letters typed with Control held")
        check(control in keys.held(), "Control is no longer held after typing")

        ct.run("write-pasteboard", {"text": " pasted"})
        front = ct.run("describe-frontmost-application")
        subprocess.run(["xdotool", "keydown", "shift"], check=True, timeout=10)
        pasted = ct.run("trigger-paste-shortcut", {"text": " pasted", "pasteGuard": target_of(front)})
        expect(pasted, "paste with Control and Shift held", success=True)
        app.wait_text("abc pasted", "the paste with Control and Shift held")
        check({control, shift} <= keys.held(), "the user's Control and Shift are no longer held after the paste")
        subprocess.run(["xdotool", "keyup", "shift", "keyup", "ctrl"], check=True, timeout=10)
        wait_until("no modifier in the server's state", lambda: keys.modifiers() == 0, timeout=5)



@scenario
def front_client_not_answering(ctx):
    """A front application that takes pings but stopped answering them may
    still have keys to handle that move its focus: its focus counts as
    unknown. The status reports secure input and typing types nothing, in
    bounded time."""
    with Untouched():
        app = entry(ctx, "Stopped", initial="still")
        app.wait_ready()
        ctx.ready()
        ct = ctx.helper
        os.kill(app.pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            expect(ct.run("secure-input-status", timeout=10), "secure-input-status with a stopped application",
                   success=True, secureInputEnabled=True)
            typed = ct.run("type-text", {"text": "late", "expectedTarget": {"pid": app.pid}}, timeout=10)
            expect(typed, "type-text into a stopped application", success=False, reason="typing_aborted")
            check(typed["typing"].get("abortReason") == "secure_input" and typed["typing"]["typedCharacters"] == 0,
                  f"typing: {typed['typing']}")
            took = time.monotonic() - started
            check(took < 5.0, f"the two runs against a stopped application took {took:.1f} s")
        finally:
            os.kill(app.pid, signal.SIGCONT)
        app.wait_text("still", "the field after the application resumed")


TK_ENTRY = r"""
import tkinter
root = tkinter.Tk()
root.title("Tk entry")
value = tkinter.StringVar()
value.trace_add("write", lambda *a: print(repr(value.get()), flush=True))
field = tkinter.Entry(root, textvariable=value)
field.pack()
field.focus_force()
root.after(100, lambda: (root.focus_force(), field.focus_set()))
root.mainloop()
"""

XTERM_PASTE = "XTerm*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)"


def bystander(ctx):
    """A GTK entry behind the window under test: nothing may reach it."""
    app = entry(ctx, "Bystander", initial="untouched")
    app.wait_ready()
    return app


@scenario
def xterm_without_accessibility(ctx):
    """xterm is not on the accessibility bus. Element commands fail and write
    nowhere (not into the accessible entry behind it); describing the front
    application names xterm and its window; typing reaches the program in
    xterm; the paste is Control+Shift+V and arrives."""
    with Untouched():
        behind = bystander(ctx)
        out = tempfile.NamedTemporaryFile(prefix="caretaker-xterm-", suffix=".txt", delete=False)
        out.close()
        term = ctx.app(["xterm", "-xrm", XTERM_PASTE, "-title", "shell", "-e", f"cat > {out.name}"], "xterm")
        wait_until("xterm in front", lambda: (w := active_window()) and window_pid(w) == term.pid, timeout=20)
        window = active_window()
        ctx.ready()
        ct = ctx.helper
        try:
            for command, payload in (("describe-focused-element", None), ("insert-text", {"text": "wrong"}),
                                     ("replace-selection", {"text": "wrong"})):
                refused = ct.run(command, payload)
                expect(refused, f"{command} with xterm in front", success=False)
            check(behind.field()["text"] == "untouched", f"the entry behind xterm holds {behind.field()['text']!r}")

            front = ct.run("describe-frontmost-application")
            expect(front, "describe-frontmost-application", success=True)
            info = front["targetInfo"]
            check(info["pid"] == term.pid and info.get("windowId") == window and info.get("windowTitle") == "shell",
                  f"the front application is described as {info}")

            text = "héllo wörld 😀\n"
            typed = ct.run("type-text", {"text": text, "expectedTarget": {"pid": term.pid, "windowId": window}})
            expect(typed, "type-text into xterm", success=True)
            check(typed["typing"]["typedUnits"] == utf16_length(text), f"typing: {typed['typing']}")

            # The line ends in the pasted text itself: xterm fetches the
            # clipboard after the chord, so a Return pressed after it may
            # come first and leave the paste in the terminal's line buffer.
            ct.run("write-pasteboard", {"text": "pasted line\n"})
            pasted = ct.run("trigger-paste-shortcut", {"text": "pasted line\n", "pasteGuard": target_of(front)})
            expect(pasted, "guarded paste into xterm", success=True, usedMethod="cg-event-paste-shortcut-guarded")

            def received():
                with open(out.name, encoding="utf-8", errors="replace") as handle:
                    return handle.read()
            try:
                wait_until("the typed and pasted lines in xterm's program",
                           lambda: received() == text + "pasted line\n", timeout=5)
            except Failure:
                raise Failure(f"the program in xterm received {received()!r}") from None
            check(behind.field()["text"] == "untouched", f"the entry behind xterm holds {behind.field()['text']!r}")
        finally:
            os.unlink(out.name)


@scenario
def tk_without_window_pid(ctx):
    """A Tk window names no process (_NET_WM_PID) and is not on the
    accessibility bus: the window system still names its process, element
    commands write nowhere, typing reaches the Tk entry."""
    with Untouched():
        behind = bystander(ctx)
        app = ctx.app(["/usr/bin/python3", "-c", TK_ENTRY], "Tk entry")
        wait_until("the Tk window in front",
                   lambda: (w := active_window()) and subprocess.run(
                       ["xdotool", "getwindowname", str(w)], capture_output=True, text=True,
                       timeout=10).stdout.strip() == "Tk entry", timeout=20)
        ctx.ready()
        ct = ctx.helper
        front = ct.run("describe-frontmost-application")
        expect(front, "describe-frontmost-application", success=True)
        check(front["targetInfo"]["pid"] == app.pid, f"the front application is {front['targetInfo']}")
        refused = ct.run("insert-text", {"text": "wrong"})
        expect(refused, "insert-text with Tk in front", success=False)
        typed = ct.run("type-text", {"text": "Grüße", "charDelayMs": 30, "expectedTarget": target_of(front)})
        expect(typed, "type-text into Tk", success=True)

        def last_value():
            with open(app.out.name, encoding="utf-8") as handle:
                lines = handle.read().splitlines()
            return lines[-1] if lines else None
        wait_until("the typed text in the Tk entry", lambda: last_value() == repr("Grüße"), timeout=5)
        check(behind.field()["text"] == "untouched", f"the entry behind Tk holds {behind.field()['text']!r}")


def clipboard_owners(binary):
    """The helper's background clipboard owners of this desktop."""
    marker = ("CARETAKER_DESKTOP_SESSION=" + os.environ["CARETAKER_DESKTOP_SESSION"]).encode()
    found = []
    for entry_name in os.listdir("/proc"):
        if not entry_name.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{entry_name}/exe") != os.path.realpath(binary):
                continue
            with open(f"/proc/{entry_name}/environ", "rb") as handle:
                if marker not in handle.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry_name}/stat") as handle:
                if handle.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
        except OSError:
            continue
        found.append(int(entry_name))
    return found


def readable_mappings(pid):
    """(start, end) of the process's readable mappings."""
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split()
            if "r" not in fields[1] or (len(fields) > 5 and fields[5] in ("[vvar]", "[vsyscall]")):
                continue
            yield tuple(int(part, 16) for part in fields[0].split("-"))


def sanitized(pid):
    """Whether the process runs under AddressSanitizer: its shadow memory is
    a mapping of terabytes, and its allocator keeps freed blocks as they were
    (a quarantine), so copies in memory say nothing about the program."""
    return any(end - start >= 1 << 40 for start, end in readable_mappings(pid))


def copies_in_memory(pid, needle):
    """How many times `needle` occurs in the process's readable memory."""
    count, chunk = 0, 16 << 20
    with open(f"/proc/{pid}/mem", "rb", 0) as mem:
        for start, end in readable_mappings(pid):
            # In pieces, each read on by the needle's length less one: an
            # occurrence is counted in the piece where it starts.
            at = start
            while at < end:
                size = min(chunk, end - at)
                try:
                    mem.seek(at)
                    data = mem.read(min(size + len(needle) - 1, end - at))
                except (OSError, OverflowError, ValueError):
                    break
                count += data.count(needle)
                at += size
    return count


def clipboard_text():
    got = subprocess.run(["xsel", "--clipboard", "--output"], capture_output=True, timeout=10)
    return got.stdout.decode(errors="replace")


@scenario
def clipboard_owner_hygiene(ctx):
    """The background owner is a fresh image: the text given on the command
    line is not in its command line, and its memory holds one copy of it. A
    write that fails leaves the user's clipboard and no process."""
    ctx.ready()
    binary = ctx.helper.binary
    secret = "dictated-secret-" + os.urandom(6).hex()
    payload = json.dumps({"text": secret})
    run = subprocess.run([binary, "write-pasteboard", payload], capture_output=True, timeout=30)
    check(run.returncode == 0 and run.stderr == b"", f"write-pasteboard: {run.returncode} {run.stderr[:200]!r}")
    expect(json.loads(run.stdout), "write-pasteboard with the payload as an argument", success=True)
    # An owner of an earlier scenario's text ends once it sees this one
    # take the clipboard, a moment later on a busy machine.
    try:
        owners = wait_until("a single background owner", lambda: (o := clipboard_owners(binary)) and len(o) == 1 and o,
                            timeout=5)
    except Failure:
        raise Failure(f"{len(clipboard_owners(binary))} background owners after one write") from None
    owner = owners[0]
    with open(f"/proc/{owner}/cmdline", "rb") as handle:
        cmdline = handle.read()
    check(secret.encode() not in cmdline, f"the owner's command line carries the text: {cmdline[:200]!r}")
    with open(f"/proc/{owner}/environ", "rb") as handle:
        check(secret.encode() not in handle.read(), "the owner's environment carries the text")
    if sanitized(owner):
        ctx.log("the owner runs under AddressSanitizer: its copies of the text are not counted")
    else:
        copies = copies_in_memory(owner, secret.encode())
        check(copies == 1, f"the owner's memory holds {copies} copies of the text")
    check(clipboard_text() == secret, f"the clipboard serves {clipboard_text()!r}")

    # The user copies something; then a write too large for the clipboard.
    subprocess.run(["xsel", "--clipboard", "--input"], input=b"the user's own clipboard", timeout=10, check=True)
    wait_until("the earlier owner to end", lambda: not clipboard_owners(binary), timeout=5)
    huge = "x" * (17 * 1024 * 1024)
    failed = ctx.helper.run("write-pasteboard", {"text": huge}, timeout=60)
    expect(failed, "an oversized write-pasteboard", success=False, reason="pasteboard_write_failed")
    check(clipboard_text() == "the user's own clipboard", f"after a failed write the clipboard is {clipboard_text()!r}")
    check(not clipboard_owners(binary), "a failed write left a background owner")
    subprocess.run(["xsel", "--clipboard", "--clear"], capture_output=True, timeout=10)
