#pragma once

#include "platform/linux/clipboard_contents.h"

namespace caretaker::platform::linux_desktop {

// Starts a detached process that owns CLIPBOARD on a display connection of
// its own and serves `contents`. It is a fresh image of this program (its
// own session, standard streams on /dev/null, no other inherited
// descriptor), so nothing of this run (command line, payload, heap) is in
// it: the contents reach it over a socket, and it keeps one copy of them.
// It ends when another client takes the selection, when the display goes
// away, or a fixed time after the write; requests do not extend that time.
// Returns once that process owns the selection, or after a bounded wait
// (the process is ended then); whether it took the selection.
bool serveSelectionInBackground(const ClipboardContents& contents);

// Whether this process was started by serveSelectionInBackground; then it
// serves the clipboard until its end and returns true. False at once for
// every other start.
bool serveClipboardIfOwnerLaunch(int argc, const char* const* argv);

}  // namespace caretaker::platform::linux_desktop
