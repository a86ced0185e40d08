"""The example client (examples/dictate.py) on real applications: it delivers
a phrase by the recipe of the protocol reference, and the application itself
shows where the phrase went (its accessibility tree, what it prints on
closing): a GTK entry takes it directly, a GTK text view and a field of a web
page by the guarded paste, a password field not at all."""

import json
import os
import subprocess
import sys
import tempfile

from desktop_lib import check, click_button, field_state, find_role, key, wait_until
from scenario_registry import scenario

CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "dictate.py")


def dictate(ctx, phrase, *options):
    """Runs the client against the desktop; returns its exit status and report."""
    done = subprocess.run([sys.executable, CLIENT, "--helper", ctx.helper.binary, "--report", *options, phrase],
                          capture_output=True, text=True, timeout=120)
    ctx.log(f"$ dictate.py {' '.join(options)} {phrase!r}")
    ctx.log(done.stdout.rstrip("\n") + (f"\n{done.stderr}" if done.stderr else ""))
    try:
        report = json.loads(done.stdout)
    except ValueError:
        report = None
    check(isinstance(report, dict), f"the client printed no report: {done.stdout!r} {done.stderr!r}")
    return done.returncode, report


def expect_report(status, report, wanted_status, **wanted):
    check(status == wanted_status, f"the client exited {status}, expected {wanted_status}: {report}")
    for name, value in wanted.items():
        check(report.get(name) == value, f"the client's {name} is {report.get(name)!r}, expected {value!r}: {report}")


@scenario
def client_entry(ctx):
    """A GTK entry holding "Lunch", all of it selected by GTK on focus: with
    --after-selection the phrase goes in directly behind it."""
    app = ctx.app(["zenity", "--entry", "--title=Client", "--text=Subject", "--entry-text=Lunch"], "zenity entry")
    app.wait_ready()
    ctx.ready()
    status, report = dictate(ctx, "with Sam", "--after-selection")
    expect_report(status, report, 0, delivered=True, road="insert")
    app.wait_text("Lunch with Sam ", "the phrase in the entry")
    key("Return")
    out = app.wait_exit()
    check(out == "Lunch with Sam \n", f"zenity printed {out!r}")


@scenario
def client_password(ctx):
    """A password field: nothing is delivered, by any road."""
    app = ctx.app(["zenity", "--password", "--title=Login"], "zenity password")
    app.wait_ready(roles={"password text"})
    ctx.ready()
    status, report = dictate(ctx, "hunter2")
    expect_report(status, report, 1, delivered=False, reason="secure_field")
    commands = [step[0] for step in report["steps"]]
    check(commands == ["describe-frontmost-application", "get-focused-element"],
          f"the client ran {commands} against a password field")
    count = find_role(app.pid, "password text").queryText().characterCount
    check(count == 0, f"the password field holds {count} characters")


@scenario
def client_text_view(ctx):
    """A multi-line GTK text view refuses the direct write; the client pastes,
    guarded by the application in front, and sees the text land."""
    app = ctx.app(["zenity", "--text-info", "--editable", "--title=Notes"], "zenity text-info")
    node = app.wait_ready(roles={"text"}, grab="text")
    ctx.ready()
    phrase = "See you at eight.\nBring the slides."
    status, report = dictate(ctx, phrase)
    expect_report(status, report, 0, delivered=True, road="paste", why="multiline_paste_first")
    wait_until("the pasted phrase in the text view", lambda: field_state(node)["text"] == phrase, timeout=5)
    pastes = sum(1 for command, _ in report["steps"] if command == "trigger-paste-shortcut")
    check(pastes == 1, f"the client posted {pastes} pastes")
    click_button(app.pid, "OK")
    out = app.wait_exit()
    check(out.rstrip("\n") == phrase, f"zenity printed {out!r}")


WEB_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Sign up</title></head>
<body><label>Name <input id="name" value="Ada"></label>
<script>const field = document.getElementById("name"); field.focus(); field.setSelectionRange(3, 3);</script>
</body></html>"""


@scenario
def client_web_field(ctx):
    """A text field of a web page in Chromium is web content: the client
    pastes into it, and the page's field shows the phrase."""
    folder = tempfile.mkdtemp(prefix="caretaker-client-web-")
    page = os.path.join(folder, "field.html")
    with open(page, "w", encoding="utf-8") as handle:
        handle.write(WEB_PAGE)
    app = ctx.app(["chromium", "--force-renderer-accessibility", "--no-sandbox", "--no-first-run",
                   "--no-default-browser-check", "--disable-gpu", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--password-store=basic",
                   "--ozone-platform=x11", f"--user-data-dir={folder}/profile", "--window-size=1000,700",
                   "file://" + page], "chromium")
    try:
        node = app.wait_ready(roles={"entry"}, timeout=60)
        ctx.ready()
        status, report = dictate(ctx, " Lovelace", "--after-selection")
        expect_report(status, report, 0, delivered=True, road="paste", why="rich_editor_cautious_skip")
        try:
            wait_until("the pasted phrase", lambda: field_state(node)["text"] == "Ada Lovelace", timeout=10)
        except AssertionError as failure:
            raise AssertionError(f"{failure}: the web field holds {field_state(node)}") from None
    finally:
        app.stop()
        subprocess.run(["rm", "-rf", folder])
