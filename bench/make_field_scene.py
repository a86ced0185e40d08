#!/usr/bin/env python3
"""Writes the insert-text benchmark scene: examples/desktop.json with its
single-line AXTextField "subject" holding SIZE bytes of ASCII text and the
caret at the end.   usage: make_field_scene.py SIZE PATH"""
import json
import pathlib
import sys

size, path = int(sys.argv[1]), sys.argv[2]
scene = json.loads((pathlib.Path(__file__).parent.parent / "examples" / "desktop.json").read_text())
words = "The quick brown fox jumps over the lazy dog. "
value = (words * (size // len(words) + 1))[:size]
scene["elements"]["subject"]["text"] = {"value": value, "selection": [size, 0]}
pathlib.Path(path).write_text(json.dumps(scene, indent=2))
