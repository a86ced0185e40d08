#!/usr/bin/env python3
"""Deliver one dictated phrase into the focused field with caretaker.

    dictate.py [options] TEXT
    dictate.py [options] - < FILE     (the text from standard input, less a final line feed)

This is the delivery recipe of the protocol reference (protocol.md, "How to
deliver dictated text") as a dictation application would follow it, in the
Python standard library only:

1. Describe the frontmost application (its identity guards a paste) and the
   focused element (its identity guards a direct insert). Deliver nothing into
   a password field or where nothing takes text.
2. Insert directly: "insert-text" with the text and the expected target. The
   helper re-reads the field, so a success is a verified insert.
3. Where the helper refuses a direct write (a multi-line field, web content,
   an element that is a stand-in for the real text view, ...), paste:
   "write-pasteboard", then "trigger-paste-shortcut" with the same text and the
   guard. A paste's success means the shortcut was posted, not that the text
   was seen landing; the client looks afterwards, for the report only.
4. Type ("type-text") where the clipboard cannot be used, or when asked to
   (--type: into a terminal, or to leave the clipboard alone). An application
   that shows no accessible element gets the guarded paste: that road needs no
   accessibility tree, and typing loses characters in many toolkits.

Never send the text a second time after a write that may have landed.

Options:
  --helper PATH      the helper (default: $CARETAKER, else caretaker on PATH)
  --type             skip insert and paste: type the text (a terminal, say)
  --after-selection  put the caret behind a selection instead of replacing it
  --source-id ID     recorded with the clipboard entry (default org.example.Dictation)
  --char-delay MS    pause between typed characters (the helper's default: 4)
  --report           print a JSON report instead of one line of text

Exit status: 0 the text was delivered (inserted, pasted or typed); 1 it was
not, or only in part (the line says why); 2 a usage error or a helper that did
not answer.
"""

import json
import os
import shutil
import subprocess
import sys
import time

# Kill timers. A run ends on its own within a few seconds (the reference gives
# the bounds); typing takes its pause and the helper's own checks per character.
RUN_TIMEOUT_S = 10.0
TYPING_COST_PER_CHARACTER_MS = 25

# Direct-insert refusals after which nothing was written and a paste is the
# way in.
PASTE_INSTEAD = {
    "multiline_paste_first",       # a multi-line field: formatting would be lost
    "rich_editor_cautious_skip",   # web content or a rich editor
    "value_not_settable",
    "value_unavailable",
    "selection_unavailable",
    "target_proxy_unresolved",     # the element is a stand-in for the real text view
}
# Outcomes where the text may have landed: look at the field before doing
# anything else, and never write twice.
MAYBE_WRITTEN = {"selected_text_sent_unverified", "post_value_unverified", "value_set_failed"}
# Why nothing is delivered, in words for the user.
EXPLAINED = {
    "secure_field": "a password field has the focus",
    "target_not_editable": "nothing that takes text has the focus",
    "accessibility_denied": "the helper cannot reach the desktop's accessibility service",
    "no_frontmost_application": "no application is in front",
    "target_changed": "the focus moved before the text went out",
    "target_changed_before_paste": "the focus moved before the paste",
    "secure_input_active": "secure keyboard input is on (a password prompt)",
    "invalid_range": "the field changed while the text was being sent",
    "typing_aborted": "typing stopped",
    "helper_timeout": "the helper did not answer in time; the text may have gone out in part",
}


class HelperFailed(Exception):
    """The helper did not answer with one JSON line."""


class Helper:
    def __init__(self, binary):
        self.binary = binary
        self.steps = []  # (command, outcome) of every run, for the report

    def run(self, command, payload=None, timeout=RUN_TIMEOUT_S):
        """One run of the helper; the payload goes on standard input, where
        other processes cannot read it. Returns the response object."""
        try:
            done = subprocess.run([self.binary, command, "--payload-stdin"],
                                  input=json.dumps(payload or {}, ensure_ascii=False).encode("utf-8"),
                                  capture_output=True, timeout=timeout, check=False)
        except subprocess.TimeoutExpired:
            self.steps.append((command, "killed after %.0f s" % timeout))
            return {"success": False, "reason": "helper_timeout"}
        except OSError as error:
            raise HelperFailed(f"{self.binary}: {error.strerror}") from error
        lines = done.stdout.decode("utf-8", "replace").splitlines()
        try:
            response = json.loads(lines[0]) if len(lines) == 1 else None
        except ValueError:
            response = None
        if not isinstance(response, dict) or "success" not in response:
            raise HelperFailed(f"{command}: no response line (exit status {done.returncode})")
        self.steps.append((command, "success" if response["success"] else response.get("reason", "failed")))
        return response


