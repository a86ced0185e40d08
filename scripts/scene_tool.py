"""Small edits and reads of a simulated-desktop scene for the demo session.

  scene_tool.py SCENE expected-target RESPONSE   the identity of a response's targetInfo, as payload JSON
  scene_tool.py SCENE focus APP ELEMENT          the user moves the focus to ELEMENT of application APP
  scene_tool.py SCENE show                       the text of every field, the pasteboard, caps lock, key events
"""
import json
import sys


def main():
    path, verb, *rest = sys.argv[1:]
    scene = json.load(open(path))
    elements = scene["elements"]
    if verb == "expected-target":
        info = json.load(open(rest[0]))["targetInfo"]
        target = {k: info[k] for k in ("fingerprint", "pid", "bundleIdentifier", "windowId") if k in info}
        print(json.dumps(target, ensure_ascii=False))
        return
    if verb == "focus":
        app, element = rest
        elements["systemWide"]["attributes"]["AXFocusedApplication"] = {"element": app}
        elements["systemWide"]["attributes"]["AXFocusedUIElement"] = {"element": element}
        elements[app]["attributes"]["AXFocusedUIElement"] = {"element": element}
        scene["frontmost"] = elements[app]["pid"]
        json.dump(scene, open(path, "w"), indent=2, ensure_ascii=False)
        return
    if verb == "show":
        for name, element in elements.items():
            if "text" in element:
                text = element["text"]
                print(f"  {name:10} {json.dumps(text.get('value'), ensure_ascii=False)}  selection {text.get('selection')}")
        board = scene.get("pasteboard", {})
        print(f"  pasteboard change {board.get('changeCount')}: {sorted(board.get('items', {}))}")
        print(f"  caps lock: {scene.get('hid', {}).get('capsLock')}")
        events = scene.get("log", {}).get("events", [])
        print(f"  key events posted: {len(events)}; pauses taken: {len(scene.get('log', {}).get('sleeps', []))}")
        return
    sys.exit(f"unknown verb {verb}")


if __name__ == "__main__":
    main()
