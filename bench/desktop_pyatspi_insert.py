"""The bare comparison client: a pyatspi script that finds the focused
editable text element on the desktop and inserts the text at its caret, with
no checks at all (no target check, no read-back). One process per insert.

    /usr/bin/python3 bench/desktop_pyatspi_insert.py TEXT
"""

import sys

import pyatspi


def focused_editable(node, depth=0):
    if node is None or depth > 40:
        return None
    states = node.getState()
    if states.contains(pyatspi.STATE_FOCUSED) and states.contains(pyatspi.STATE_EDITABLE):
        return node
    for index in range(node.childCount):
        found = focused_editable(node.getChildAtIndex(index), depth + 1)
        if found is not None:
            return found
    return None


def main():
    text = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None:
            continue
        node = focused_editable(app)
        if node is not None:
            caret = node.queryText().caretOffset
            node.queryEditableText().insertText(caret, text, len(text))
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
