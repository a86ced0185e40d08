#pragma once

// The desktop the typing tests type into. Header-only.

namespace caretaker::testing {

// TextEdit (501) is focused in window 77; its second window is 78. Notes
// (502) runs in the background.
inline constexpr const char* kTypingScene = R"({
  "trusted": true,
  "applications": [
    {"pid": 501, "bundleIdentifier": "com.apple.TextEdit", "name": "TextEdit", "element": "textedit"},
    {"pid": 502, "bundleIdentifier": "com.apple.Notes", "name": "Notes", "element": "notes"}
  ],
  "frontmost": 501,
  "elements": {
    "systemWide": {"attributes": {"AXFocusedApplication": {"element": "textedit"}}},
    "textedit": {"pid": 501, "attributes": {"AXFocusedWindow": {"element": "window"}}},
    "window": {"pid": 501, "windowNumber": 77},
    "otherWindow": {"pid": 501, "windowNumber": 78},
    "notes": {"pid": 502}
  }
})";

}  // namespace caretaker::testing
