#!/usr/bin/env python3
"""The example client (examples/dictate.py) against the simulated desktop of
examples/dictation-desk.json: for each case the focus is put on one field, the
client delivers a phrase, and the scene afterwards shows what each field, the
clipboard and the key-event log hold.

    dictate_client_test.py <caretaker-sim>
"""

import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLIENT = os.path.join(ROOT, "examples", "dictate.py")
DESK = os.path.join(ROOT, "examples", "dictation-desk.json")

FIELDS = {"subject": "Lunch", "body": "Hi team,\n", "password": "", "webField": "Ada"}
# What the clipboard holds afterwards: the old entry, the phrase, or nothing
# (cleared for the phrase, which was then refused).
OLD = "an older clipboard entry"
PHRASE = object()


def focus(scene, app, element):
    """The user is in `element` of `app` (element None: the application shows
    no accessible element)."""
    target = {"element": element} if element else None
    attributes = scene["elements"]["systemWide"]["attributes"]
    attributes["AXFocusedApplication"] = {"element": app}
    attributes["AXFocusedUIElement"] = target
    scene["elements"][app]["attributes"]["AXFocusedUIElement"] = target
    scene["frontmost"] = scene["elements"][app]["pid"]


def setting(path, value):
    """A change to the scene before the run: path of keys, then the value."""
    def change(scene):
        node = scene
        for key in path[:-1]:
            node = node.setdefault(key, {})
        node[path[-1]] = value
    return change


# name, focus (app, element), scene changes, client options, phrase,
#   expected: status, road, reason, fields that change (others keep their text),
#   what the clipboard holds, typed characters in the key log
CASES = [
    ("plain field: inserted directly", ("mail", "subject"), [], [], "with Sam",
     dict(status=0, road="insert", fields={"subject": "Lunch with Sam "}, clipboard=OLD, typed=0)),
    ("the first phrase replaces a selection", ("mail", "subject"),
     [setting(["elements", "subject", "text", "selection"], [0, 5])], [], "Dinner",
     dict(status=0, road="insert", fields={"subject": "Dinner"}, clipboard=OLD, typed=0)),
    ("--after-selection keeps it", ("mail", "subject"),
     [setting(["elements", "subject", "text", "selection"], [0, 5])], ["--after-selection"], "with Sam",
     dict(status=0, road="insert", fields={"subject": "Lunch with Sam "}, clipboard=OLD, typed=0)),
    ("multi-line field: pasted under the guard", ("mail", "body"), [], [], "See you at eight.",
     dict(status=0, road="paste", fields={"body": "Hi team,\nSee you at eight."}, clipboard=PHRASE, typed=0)),
    ("browser field: pasted", ("browser", "webField"), [], [], " Lovelace",
     dict(status=0, road="paste", fields={"webField": "Ada Lovelace"}, clipboard=PHRASE, typed=0)),
    ("password field: nothing delivered by any road", ("login", "password"), [], [], "hunter2",
     dict(status=1, road=None, reason="secure_field", fields={}, clipboard=OLD, typed=0)),
    ("no accessible element: pasted under the guard", ("terminal", None), [], [], "ls",
     dict(status=0, road="paste", fields={}, clipboard=PHRASE, typed=0)),
    ("no accessible element, --type: typed into the application", ("terminal", None), [], ["--type"], "ls",
     dict(status=0, road="type", fields={}, clipboard=OLD, typed=2)),
    ("a stand-in element that ignores writes: pasted, once", ("mail", "subject"),
     [setting(["elements", "subject", "text", "selectedTextWrite"], "ignore")], [], " with Sam",
     dict(status=0, road="paste", fields={"subject": "Lunch with Sam"}, clipboard=PHRASE, typed=0)),
    ("a write that lands late is not sent again", ("mail", "subject"),
     [setting(["elements", "subject", "text", "selectedTextWrite"], {"applyAfterReads": 6})], [], "with Sam",
     dict(status=1, road="insert", reason="selected_text_sent_unverified", fields={"subject": "Lunch with Sam "},
          clipboard=OLD, typed=0)),
    ("clipboard refuses the text: typed instead", ("mail", "body"),
     [setting(["pasteboard", "refuseStringWrites"], True)], [], "See you.",
     dict(status=0, road="type", fields={"body": "Hi team,\nSee you."}, clipboard=None, typed=8)),
    ("another program takes the clipboard: typed instead", ("mail", "body"),
     [setting(["pasteboard", "readsAs"], {"public.utf8-plain-text": "someone else's"})], [], "See you.",
     dict(status=0, road="type", fields={"body": "Hi team,\nSee you."}, clipboard=PHRASE, typed=8)),
    ("secure input at paste time: nothing pasted", ("mail", "body"), [setting(["secureInput"], True)], [],
     "See you.", dict(status=1, road="paste", reason="secure_input_active", fields={}, clipboard=PHRASE, typed=0)),
    ("--type on a plain field", ("mail", "subject"), [], ["--type", "--char-delay", "0"], " ok",
     dict(status=0, road="type", fields={"subject": "Lunch ok"}, clipboard=OLD, typed=3)),
    ("not trusted: stops at once", ("mail", "subject"), [setting(["trusted"], False)], [], "with Sam",
     dict(status=1, road=None, reason="accessibility_denied", fields={}, clipboard=OLD, typed=0)),
]


