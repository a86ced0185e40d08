#pragma once

#include "platform/linux/clipboard_contents.h"

namespace caretaker::platform::linux_desktop {

// Starts a detached process (its own session, standard streams on
// /dev/null, no other inherited descriptors) that owns CLIPBOARD on a
// display connection of its own and serves `contents` until another client
// takes the selection, the display goes away, or an hour passes without a
// request. Returns once that process owns the selection, or after a bounded
// wait; whether it took the selection.
bool serveSelectionInBackground(const ClipboardContents& contents);

}  // namespace caretaker::platform::linux_desktop
