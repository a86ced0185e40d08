"""What the toolkit test windows share: a control file the scenario writes
commands into, and a state file the window keeps up to date with what its
fields hold, so that a scenario reads each field from the application itself.

Commands (one JSON object per file, written atomically by the scenario):
  {"focus": NAME}                          gives the field the keyboard focus
  {"set": NAME, "text": T, "caret": C}     sets the text, then the caret
  {"set": NAME, "text": T, "select": [A, B]}  sets the text, then a selection
Positions in commands count Unicode code points (Python string indices).

The state file holds, per field, "text", "caret" and "selection" ([start,
end] or null) in UTF-16 units, as a caller of the helper counts them, and
"focus": the name of the field with the keyboard focus, or null.
"""

import json
import os


def utf16_index(text, code_points):
    """The UTF-16 offset of a code point offset into text."""
    return len(text[:code_points].encode("utf-16-le", errors="surrogatepass")) // 2


def code_point_index(text, units):
    """The code point offset of a UTF-16 offset into text."""
    return len(text.encode("utf-16-le", errors="surrogatepass")[:2 * units].decode("utf-16-le", errors="ignore"))


class StateFile:
    def __init__(self, folder):
        self.control = os.path.join(folder, "control.json")
        self.state = os.path.join(folder, "state.json")
        self.last = None

    def take_command(self):
        try:
            with open(self.control, encoding="utf-8") as handle:
                command = json.load(handle)
        except (OSError, ValueError):
            return None
        try:
            os.unlink(self.control)
        except OSError:
            pass
        return command

    def publish(self, state):
        # ASCII escapes: a field may hold a lone surrogate, which UTF-8 cannot carry.
        text = json.dumps(state, ensure_ascii=True, sort_keys=True)
        if text == self.last:
            return
        self.last = text
        temporary = self.state + ".tmp"
        with open(temporary, "w", encoding="utf-8") as handle:
            handle.write(text)
        os.replace(temporary, self.state)
