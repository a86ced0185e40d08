#!/usr/bin/env python3
"""Writes the insert-text benchmark scene: examples/desktop.json with its
single-line AXTextField "subject" holding SIZE bytes of ASCII text and the
caret at the end. FORM "file" (the default) keeps the text in a value file
beside the scene (PATH with .txt for .json), as a scene with a large field
does; "inline" puts it into the scene's JSON.
   usage: make_field_scene.py SIZE PATH [file|inline]"""
import json
import pathlib
import sys

size, path = int(sys.argv[1]), pathlib.Path(sys.argv[2])
form = sys.argv[3] if len(sys.argv) > 3 else "file"
scene = json.loads((pathlib.Path(__file__).parent.parent / "examples" / "desktop.json").read_text())
words = "The quick brown fox jumps over the lazy dog. "
value = (words * (size // len(words) + 1))[:size]
text = {"selection": [size, 0]}
if form == "file":
    value_path = path.with_suffix(".txt")
    value_path.write_text(value)
    text["valueFile"] = value_path.name
else:
    text["value"] = value
scene["elements"]["subject"]["text"] = text
path.write_text(json.dumps(scene, indent=2))
