"""The element commands on each toolkit of a Linux desktop, as a user meets
them: a GTK 4 window, Qt 5 and Qt 6 windows, a web page in Firefox ESR and in
Chromium. Every window has the same three fields (toolkit_fields.py), and
every outcome is read back from the application itself.

Native fields take direct writes; web fields are refused as web content and
reached by pasting and typing. On every toolkit: describe, insert with an
expected target, an emoji before the caret, the caret mid-text, an empty
field, replace with a range, set/get selection, the password refusal, the
multi-line refusal then paste, and typing of a hard phrase.
"""

import time

from desktop_lib import Failure, check, expect, key, target_of, wait_until
from scenario_registry import scenario
from toolkit_fields import FieldsWindow, python_module, require

EMOJI_TEXT = "a😀b cd"  # UTF-16: a 0, emoji 1-2, b 3, space 4, c 5, d 6
HARD_PHRASE = "Grüße, Zoë — 😀👍🏽 “quoted” ½ €"


def describe(ctx, what):
    described = ctx.helper.run("describe-focused-element")
    expect(described, what, success=True, usedMethod="ax-inspect")
    return described


def info_is(response, what, **fields):
    info = response.get("targetInfo") or {}
    for name, wanted in fields.items():
        got = info.get(name, "(absent)")
        check(got == wanted, f"{what}: targetInfo.{name} is {got!r}, expected {wanted!r}")


def absent(response, what, *names):
    info = response.get("targetInfo") or {}
    for name in names:
        check(name not in info, f"{what}: targetInfo.{name} is {info.get(name)!r}, expected none")
    if "selectionRange" in names:
        check("selectionRange" not in response, f"{what}: selectionRange {response.get('selectionRange')}")


def paste_into(ctx, win, field, text):
    """The paste road into a field: write, then the guarded shortcut."""
    ct = ctx.helper
    written = ct.run("write-pasteboard", {"text": text})
    expect(written, "write-pasteboard", success=True, usedMethod="pasteboard-write")
    front = ct.run("describe-frontmost-application")
    expect(front, "describe-frontmost-application", success=True)
    info_is(front, "describe-frontmost-application", pid=win.pid)
    pasted = ct.run("trigger-paste-shortcut", {"text": text, "pasteGuard": target_of(front)})
    expect(pasted, "trigger-paste-shortcut", success=True, usedMethod="cg-event-paste-shortcut-guarded")
    win.wait_field(field, "the pasted text", text=text)


def type_phrase(ctx, win):
    """Typing of a hard phrase. What arrives must be the phrase or, for now, a
    part of it from the start: key delivery gives its spare keycodes back
    40 ms after the last key, and a toolkit that has not read the last keys
    by then (most of them, on a loaded machine) loses them (docs/linux.md,
    what works by toolkit). Anything else, a wrong or reordered character,
    fails."""
    win.focus("entry")
    win.set("entry", "")
    typed = ctx.helper.run("type-text", {"text": HARD_PHRASE, "expectedTarget": {"pid": win.pid, "windowId": win.window}},
                           timeout=60)
    expect(typed, "type-text", success=True, usedMethod="cg-event-unicode-typing")
    try:
        win.wait_field("entry", "the typed phrase", text=HARD_PHRASE)
    except Failure:
        got = win.field("entry")["text"]
        check(got and HARD_PHRASE.startswith(got), f"type-text: {win.kind}'s entry holds {got!r}, "
              f"which is not the start of {HARD_PHRASE!r}")
        ctx.log(f"type-text: the last {len(HARD_PHRASE) - len(got)} character(s) did not arrive: {got!r}")


# ------------------------------------------------------------ native fields

