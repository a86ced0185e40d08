"""Scenarios of the helper against native Wayland applications.

Run through tests/desktop/wayland/run.sh, which starts a private Wayland
session of each kind first:

    tests/desktop/wayland/run.sh build/release/caretaker                 # every kind
    tests/desktop/wayland/run.sh build/release/caretaker sway:gtk3_entry # one

Every outcome is checked in the application itself (its accessibility tree
or what it prints when closed) or, for the clipboard, with wl-paste, another
client of the compositor. Applications run with GDK_BACKEND=wayland: native
Wayland windows, which the X11 side of the helper cannot see.
"""

import json
import os
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)

from desktop_lib import Helper, check, expect, target_of, utf16_length  # noqa: E402
from wayland_lib import Failure, Keeper, WaylandApp, active_window_of, wait_until, wl_paste  # noqa: E402

# Accents, a combining mark, CJK, an emoji, an emoji with a skin tone (two
# code points, one character), Greek and a mathematical sign.
HARD_PHRASE = "Grüße aus Köln — naïve café, 日本語 ☺ 😀 👍🏽 e\u0301 Ωμέγα ∑"

SCENARIOS = {}  # name -> (function, kinds)


def scenario(*kinds):
    def register(function):
        SCENARIOS[function.__name__] = (function, kinds)
        return function
    return register


class Context:
    def __init__(self, binary, kind, verbose):
        self.apps = []
        self.kind = kind
        self.helper = Helper(binary, self.log)
        self.lines = []
        self.verbose = verbose
        self.started = time.monotonic()
        self.keeper = Keeper()

    def log(self, line):
        self.lines.append(line)
        if self.verbose:
            print("    " + line, flush=True)

    def app(self, args, name, env=None):
        prefix = ["env"] + [f"{key}={value}" for key, value in (env or {}).items()] if env else []
        app = WaylandApp(prefix + args, name)
        self.apps.append(app)
        return app

    def close(self):
        for app in self.apps:
            app.stop()


def zenity_entry(ctx, title, initial, env=None):
    return ctx.app(["zenity", "--entry", f"--title={title}", "--text=Name", f"--entry-text={initial}"],
                   f"zenity entry '{title}'", env)


class Gtk4Entry(WaylandApp):
    """The GTK 4 test window, whose field is read from the state file it keeps."""

    def field(self):
        try:
            with open(self.state, encoding="utf-8") as handle:
                return json.load(handle)
        except (OSError, ValueError):
            return {"text": None, "caret": None}


def gtk4_entry(ctx, title, initial):
    state = os.path.join(os.environ["CARETAKER_DESKTOP_SESSION"], f"gtk4-{time.monotonic_ns()}.json")
    app = Gtk4Entry(["/usr/bin/python3", os.path.join(HERE, "gtk4_entry.py"), title, initial, state],
                    f"GTK 4 entry '{title}'")
    app.state = state
    ctx.apps.append(app)
    return app


def guard_of(frontmost):
    info = frontmost["targetInfo"]
    return {key: info[key] for key in ("pid", "bundleIdentifier", "windowId", "fingerprint") if key in info}


