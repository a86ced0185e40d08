#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/clipboard_contents.h"
#include "platform/pasteboard.h"

namespace caretaker::platform::linux_desktop {

class WaylandConnection;
class WaylandSelectionDevice;
class WaylandSelectionSource;

// The general pasteboard as the seat's selection, through the data-control
// protocol: written without the keyboard focus, served from this process
// while the run lasts and by a background process after it, and read back
// through the compositor, so that a read shows what other clients get.
// Without the protocol every write is refused.
class WaylandClipboard : public Pasteboard {
 public:
  // `connection` may be null (no compositor answered).
  explicit WaylandClipboard(WaylandConnection* connection);
  ~WaylandClipboard() override;
  WaylandClipboard(const WaylandClipboard&) = delete;
  WaylandClipboard& operator=(const WaylandClipboard&) = delete;

  // Empties what this run offers. The change count is a counter kept in
  // the runtime folder ($XDG_RUNTIME_DIR/caretaker-clipboard-count) that
  // every clear raises by one, so it grows across runs; 0 when it cannot be
  // kept.
  std::int64_t prepareForNewContentsCurrentHostOnly() override;
  // Adds a typed entry; refused without data control.
  bool setString(std::u16string_view text, std::string_view type) override;
  bool setData(std::string_view bytes, std::string_view type) override;
  // The selection's MIME types as type names (the entries written since the
  // clear become the selection first); nothing without a selection.
  std::optional<std::vector<std::string>> types() override;
  // The selection's text under a type, read through the compositor.
  std::optional<std::u16string> stringForType(std::string_view type) override;

  // Keeps the selection served after this process exits: when this run's
  // text is the selection and read back intact, a background process takes
  // it over. Returns once that process serves it, or after a bounded wait.
  void handOver();

 private:
  bool usable();
  void publish();

  WaylandConnection* connection_;
  std::unique_ptr<WaylandSelectionDevice> device_;
  bool deviceOpened_ = false;
  ClipboardContents contents_;
  bool written_ = false;
  bool published_ = false;
  bool textReadBack_ = false;
  std::unique_ptr<WaylandSelectionSource> source_;
};

// The next value of the change counter in `folder`; 0 when it cannot be
// kept there.
std::int64_t nextClipboardChangeCount(const std::string& folder);

}  // namespace caretaker::platform::linux_desktop