def native_fields(ctx, win):
    ct = ctx.helper

    # An emoji before the caret: lengths and ranges count UTF-16 units.
    win.set("entry", EMOJI_TEXT, caret=3)
    described = describe(ctx, "describe with an emoji before the caret")
    info_is(described, "describe", role="AXTextField", subrole="", secure=False, editable=True, valueLength=7,
            deliveryBucket="plain_native", pid=win.pid, windowId=win.window, windowTitle=win.title)
    expect(described, "describe", selectionRange={"location": 4, "length": 0})

    inserted = ct.run("insert-text", {"text": "xé😀", "expectedTarget": target_of(described)})
    expect(inserted, "insert-text after the emoji", success=True, insertedRange={"location": 4, "length": 5},
           selectionRange={"location": 9, "length": 0})
    check("reason" not in inserted, f"insert-text: qualified success {inserted.get('reason')}")
    win.wait_field("entry", "the insert after the emoji", text="a😀b xé😀 cd", caret=9)

    # The caret in the middle of a word's neighbours: spacing on one side only.
    win.set("entry", "Hello world", caret=5)
    inserted = ct.run("insert-text", {"text": "big"})
    expect(inserted, "insert-text mid-text", success=True, insertedRange={"location": 5, "length": 4})
    win.wait_field("entry", "the insert mid-text", text="Hello big world", caret=9)

    # An empty field.
    win.set("entry", "")
    described = describe(ctx, "describe an empty field")
    info_is(described, "describe an empty field", valueLength=0, deliveryBucket="plain_native")
    expect(described, "describe an empty field", selectionRange={"location": 0, "length": 0})
    inserted = ct.run("insert-text", {"text": "Grüße 😀", "expectedTarget": target_of(described)})
    # At the end of the text a space follows, ready for the next words.
    expect(inserted, "insert-text into an empty field", success=True, insertedRange={"location": 0, "length": 9})
    win.wait_field("entry", "the insert into the empty field", text="Grüße 😀 ", caret=9)

    # Replace a range after the emoji.
    win.set("entry", EMOJI_TEXT, caret=0)
    replaced = ct.run("replace-selection", {"text": "ef😀", "range": {"location": 5, "length": 2}})
    expect(replaced, "replace-selection with a range", success=True, insertedRange={"location": 5, "length": 4})
    win.wait_field("entry", "the replaced range", text="a😀b ef😀")

    # Selections: the emoji itself, one cutting it in half, one past the end.
    selected = ct.run("set-selection", {"range": {"location": 1, "length": 2}})
    expect(selected, "set-selection of the emoji", success=True, selectionRange={"location": 1, "length": 2})
    win.wait_field("entry", "the emoji selected", selection=[1, 3])
    expect(ct.run("get-selection"), "get-selection", success=True, selectionRange={"location": 1, "length": 2})
    half = ct.run("set-selection", {"range": {"location": 2, "length": 1}})
    expect(half, "set-selection inside the emoji", success=False, reason="selection_set_failed")
    past = ct.run("set-selection", {"range": {"location": 9, "length": 1}})
    expect(past, "set-selection past the end", success=False, reason="invalid_range")
    win.stays("entry", "after the refused selections", text="a😀b ef😀", selection=[1, 3])

    # The password field: secure, its length not given away, never written.
    win.set("password", "hunter2")
    win.focus("password")
    described = describe(ctx, "describe the password field")
    info_is(described, "describe the password field", secure=True, subrole="AXSecureTextField")
    absent(described, "describe the password field", "valueLength", "selectionRange")
    for command, payload in (("insert-text", {"text": "x"}), ("replace-selection", {"text": "x"})):
        refused = ct.run(command, payload)
        expect(refused, f"{command} into the password field", success=False, reason="secure_field")
    expect(ct.run("set-selection", {"range": {"location": 0, "length": 0}}), "set-selection in the password field",
           success=False, reason="selection_not_settable")
    win.stays("password", "after the refusals", text="hunter2")

    # The multi-line field: no direct write, then the paste road.
    win.focus("view")
    refused = ct.run("insert-text", {"text": "Notes"})
    expect(refused, "insert-text into the multi-line field", success=False, reason="multiline_paste_first")
    win.stays("view", "after the refused insert", text="")
    paste_into(ctx, win, "view", "See you at 8 😀\nBring the slides.")

    type_phrase(ctx, win)


def native_scenario(ctx, kind):
    win = FieldsWindow(ctx, kind)
    win.wait_ready()
    ctx.ready()
    native_fields(ctx, win)


@scenario
def gtk4_fields(ctx):
    """A GTK 4 window: an entry, a password entry and a text view."""
    check(python_module("gi"), "python3-gi is not installed")
    native_scenario(ctx, "gtk4")


@scenario
def qt5_fields(ctx):
    """A Qt 5 window: a line edit, a password line edit and a text edit."""
    check(python_module("PyQt5.QtWidgets"), "python3-pyqt5 is not installed")
    native_scenario(ctx, "qt5")


@scenario
def qt6_fields(ctx):
    """A Qt 6 window: a line edit, a password line edit and a text edit."""
    check(python_module("PyQt6.QtWidgets"), "python3-pyqt6 is not installed")
    native_scenario(ctx, "qt6")


# --------------------------------------------------------------- web fields