def the_whole_road(ctx, app, initial, expect_window_id, insertion=True, char_delay_ms=None):
    """Describe, insert, type the hard phrase, write the clipboard, paste it
    under the guard; the application prints what its field holds at the
    end, and that must be every piece in order. Without `insertion`, the
    element is only described, the caret put at the end by the seat's
    keyboard, and the text checked in what the application prints."""
    ct = ctx.helper
    check(ct.run("permission-status")["success"] is True, "permission-status is not granted")

    front = ct.run("describe-frontmost-application")
    expect(front, "describe-frontmost-application", success=True, usedMethod="frontmost-application")
    check(front["targetInfo"]["pid"] == app.pid, f"frontmost pid {front['targetInfo']['pid']}, expected {app.pid}")
    check(("windowId" in front["targetInfo"]) == expect_window_id,
          f"frontmost windowId present: {'windowId' in front['targetInfo']}, expected {expect_window_id}")

    described = ct.run("describe-focused-element")
    expect(described, "describe-focused-element", success=True, usedMethod="ax-inspect")
    info = described["targetInfo"]
    check(info["pid"] == app.pid and info["editable"] is True, f"described {info}")
    check(("windowId" in info) == expect_window_id, f"describe: windowId present: {'windowId' in info}")

    if insertion:
        check(info["role"] == "AXTextField", f"described as {info['role']}")
        end = utf16_length(initial)
        moved = ct.run("set-selection", {"range": {"location": end, "length": 0}})
        expect(moved, "set-selection to the end", success=True)
        inserted = ct.run("insert-text", {"text": "inserted", "expectedTarget": target_of(described)})
        expect(inserted, "insert-text", success=True, usedMethod="ax-value-selection")
        text = initial + " inserted "
        app.wait_text(text, "the inserted text")
    else:
        ctx.keeper.tap("End")
        text = initial

    payload = {"text": HARD_PHRASE, "expectedTarget": target_of(front)}
    if char_delay_ms is not None:
        payload["charDelayMs"] = char_delay_ms
    typed = ct.run("type-text", payload)
    expect(typed, "type-text", success=True, usedMethod="cg-event-unicode-typing")
    check(typed["typing"]["typedUnits"] == utf16_length(HARD_PHRASE), f"typing {typed['typing']}")
    text += HARD_PHRASE
    if insertion:
        app.wait_text(text, "the typed phrase")

    written = ct.run("write-pasteboard", {"text": " — pasted ✓", "sourceBundleIdentifier": "org.example.dictation"})
    expect(written, "write-pasteboard", success=True, usedMethod="pasteboard-write")
    check(written["pasteboard"]["textVerified"] is True, f"pasteboard {written['pasteboard']}")
    check(wl_paste("--no-newline") == " — pasted ✓".encode(), f"wl-paste reads {wl_paste('--no-newline')!r}")
    types = (wl_paste("--list-types") or b"").decode().split()
    for wanted in ("text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "x-kde-passwordManagerHint",
                   "org.nspasteboard.ConcealedType"):
        check(wanted in types, f"the clipboard offers {types}, without {wanted}")
    check(wl_paste("--type", "x-kde-passwordManagerHint") == b"secret", "the concealment hint is not 'secret'")

    pasted = ct.run("trigger-paste-shortcut", {"text": " — pasted ✓", "pasteGuard": guard_of(front)})
    expect(pasted, "trigger-paste-shortcut", success=True, usedMethod="cg-event-paste-shortcut-guarded")
    text += " — pasted ✓"
    if insertion:
        app.wait_text(text, "the pasted text")

    ctx.keeper.tap("Return")
    out = app.wait_exit()
    check(out == text + "\n", f"{app.name} printed {out!r}, expected {text!r}")


# ------------------------------------------------------------ native Wayland

@scenario("sway", "sway-xwayland")
def gtk3_entry(ctx):
    """GTK 3 (zenity), a native Wayland window: the whole road."""
    app = zenity_entry(ctx, "Entry", "Hello")
    app.wait_ready()
    the_whole_road(ctx, app, "Hello", expect_window_id=False)


@scenario("sway", "sway-xwayland")
def gtk4_entry_road(ctx):
    """GTK 4, a native Wayland window: the whole road."""
    app = gtk4_entry(ctx, "GTK 4 entry", "Hallo")
    app.wait_ready()
    # GTK 4 redraws after every key and answers the accessibility bus only
    # between frames: on a loaded machine a check right after a key can
    # wait longer than the bus allows (250 ms), which ends typing with
    # "focus_changed". A 20 ms pause leaves it the time to draw.
    the_whole_road(ctx, app, "Hallo", expect_window_id=False, char_delay_ms=20)


