"""A GTK 4 window with an entry, a password entry and a text view.

    python3 gtk4_fields.py FOLDER [TITLE]

Keeps FOLDER/state.json up to date and obeys FOLDER/control.json
(fields_common.py). GTK counts positions in characters (code points).
"""

import os
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fields_common import StateFile, utf16_index  # noqa: E402


class Fields:
    def __init__(self, app, folder, title):
        self.files = StateFile(folder)
        self.window = Gtk.ApplicationWindow(application=app, title=title)
        self.window.set_default_size(420, 320)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        self.entry = Gtk.Entry()
        self.entry.set_name("entry")
        self.password = Gtk.PasswordEntry()
        self.password.set_name("password")
        self.view = Gtk.TextView()
        self.view.set_name("view")
        scroller = Gtk.ScrolledWindow()
        scroller.set_vexpand(True)
        scroller.set_child(self.view)
        for label, widget in (("Name", self.entry), ("Password", self.password), ("Notes", scroller)):
            box.append(Gtk.Label(label=label, xalign=0))
            box.append(widget)
        self.window.set_child(box)
        self.fields = {"entry": self.entry, "password": self.password, "view": self.view}
        self.window.present()
        self.entry.grab_focus()
        GLib.timeout_add(40, self.tick)

    def editable_state(self, editable):
        text = editable.get_text()
        caret = editable.get_position()
        bounds = editable.get_selection_bounds()
        selection = None
        if bounds and len(bounds) == 2 and bounds[0] != bounds[1]:
            selection = [utf16_index(text, min(bounds)), utf16_index(text, max(bounds))]
        return {"text": text, "caret": utf16_index(text, caret), "selection": selection}

    def view_state(self):
        buffer = self.view.get_buffer()
        text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
        caret = buffer.get_iter_at_mark(buffer.get_insert()).get_offset()
        selection = None
        found, start, end = buffer.get_selection_bounds() or (False, None, None)
        if found and start.get_offset() != end.get_offset():
            selection = [utf16_index(text, start.get_offset()), utf16_index(text, end.get_offset())]
        return {"text": text, "caret": utf16_index(text, caret), "selection": selection}

    def focus_name(self):
        # The focus sits on an inner widget (an entry's text), inside the field.
        focus = self.window.get_focus() if self.window.is_active() else None
        for name, widget in self.fields.items():
            if focus is not None and (focus == widget or focus.is_ancestor(widget)):
                return name
        return None

    def apply(self, command):
        name = command.get("focus") or command.get("set")
        widget = self.fields.get(name)
        if widget is None:
            return
        if "focus" in command:
            widget.grab_focus()
            return
        text = command.get("text", "")
        if widget is self.view:
            buffer = self.view.get_buffer()
            buffer.set_text(text)
            if "select" in command:
                a, b = command["select"]
                buffer.select_range(buffer.get_iter_at_offset(a), buffer.get_iter_at_offset(b))
            else:
                buffer.place_cursor(buffer.get_iter_at_offset(command.get("caret", len(text))))
        else:
            widget.set_text(text)
            if "select" in command:
                a, b = command["select"]
                widget.select_region(a, b)
            else:
                widget.set_position(command.get("caret", len(text)))

    def tick(self):
        command = self.files.take_command()
        if command is not None:
            self.apply(command)
        self.files.publish({
            "entry": self.editable_state(self.entry),
            "password": self.editable_state(self.password),
            "view": self.view_state(),
            "focus": self.focus_name(),
        })
        return True


def main():
    folder = sys.argv[1]
    title = sys.argv[2] if len(sys.argv) > 2 else "GTK 4 fields"
    # Not unique: every run is a window of its own, never a second window of
    # an instance already running.
    app = Gtk.Application(application_id="org.example.CaretakerGtk4Fields", flags=Gio.ApplicationFlags.NON_UNIQUE)
    app.connect("activate", lambda a: setattr(a, "fields", Fields(a, folder, title)))
    app.run([])


if __name__ == "__main__":
    main()
