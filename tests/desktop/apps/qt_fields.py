"""A Qt window with a line edit, a password line edit and a text edit, on
Qt 5 or Qt 6 (PyQt5 or PyQt6).

    python3 qt_fields.py 5|6 FOLDER [TITLE]

Keeps FOLDER/state.json up to date and obeys FOLDER/control.json
(fields_common.py). Qt counts positions in UTF-16 units.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fields_common import StateFile, utf16_index  # noqa: E402

if sys.argv[1] == "6":
    from PyQt6.QtCore import QTimer
    from PyQt6.QtGui import QTextCursor
    from PyQt6.QtWidgets import QApplication, QLabel, QLineEdit, QTextEdit, QVBoxLayout, QWidget
    PASSWORD = QLineEdit.EchoMode.Password
    KEEP_ANCHOR = QTextCursor.MoveMode.KeepAnchor
else:
    from PyQt5.QtCore import QTimer
    from PyQt5.QtGui import QTextCursor
    from PyQt5.QtWidgets import QApplication, QLabel, QLineEdit, QTextEdit, QVBoxLayout, QWidget
    PASSWORD = QLineEdit.Password
    KEEP_ANCHOR = QTextCursor.KeepAnchor


class Fields(QWidget):
    def __init__(self, folder, title):
        super().__init__()
        self.files = StateFile(folder)
        self.setWindowTitle(title)
        self.resize(420, 320)
        layout = QVBoxLayout(self)
        self.entry = QLineEdit()
        self.entry.setAccessibleName("Name")
        self.password = QLineEdit()
        self.password.setEchoMode(PASSWORD)
        self.password.setAccessibleName("Password")
        self.view = QTextEdit()
        self.view.setAcceptRichText(False)
        self.view.setAccessibleName("Notes")
        for label, widget in (("Name", self.entry), ("Password", self.password), ("Notes", self.view)):
            layout.addWidget(QLabel(label))
            layout.addWidget(widget)
        self.fields = {"entry": self.entry, "password": self.password, "view": self.view}
        self.timer = QTimer(self)
        self.timer.timeout.connect(self.tick)
        self.timer.start(40)

    @staticmethod
    def line_state(edit):
        text = edit.text()
        selection = None
        if edit.hasSelectedText():
            start = edit.selectionStart()
            selection = [start, start + utf16_index(edit.selectedText(), len(edit.selectedText()))]
        return {"text": text, "caret": edit.cursorPosition(), "selection": selection}

    def view_state(self):
        cursor = self.view.textCursor()
        selection = None
        if cursor.hasSelection():
            selection = [cursor.selectionStart(), cursor.selectionEnd()]
        return {"text": self.view.toPlainText(), "caret": cursor.position(), "selection": selection}

    def focus_name(self):
        for name, widget in self.fields.items():
            if widget.hasFocus():
                return name
        return None

    def apply(self, command):
        name = command.get("focus") or command.get("set")
        widget = self.fields.get(name)
        if widget is None:
            return
        if "focus" in command:
            widget.setFocus()
            return
        text = command.get("text", "")
        if widget is self.view:
            self.view.setPlainText(text)
            cursor = self.view.textCursor()
            if "select" in command:
                a, b = command["select"]
                cursor.setPosition(utf16_index(text, a))
                cursor.setPosition(utf16_index(text, b), KEEP_ANCHOR)
            else:
                cursor.setPosition(utf16_index(text, command.get("caret", len(text))))
            self.view.setTextCursor(cursor)
        else:
            widget.setText(text)
            if "select" in command:
                a, b = command["select"]
                widget.setSelection(utf16_index(text, a), utf16_index(text, b) - utf16_index(text, a))
            else:
                widget.setCursorPosition(utf16_index(text, command.get("caret", len(text))))

    def tick(self):
        command = self.files.take_command()
        if command is not None:
            self.apply(command)
        self.files.publish({
            "entry": self.line_state(self.entry),
            "password": self.line_state(self.password),
            "view": self.view_state(),
            "focus": self.focus_name(),
        })


def main():
    folder = sys.argv[2]
    title = sys.argv[3] if len(sys.argv) > 3 else f"Qt {sys.argv[1]} fields"
    app = QApplication([sys.argv[0]])
    window = Fields(folder, title)
    window.show()
    window.activateWindow()
    window.entry.setFocus()
    app.exec() if sys.argv[1] == "6" else app.exec_()


if __name__ == "__main__":
    main()