@scenario("sway-xwayland")
def x_client_on_xwayland(ctx):
    """An X client on the same session (GDK_BACKEND=x11): its window number
    comes from Xwayland, and keys and clipboard reach it too."""
    app = zenity_entry(ctx, "X entry", "Hello", env={"GDK_BACKEND": "x11"})
    app.wait_ready()
    the_whole_road(ctx, app, "Hello", expect_window_id=True)


@scenario("sway-xwayland")
def focus_between_x_and_wayland(ctx):
    """The focus moves from an X client to a native Wayland window and back:
    the frontmost application follows it both ways (Xwayland keeps no stale
    answer for a Wayland window), and typed keys land where the focus is."""
    ct = ctx.helper
    x_app = zenity_entry(ctx, "X entry", "x", env={"GDK_BACKEND": "x11"})
    x_app.wait_ready()
    front = ct.run("describe-frontmost-application")
    check(front["targetInfo"]["pid"] == x_app.pid and "windowId" in front["targetInfo"], f"frontmost {front}")

    w_app = zenity_entry(ctx, "Wayland entry", "w")
    w_app.wait_ready()
    front = ct.run("describe-frontmost-application")
    check(front["targetInfo"]["pid"] == w_app.pid, f"frontmost pid {front['targetInfo']['pid']}, expected {w_app.pid}")
    check("windowId" not in front["targetInfo"], "a native Wayland window got a window number")
    ct.run("set-selection", {"range": {"location": 1, "length": 0}})
    typed = ct.run("type-text", {"text": "ayland", "expectedTarget": target_of(front)})
    expect(typed, "type-text into the Wayland window", success=True)
    w_app.wait_text("wayland", "the typed text in the Wayland window")
    check(x_app.field()["text"] == "x", f"the X window received {x_app.field()['text']!r}")

    w_app.stop()
    x_app.wait_ready()
    front = ct.run("describe-frontmost-application")
    check(front["targetInfo"]["pid"] == x_app.pid, f"frontmost pid {front['targetInfo']['pid']} after the Wayland window closed")


@scenario("sway", "sway-xwayland")
def secure_and_guards(ctx):
    """A focused password field is secure input: typing and the guarded
    paste refuse, and nothing reaches the field. Typing stops when the focus
    moves to another window; keys the user holds do not change the helper's."""
    ct = ctx.helper
    password = ctx.app(["zenity", "--password", "--title=Login"], "zenity password")
    password.wait_ready(roles={"password text"})
    check(ct.run("secure-input-status").get("secureInputEnabled") is True, "secure input is off in a password field")
    front = ct.run("describe-frontmost-application")
    typed = ct.run("type-text", {"text": "hunter2", "expectedTarget": target_of(front)})
    expect(typed, "type-text into a password field", success=False, reason="typing_aborted")
    check(typed["typing"]["abortReason"] == "secure_input", f"typing {typed['typing']}")
    ct.run("write-pasteboard", {"text": "hunter2"})
    pasted = ct.run("trigger-paste-shortcut", {"text": "hunter2", "pasteGuard": guard_of(front)})
    expect(pasted, "guarded paste into a password field", success=False, reason="secure_input_active")
    check(password.field()["text"] == "", "the password field received text")
    password.stop()

    first = zenity_entry(ctx, "First", "one")
    first.wait_ready()
    check(ct.run("secure-input-status").get("secureInputEnabled") is False, "secure input on in a plain entry")
    front = ct.run("describe-frontmost-application")
    ct.run("set-selection", {"range": {"location": 3, "length": 0}})
    # Shift held on the seat's own keyboard: the helper's keys carry their
    # own modifiers, so the text keeps its case.
    ctx.keeper.send("down", "Shift_L")
    try:
        kept = ct.run("type-text", {"text": " abc", "expectedTarget": target_of(front)})
    finally:
        ctx.keeper.send("up", "Shift_L")
    expect(kept, "type-text with Shift held", success=True)
    first.wait_text("one abc", "lower-case text with Shift held")

    # A long, slow text; a second window takes the focus meanwhile.
    pending = ct.start("type-text", {"text": "x" * 200, "charDelayMs": 50, "expectedTarget": target_of(front)})
    wait_until("the first characters (or the helper's end)",
               lambda: len(first.field()["text"]) > len("one abc") + 2 or pending.process.poll() is not None,
               timeout=10)
    if pending.process.poll() is not None:
        early = pending.result()
        raise Failure(f"typing ended before the focus moved: {json.dumps(early, ensure_ascii=False)}")
    second = zenity_entry(ctx, "Second", "two")
    second.wait_ready()
    stopped = pending.result(timeout=30)
    expect(stopped, "type-text while the focus moves", success=False, reason="typing_aborted")
    check(stopped["typing"]["abortReason"] == "focus_changed", f"typing {stopped['typing']}")
    # On Wayland the helper learns that the focus moved only from the toolkit
    # (the window it marks active on the accessibility bus), which follows
    # the compositor: the one key already on its way when the compositor
    # moved the keyboard may land in the new window (it replaces the
    # entry's selected text). More than that is a fault.
    typed_count = stopped["typing"]["typedCharacters"]
    after_typing = second.field()["text"]
    stray = after_typing == "x"
    check(after_typing in ("two", "x"), f"the second window received {after_typing!r}")
    held = first.field()["text"]
    counts = (typed_count, typed_count - 1) if stray else (typed_count,)
    check(any(held == "one abc" + "x" * n for n in counts),
          f"the first window holds {held!r} after {typed_count} typed characters")
    if stray:
        ctx.log("one key in flight reached the new window")

    guard = guard_of(front)
    refused = ct.run("trigger-paste-shortcut", {"pasteGuard": guard})
    expect(refused, "guarded paste after the focus moved", success=False, reason="target_changed_before_paste")
    check(second.field()["text"] == after_typing, "the paste reached the second window")


