"""Every run bounded, whatever the desktop does: an X server that stops
(before the run, or while it types), an application that answers slowly, a
clipboard owner that trickles its text, and standard output closed or
unread with a live X connection.

The run's own bound is 2 s (plus the pauses typing was asked for); the checks
allow 6 s for a loaded machine, and check that the answer is the failure of
the step that ran out of time, never a success for text that did not go out.
"""

import os
import signal
import subprocess
import threading
import time

from desktop_lib import check, expect, target_of, wait_until
from scenario_registry import scenario

BOUND_SECONDS = 6.0
HERE = os.path.dirname(os.path.abspath(__file__))


def entry(ctx, name, initial=None):
    args = ["zenity", "--entry", f"--title={name}", "--text=Name"]
    if initial is not None:
        args.append(f"--entry-text={initial}")
    return ctx.app(args, f"zenity entry '{name}'")


def xvfb_pid():
    with open(os.path.join(os.environ["CARETAKER_DESKTOP_SESSION"], "env"), encoding="utf-8") as handle:
        for line in handle:
            if line.startswith("# xvfb-pid="):
                return int(line.split("=", 1)[1])
    raise AssertionError("the private desktop's env file names no Xvfb")


def timed(ctx, command, payload=None):
    started = time.monotonic()
    answer = ctx.helper.run(command, payload, timeout=20)
    return answer, time.monotonic() - started


class Stalling:
    """Stops a process for `stopped` seconds out of every `stopped + running`:
    an application that answers one request now and then."""

    def __init__(self, pid, stopped=0.178, running=0.002):
        self.pid, self.stopped, self.running = pid, stopped, running
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self.done.is_set():
            os.kill(self.pid, signal.SIGSTOP)
            self.done.wait(self.stopped)
            os.kill(self.pid, signal.SIGCONT)
            self.done.wait(self.running)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()
        os.kill(self.pid, signal.SIGCONT)
        return False


@scenario
def stopped_x_server(ctx):
    """The X server stopped before the run (SIGSTOP): its socket accepts and
    never answers. Every command answers one line within the bound, as a
    machine without a display, and nothing is typed or pasted."""
    app = entry(ctx, "Stopped server", initial="kept")
    app.wait_ready()
    described = ctx.helper.run("describe-focused-element")
    expect(described, "describe before the stop", success=True)
    target = target_of(described)
    ctx.ready()
    commands = [
        ("secure-input-status", None, None),
        ("permission-status", None, False),
        ("get-focused-element", None, False),
        ("insert-text", {"text": "late", "expectedTarget": target}, False),
        ("write-pasteboard", {"text": "late"}, False),
        ("trigger-paste-shortcut", {"text": "late", "pasteGuard": target}, False),
        ("type-text", {"text": "late", "expectedTarget": target}, False),
        ("get-caps-lock-state", None, False),
    ]
    server = xvfb_pid()
    os.kill(server, signal.SIGSTOP)
    try:
        for command, payload, success in commands:
            answer, took = timed(ctx, command, payload)
            check(took <= BOUND_SECONDS, f"{command} with the X server stopped took {took:.2f} s")
            if success is not None:
                expect(answer, f"{command} with the X server stopped", success=success)
    finally:
        os.kill(server, signal.SIGCONT)
    app.wait_text("kept", "the field after the X server resumed")
    expect(ctx.helper.run("describe-focused-element"), "describe once the server answers again", success=True)


@scenario
def x_server_stops_while_typing(ctx):
    """The X server stops while the helper types: the run ends within its
    bound (grown by the pauses it was asked for), reports typing stopped,
    and counts no character it did not send."""
    app = entry(ctx, "Typing stop")
    app.wait_ready()
    described = ctx.helper.run("describe-focused-element")
    target = target_of(described)
    ctx.ready()
    text = "abcdefghijklmnopqrstuvwxyz" * 4
    pending = ctx.helper.start("type-text", {"text": text, "expectedTarget": target, "charDelayMs": 50})
    wait_until("the first typed characters", lambda: len(app.field()["text"]) >= 3, timeout=10, interval=0.02)
    server = xvfb_pid()
    os.kill(server, signal.SIGSTOP)
    stopped = time.monotonic()
    try:
        answer = pending.result(timeout=30)
        took = time.monotonic() - stopped
    finally:
        os.kill(server, signal.SIGCONT)
    typing = answer.get("typing") or {}
    check(took <= BOUND_SECONDS, f"type-text went on {took:.2f} s after the X server stopped")
    expect(answer, "type-text with the X server stopped", success=False, reason="typing_aborted")
    typed = typing.get("typedCharacters", -1)
    check(0 < typed < len(text), f"typedCharacters {typed} of {len(text)}")
    # Every character counted went out: the field holds at least those.
    wait_until("the field to show every counted character",
               lambda: app.field()["text"] == text[:len(app.field()["text"])]
               and len(app.field()["text"]) >= typed, timeout=10)