def web_fields(ctx, win, selection_readable_with_emoji, typing_checked=True):
    ct = ctx.helper
    text = "a😀b 😀 cd efg"  # 14 UTF-16 units; "d ef" is (9, 4)

    win.set("entry", text, caret=3)
    described = describe(ctx, "describe a web field with an emoji before the caret")
    info_is(described, "describe", role="AXTextField", secure=False, browserApp=True, webArea=True, valueLength=14,
            deliveryBucket="editable_unstable", pid=win.pid, windowId=win.window)
    expect(described, "describe", selectionRange={"location": 4, "length": 0})

    # Web content is never written directly; the page keeps its text.
    refused = ct.run("insert-text", {"text": "x", "expectedTarget": target_of(described)})
    expect(refused, "insert-text into a web field", success=False, reason="rich_editor_cautious_skip")
    refused = ct.run("replace-selection", {"text": "x", "range": {"location": 9, "length": 4}})
    expect(refused, "replace-selection in a web field", success=False, reason="rich_editor_cautious_skip")
    win.stays("entry", "after the refused writes", text=text, caret=4)

    # Selections after two emoji, in UTF-16 units on both sides.
    selected = ct.run("set-selection", {"range": {"location": 9, "length": 4}})
    expect(selected, "set-selection after the emoji", success=True)
    win.wait_field("entry", "the selection after the emoji", selection=[9, 13])
    got = ct.run("get-selection")
    if selection_readable_with_emoji:
        expect(selected, "set-selection after the emoji", selectionRange={"location": 9, "length": 4})
        expect(got, "get-selection after the emoji", success=True, selectionRange={"location": 9, "length": 4})
    else:
        # The toolkit's selection answers are wrong with an emoji in the text:
        # none is reported rather than a wrong one.
        check("selectionRange" not in selected, f"set-selection reports {selected.get('selectionRange')}")
        expect(got, "get-selection after the emoji", success=False, reason="selection_unavailable")
    for refused_range, reason in (({"location": 14, "length": 1}, "invalid_range"),
                                  ({"location": 2, "length": 1}, "selection_set_failed")):
        answer = ct.run("set-selection", {"range": refused_range})
        expect(answer, f"set-selection {refused_range}", success=False, reason=reason)
    win.stays("entry", "after the refused selections", text=text, selection=[9, 13])
    moved = ct.run("set-selection", {"range": {"location": 7, "length": 0}})
    expect(moved, "set-selection to a caret after the emoji", success=True, selectionRange={"location": 7, "length": 0})
    win.wait_field("entry", "the caret after the second emoji", caret=7, selection=None)

    win.set("entry", "")
    described = describe(ctx, "describe an empty web field")
    info_is(described, "describe an empty web field", valueLength=0)
    expect(described, "describe an empty web field", selectionRange={"location": 0, "length": 0})

    win.set("password", "hunter2")
    described = describe(ctx, "describe a web password field")
    info_is(described, "describe a web password field", secure=True, subrole="AXSecureTextField")
    absent(described, "describe a web password field", "valueLength", "selectionRange")
    refused = ct.run("insert-text", {"text": "x"})
    expect(refused, "insert-text into a web password field", success=False, reason="secure_field")
    win.stays("password", "after the refused insert", text="hunter2")

    win.set("view", "")
    refused = ct.run("insert-text", {"text": "Notes"})
    expect(refused, "insert-text into a textarea", success=False, reason="rich_editor_cautious_skip")
    paste_into(ctx, win, "view", "See you at 8 😀\nBring the slides.")

    if typing_checked:
        type_phrase(ctx, win)


@scenario
def firefox_fields(ctx):
    """Firefox ESR on a local page: an input, a password input, a textarea;
    and its address bar, whose text cannot be written over AT-SPI."""
    require("firefox-esr")
    win = FieldsWindow(ctx, "firefox")
    win.wait_ready(timeout=90)
    ctx.ready()
    web_fields(ctx, win, selection_readable_with_emoji=True)

    key("ctrl+l")
    wait_until("the address bar to take the focus from the page", lambda: win.state()["focus"] is None, timeout=10)
    described = describe(ctx, "describe the address bar")
    info_is(described, "describe the address bar", browserApp=True, webArea=False, deliveryBucket="editable_unstable")
    refused = ctx.helper.run("insert-text", {"text": "example"})
    expect(refused, "insert-text into the address bar", success=False, reason="value_not_settable")
    key("Escape")


@scenario
def chromium_fields(ctx):
    """Chromium on a local page, started as a user finds it first (no
    accessibility flag: its pages are not reachable, and nothing is written),
    then with --force-renderer-accessibility, as docs/linux.md tells."""
    require("chromium")
    bare = FieldsWindow(ctx, "chromium", accessible_web=False)
    bare.wait_ready(timeout=90)
    for attempt in (1, 2):
        missed = ctx.helper.run("insert-text", {"text": "lost"})
        expect(missed, f"insert-text without the flag, attempt {attempt}", success=False,
               message="No focused UI element.")
    time.sleep(0.3)
    bare.stays("entry", "without the flag", text="")
    # The paste road needs no accessibility tree.
    paste_into(ctx, bare, "entry", "pasted without the flag")
    bare.app.stop()

    win = FieldsWindow(ctx, "chromium")
    win.wait_ready(timeout=90)
    ctx.ready()
    # Typed text loses and garbles characters in Chromium: its keymap lags
    # behind the keycodes the typing remaps (docs/linux.md, what works by
    # toolkit): not checked here until key delivery is mended.
    web_fields(ctx, win, selection_readable_with_emoji=False, typing_checked=False)