def identity(target_info):
    """The four fields that name a target in a later request."""
    return {key: target_info[key] for key in ("pid", "bundleIdentifier", "windowId", "fingerprint")
            if key in target_info}


class Delivery:
    def __init__(self, helper, text, options):
        self.helper = helper
        self.text = text
        self.options = options
        self.report = {"delivered": False, "road": None, "reason": None}

    # ------------------------------------------------------------ outcomes

    def done(self, road, **facts):
        self.report.update(delivered=True, road=road, **facts)
        return self.report

    def not_done(self, reason, road=None, **facts):
        self.report.update(delivered=False, road=road, reason=reason, **facts)
        return self.report

    # -------------------------------------------------------------- recipe

    def run(self):
        ct = self.helper
        front = ct.run("describe-frontmost-application")
        if not front["success"]:
            return self.not_done(front.get("reason"))
        # The paste guard names the application in front as a whole: an
        # element's description never matches the frontmost application.
        guard = identity(front["targetInfo"])

        focused = ct.run("get-focused-element")
        if not focused["success"]:
            if focused.get("reason") == "invalid_arguments":
                # No accessible element (an application without accessibility
                # support): the paste needs none, and the guard still holds.
                if self.options["type"]:
                    return self.type_text(guard, why="asked to type")
                return self.paste(guard, why="no accessible element")
            return self.not_done(focused.get("reason"))
        info = focused["targetInfo"]
        if info.get("secure"):
            return self.not_done("secure_field")
        if info.get("deliveryBucket") == "no_target":
            return self.not_done("target_not_editable")
        expected = identity(info)

        selection = focused.get("selectionRange")
        if selection and selection["length"] > 0:
            if self.options["after_selection"]:
                # Like a typed key, an insert replaces the selection; keep it.
                caret = {"location": selection["location"] + selection["length"], "length": 0}
                moved = ct.run("set-selection", {"range": caret, "expectedTarget": expected})
                if not moved["success"]:
                    return self.not_done(moved.get("reason"))
            else:
                self.report["replacedSelection"] = selection["length"]

        if self.options["type"]:
            return self.type_text(guard, why="asked to type")

        inserted = ct.run("insert-text", {"text": self.text, "expectedTarget": expected})
        if inserted["success"]:
            # "cursor_unverified" and "post_value_unverified" are successes:
            # the text is in; only the caret or the exact read-back is unsure.
            return self.done("insert", qualifier=inserted.get("reason"))
        reason = inserted.get("reason")
        if reason in PASTE_INSTEAD:
            return self.paste(guard, why=reason)
        if reason in MAYBE_WRITTEN:
            # Nothing confirms the write, nothing rules it out: paste only
            # when the field shows it did not arrive.
            now = ct.run("get-focused-element", {"expectedTarget": expected, "focusLookup": "single"})
            unchanged = (now["success"] and now["targetInfo"].get("valueLength") == info.get("valueLength")
                         and now.get("selectionRange") == focused.get("selectionRange"))
            if unchanged:
                return self.paste(guard, why=reason)
            return self.not_done(reason, road="insert", uncertain=True)
        return self.not_done(reason, road="insert")

    def paste(self, guard, why):
        ct = self.helper
        self.report["why"] = why
        written = ct.run("write-pasteboard", {"text": self.text, "sourceBundleIdentifier": self.options["source_id"]})
        if not written["success"]:
            return self.type_text(guard, why="the clipboard cannot be written")
        before = self.field_length()
        pasted = ct.run("trigger-paste-shortcut", {"text": self.text, "pasteGuard": guard})
        if not pasted["success"]:
            if pasted.get("reason") == "clipboard_changed_before_paste":
                # Another program changed the clipboard between the two runs:
                # typing does not depend on it.
                return self.type_text(guard, why="another program took the clipboard")
            return self.not_done(pasted.get("reason"), road="paste")
        # Posted is all the helper can say: the application reads the clipboard
        # and pastes when it gets to the keys. Look, for the report only; a
        # paste is never sent twice.
        return self.done("paste", seen=self.seen_growing(before))

    def type_text(self, guard, why):
        self.report["why"] = why
        target = {key: guard[key] for key in ("pid", "windowId") if key in guard}
        payload = {"text": self.text, "expectedTarget": target}
        delay = self.options["char_delay"]
        if delay is not None:
            payload["charDelayMs"] = delay
        per_character = (4 if delay is None else max(delay, 0)) + TYPING_COST_PER_CHARACTER_MS
        timeout = RUN_TIMEOUT_S + len(self.text) * per_character / 1000.0
        typed = self.helper.run("type-text", payload, timeout=timeout)
        if typed["success"]:
            return self.done("type")
        typing = typed.get("typing", {})
        # What was typed stays typed: report it, never type it again.
        return self.not_done(typed.get("reason"), road="type", abortReason=typing.get("abortReason"),
                             typedUnits=typing.get("typedUnits"), totalUnits=typing.get("totalUnits"))

    # ------------------------------------------------------------- looking

    def field_length(self):
        answer = self.helper.run("get-focused-element", {"focusLookup": "single"})
        return answer["targetInfo"].get("valueLength") if answer["success"] else None

    def seen_growing(self, before, tries=5, pause=0.1):
        """Whether the focused field grew after a paste: True, False, or None
        when the field tells no length."""
        if before is None:
            return None
        for attempt in range(tries):
            if attempt:
                time.sleep(pause)
            after = self.field_length()
            if after is None:
                return None
            if after > before:
                return True
        return False