@scenario("sway", "sway-xwayland", "weston")
def caps_lock_honest(ctx):
    """No Wayland protocol reads or sets the seat's caps lock: both commands
    say so instead of answering a state nobody read."""
    ct = ctx.helper
    for command, payload, method in (("get-caps-lock-state", None, "caps-lock-get"),
                                     ("set-caps-lock-state", {"capsLockEnabled": True}, "caps-lock-set")):
        answer = ct.run(command, payload)
        expect(answer, command, success=False, reason="caps_lock_service_unavailable", usedMethod=method)
        check("capsLock" not in answer, f"{command} reported a state: {answer.get('capsLock')}")


@scenario("sway")
def clipboard_lifetime(ctx):
    """The clipboard outlives the helper, and its background owner ends when
    another client takes the selection."""
    ct = ctx.helper
    written = ct.run("write-pasteboard", {"text": "kept after exit"})
    expect(written, "write-pasteboard", success=True)
    check(wl_paste("--no-newline") == b"kept after exit", "the text is gone once the helper exited")
    owners = lambda: subprocess.run(["pgrep", "-x", "-f", "caretaker-wayland-selection-owner"],  # noqa: E731
                                    capture_output=True, text=True).stdout.split()
    check(len(owners()) >= 1, "no background owner serves the selection")
    subprocess.run(["wl-copy", "someone else"], check=True, timeout=10)
    wait_until("the background owner to end after the takeover", lambda: not owners(), timeout=5)
    check(wl_paste("--no-newline") == b"someone else", "the takeover did not hold")


def compositor_pid():
    with open(os.path.join(os.environ["CARETAKER_DESKTOP_SESSION"], "env"), encoding="utf-8") as handle:
        for line in handle:
            if line.startswith("# compositor-pid="):
                return int(line.split("=", 1)[1])
    raise Failure("the session names no compositor pid")


