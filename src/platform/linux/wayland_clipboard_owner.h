#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/clipboard_contents.h"

namespace caretaker::platform::linux_desktop {

// Starts the background owner of the selection: a fresh image of this
// executable (no copy of this run's memory, command line or environment
// besides WAYLAND_DISPLAY and XDG_RUNTIME_DIR), detached (its own session,
// standard streams on /dev/null), that receives `contents` over a pipe,
// connects to the compositor on its own, makes them the seat's selection
// through data control and serves them until another source replaces
// them, the compositor goes away, or an hour has passed since this write
// (reads do not extend it). Returns once it serves the selection, or after
// a bounded wait; whether it does.
bool serveWaylandSelectionInBackground(const ClipboardContents& contents);

// The name the background owner runs under (its argument 0, alone).
inline constexpr std::string_view kWaylandSelectionOwnerName = "caretaker-wayland-selection-owner";

// Whether this process was started as the background owner.
bool isWaylandSelectionOwner(int argc, const char* const* argv);
// The background owner's life: reads the contents from standard input,
// reports on descriptor 3 once it serves them, serves; returns its exit
// status.
int runWaylandSelectionOwner();

// The contents as bytes for the pipe, and back; nothing for bytes that are
// not such an encoding.
std::string encodeClipboardContents(const ClipboardContents& contents);
std::optional<ClipboardContents> decodeClipboardContents(std::string_view bytes);

}  // namespace caretaker::platform::linux_desktop
