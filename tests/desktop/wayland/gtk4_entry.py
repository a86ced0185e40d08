"""A GTK 4 window with one entry, for the Wayland scenarios: its title and
initial text come from the command line; on Return it prints the entry's
text and quits. With a third argument it also keeps that file holding the
entry's text and caret as JSON (written every 40 ms, replaced whole), so a
scenario reads the field from the application itself. A test application:
the helper never uses it."""

import json
import os
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main(argv):
    title = argv[1] if len(argv) > 1 else "GTK 4 entry"
    initial = argv[2] if len(argv) > 2 else ""
    state = argv[3] if len(argv) > 3 else None
    app = Gtk.Application(application_id=None)

    def activate(application):
        window = Gtk.ApplicationWindow(application=application, title=title)
        window.set_default_size(500, 120)
        entry = Gtk.Entry()
        entry.set_text(initial)

        def done(widget):
            print(widget.get_text(), flush=True)
            application.quit()

        entry.connect("activate", done)
        window.set_child(entry)
        window.present()
        entry.grab_focus()

        def report():
            temporary = state + ".new"
            with open(temporary, "w", encoding="utf-8") as handle:
                json.dump({"text": entry.get_text(), "caret": entry.get_position()}, handle, ensure_ascii=False)
            os.replace(temporary, state)
            return True

        if state:
            report()
            GLib.timeout_add(40, report)

    app.connect("activate", activate)
    return app.run([])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