@scenario("sway")
def hung_compositor(ctx):
    """A stopped compositor: every run still ends within a bounded time with
    one line, nothing is claimed that did not go out, and insertion through
    the accessibility bus still works."""
    import signal
    ct = ctx.helper
    app = zenity_entry(ctx, "Entry", "Hello")
    app.wait_ready()
    front = ct.run("describe-frontmost-application")
    sway = compositor_pid()
    os.kill(sway, signal.SIGSTOP)
    try:
        for command, payload, reason in (
                ("type-text", {"text": "typed", "expectedTarget": target_of(front)}, "event_source_unavailable"),
                ("trigger-paste-shortcut", {}, "event_source_unavailable"),
                ("write-pasteboard", {"text": "clip"}, "pasteboard_write_failed")):
            started = time.monotonic()
            answer = ct.run(command, payload, timeout=10)
            took = time.monotonic() - started
            expect(answer, f"{command} with the compositor stopped", success=False, reason=reason)
            check(took < 3.0, f"{command} took {took:.1f} s with the compositor stopped")
        ct.run("set-selection", {"range": {"location": 5, "length": 0}})
        inserted = ct.run("insert-text", {"text": "inserted"})
        expect(inserted, "insert-text with the compositor stopped", success=True)
        app.wait_text("Hello inserted ", "the inserted text")
    finally:
        os.kill(sway, signal.SIGCONT)


# --------------------------------------------------- a compositor without them

@scenario("weston")
def weston_honest(ctx):
    """A compositor without virtual keyboard or data control: insertion
    through the accessibility bus still works; typing, the clipboard and the
    paste fail with their reasons and nothing reaches the field."""
    ct = ctx.helper
    app = zenity_entry(ctx, "Entry", "Hello")
    app.wait_ready()
    front = ct.run("describe-frontmost-application")
    expect(front, "describe-frontmost-application", success=True)
    ct.run("set-selection", {"range": {"location": 5, "length": 0}})
    inserted = ct.run("insert-text", {"text": "inserted"})
    expect(inserted, "insert-text", success=True)
    app.wait_text("Hello inserted ", "the inserted text")

    typed = ct.run("type-text", {"text": "typed", "expectedTarget": target_of(front)})
    expect(typed, "type-text without a virtual keyboard", success=False, reason="event_source_unavailable")
    written = ct.run("write-pasteboard", {"text": "clip"})
    expect(written, "write-pasteboard without data control", success=False, reason="pasteboard_write_failed")
    pasted = ct.run("trigger-paste-shortcut", {"pasteGuard": guard_of(front)})
    expect(pasted, "trigger-paste-shortcut without a virtual keyboard", success=False,
           reason="event_source_unavailable")
    time.sleep(0.3)
    check(app.field()["text"] == "Hello inserted ", f"the field holds {app.field()['text']!r}")


# ------------------------------------------------------------------ runner

def main(argv):
    if len(argv) < 3:
        print(f"usage: {argv[0]} <caretaker> <kind> [scenario ...]", file=sys.stderr)
        return 2
    binary, kind = argv[1], argv[2]
    names = argv[3:] or [n for n, (_, kinds) in SCENARIOS.items() if kind in kinds]
    unknown = [n for n in names if n not in SCENARIOS]
    if unknown:
        print(f"unknown scenario(s): {' '.join(unknown)}; known: {' '.join(SCENARIOS)}", file=sys.stderr)
        return 2
    verbose = os.environ.get("CARETAKER_DESKTOP_VERBOSE") == "1"
    passed = failed = 0
    for name in names:
        ctx = Context(binary, kind, verbose)
        print(f"== {kind}: {name}", flush=True)
        try:
            SCENARIOS[name][0](ctx)
            outcome = "PASS"
            passed += 1
        except Exception as error:  # a failed check or a broken tool: report, go on
            outcome = "FAIL"
            failed += 1
            message = str(error) if isinstance(error, Failure) else traceback.format_exc()
            if not verbose:
                for line in ctx.lines[-6:]:
                    print("    " + line)
            print(f"   {message}")
        finally:
            ctx.close()
        print(f"{outcome} {kind}: {name} ({time.monotonic() - ctx.started:.1f} s)", flush=True)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