def run_case(sim, folder, case):
    name, (app, element), changes, options, phrase, want = case
    scene = json.load(open(DESK, encoding="utf-8"))
    focus(scene, app, element)
    for change in changes:
        change(scene)
    path = os.path.join(folder, "scene.json")
    with open(path, "w", encoding="utf-8") as handle:
        json.dump(scene, handle, ensure_ascii=False)
    done = subprocess.run([sys.executable, CLIENT, "--helper", sim, "--report", *options, phrase],
                          env={**os.environ, "CARETAKER_SCENE": path}, capture_output=True, text=True, timeout=60)
    problems = []
    if done.returncode != want["status"]:
        problems.append(f"exit status {done.returncode}, expected {want['status']} ({done.stderr.strip()})")
    try:
        report = json.loads(done.stdout)
    except ValueError:
        return problems + [f"no report: {done.stdout!r} {done.stderr!r}"]
    for key in ("road", "reason"):
        if key in want and report.get(key) != want[key]:
            problems.append(f"{key} {report.get(key)!r}, expected {want[key]!r} (steps {report.get('steps')})")
    after = json.load(open(path, encoding="utf-8"))
    for name_, old in FIELDS.items():
        wanted = want["fields"].get(name_, old)
        got = after["elements"][name_]["text"]["value"]
        if got != wanted:
            problems.append(f"{name_} holds {got!r}, expected {wanted!r}")
    items = after.get("pasteboard", {}).get("items", {})
    clipboard = items.get("public.utf8-plain-text")
    wanted = phrase if want["clipboard"] is PHRASE else want["clipboard"]
    if clipboard != wanted:
        problems.append(f"the clipboard holds {clipboard!r}, expected {wanted!r}")
    if want["clipboard"] is PHRASE and "org.nspasteboard.ConcealedType" not in items:
        problems.append("the phrase went on the clipboard without the concealed marker")
    events = after.get("log", {}).get("events", [])
    typed = sum(1 for e in events if e.get("down") and "unicode" in e)
    if typed != want["typed"]:
        problems.append(f"{typed} characters typed, expected {want['typed']}")
    # A paste is one chord: never two for one phrase.
    pastes = sum(1 for e in events if e.get("down") and e.get("keyCode") == 9 and e.get("flags"))
    if pastes > (1 if want.get("road") == "paste" else 0):
        problems.append(f"{pastes} paste chords posted")
    return problems


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} <caretaker-sim>", file=sys.stderr)
        return 2
    sim = os.path.abspath(argv[1])
    failed = 0
    with tempfile.TemporaryDirectory(prefix="caretaker-client-") as folder:
        for case in CASES:
            problems = run_case(sim, folder, case)
            print(("FAIL " if problems else "ok   ") + case[0])
            for problem in problems:
                print("     " + problem)
            failed += bool(problems)
    print(f"{len(CASES) - failed} of {len(CASES)} cases pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