@scenario
def slow_application(ctx):
    """An application that answers one request now and then (stopped 178 ms
    of every 180 ms): every run ends within the bound; what it answers is
    true (the focused field, or the failure of the step that ran out of
    time), an insertion lands at most once and is never reported for a field
    that did not get it."""
    app = entry(ctx, "Slow", initial="slow")
    app.wait_ready()
    described = ctx.helper.run("describe-focused-element")
    expect(described, "describe before the slowdown", success=True)
    target = target_of(described)
    ctx.ready()
    answers = []
    with Stalling(app.pid):
        for command, payload in (("get-focused-element", None),
                                 ("insert-text", {"text": "more", "expectedTarget": target})):
            answer, took = timed(ctx, command, payload)
            answers.append((command, answer))
            ctx.log(f"{command} against the slow application: {took:.2f} s")
            check(took <= BOUND_SECONDS, f"{command} against a slow application took {took:.2f} s")
    focused = answers[0][1]
    if focused.get("success"):
        check((focused.get("targetInfo") or {}).get("pid") == app.pid,
              f"get-focused-element named another process: {focused}")
    else:
        expect(focused, "get-focused-element out of time", reason="invalid_arguments",
               message="No focused UI element.")
    # The entry opens with its text selected: an insertion replaces it.
    inserted = answers[1][1]
    # Out of time, the insert fails as a focus step that could not finish or
    # as a write that was sent and not confirmed; the field never changed, so
    # no answer may say it did, or that it cannot take text.
    if not inserted.get("success"):
        check(inserted.get("reason") in ("invalid_arguments", "selected_text_sent_unverified",
                                         "post_value_unverified", "value_set_failed"),
              f"insert-text against a slow application answered {inserted}")
        if inserted.get("reason") == "invalid_arguments":
            check(inserted.get("message") == "No focused UI element.", f"insert-text answered {inserted}")
    try:
        wait_until("the application to finish what it was sent", lambda: app.field()["text"] in ("slow", "more"),
                   timeout=10)
    except AssertionError:
        pass
    text = app.field()["text"]
    check(text in ("slow", "more"), f"the field holds {text!r} after the slow insert")
    if inserted.get("success"):
        check(text == "more", f"insert-text reported success but the field holds {text!r}")


@scenario
def trickling_clipboard_owner(ctx):
    """A clipboard owner that sends its text in tiny pieces, slowly: the
    paste check stops reading within the bound, refuses as a changed
    clipboard, and posts no paste."""
    app = entry(ctx, "Trickle", initial="field")
    app.wait_ready()
    text = "trickled text " * 150
    owner = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "apps", "trickle_clipboard_owner.py"), text],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        check(owner.stdout.readline().strip() == "owned", "the trickling owner did not take CLIPBOARD")
        ctx.ready()
        answer, took = timed(ctx, "trigger-paste-shortcut", {"text": text})
        check(took <= BOUND_SECONDS, f"trigger-paste-shortcut against a trickling owner took {took:.2f} s")
        expect(answer, "trigger-paste-shortcut against a trickling owner", success=False,
               reason="clipboard_changed_before_paste")
        check(owner.poll() is None, "the trickling owner ended early")
    finally:
        owner.kill()
        owner.wait()
    app.wait_text("field", "the field after the refused paste")


@scenario
def standard_output_closed_or_unread(ctx):
    """With a live X connection: standard output closed, then a pipe nobody
    reads. Each run exits 0 within the bound, and the X server is not fed
    the response (it still answers afterwards)."""
    ctx.ready()
    for how in ("closed", "unread"):
        started = time.monotonic()
        if how == "closed":
            process = subprocess.Popen([ctx.helper.binary, "secure-input-status"], stdin=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, preexec_fn=lambda: os.close(1))
        else:
            read_end, write_end = os.pipe()
            process = subprocess.Popen([ctx.helper.binary, "secure-input-status"], stdin=subprocess.DEVNULL,
                                       stdout=write_end, stderr=subprocess.PIPE)
            os.close(write_end)
            os.close(read_end)
        try:
            _, err = process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            check(False, f"secure-input-status with standard output {how} did not end within 20 s")
        took = time.monotonic() - started
        check(process.returncode == 0, f"secure-input-status with standard output {how}: exit {process.returncode}")
        check(took <= BOUND_SECONDS, f"secure-input-status with standard output {how} took {took:.2f} s")
        check(err == b"", f"secure-input-status with standard output {how} wrote to stderr: {err[:200]!r}")
    expect(ctx.helper.run("secure-input-status"), "secure-input-status afterwards", success=True)