def describe(report):
    if report["delivered"]:
        words = {"insert": "inserted", "paste": "pasted", "type": "typed"}[report["road"]]
        extra = []
        if report.get("qualifier"):
            extra.append(report["qualifier"])
        if report["road"] == "paste":
            extra.append({True: "seen in the field", False: "posted, not seen yet",
                          None: "posted"}[report.get("seen")])
        if report.get("replacedSelection"):
            extra.append(f"replaced a selection of {report['replacedSelection']}")
        if report.get("why"):
            extra.append(f"because: {report['why']}")
        return words + (f" ({'; '.join(extra)})" if extra else "")
    reason = report.get("reason") or "unknown"
    line = f"not delivered: {EXPLAINED.get(reason, reason)}"
    if report.get("typedUnits"):
        line += f" after {report['typedUnits']} of {report['totalUnits']} units"
    if report.get("uncertain"):
        line += " (the text may be in the field: look before dictating again)"
    return line + f" [{reason}]"


def parse(argv):
    options = {"helper": os.environ.get("CARETAKER") or shutil.which("caretaker"), "type": False,
               "after_selection": False, "source_id": "org.example.Dictation", "char_delay": None, "report": False}
    words = []
    args = iter(argv)
    for arg in args:
        if arg in ("--type", "--after-selection", "--report"):
            options[arg[2:].replace("-", "_")] = True
        elif arg in ("--helper", "--source-id", "--char-delay"):
            value = next(args, None)
            if value is None:
                raise ValueError(f"{arg} needs a value")
            options[arg[2:].replace("-", "_")] = int(value) if arg == "--char-delay" else value
        elif arg in ("-h", "--help"):
            raise LookupError
        else:
            words.append(arg)
    if len(words) != 1:
        raise ValueError("give the text, or - to read it from standard input")
    text = words[0]
    if text == "-":
        text = sys.stdin.read()
        text = text[:-1] if text.endswith("\n") else text
    if not options["helper"]:
        raise ValueError("no helper: pass --helper or set CARETAKER")
    return text, options


def main(argv):
    try:
        text, options = parse(argv[1:])
    except LookupError:
        print(__doc__.strip())
        return 0
    except ValueError as error:
        print(f"dictate.py: {error}\n{__doc__.split(chr(10) * 2)[1]}", file=sys.stderr)
        return 2
    helper = Helper(options["helper"])
    try:
        report = Delivery(helper, text, options).run()
    except HelperFailed as error:
        print(f"dictate.py: the helper failed: {error}", file=sys.stderr)
        return 2
    report["steps"] = helper.steps
    if options["report"]:
        print(json.dumps(report, ensure_ascii=False))
    else:
        print(describe(report))
    if report.get("reason") == "helper_timeout":
        return 2
    return 0 if report["delivered"] else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
