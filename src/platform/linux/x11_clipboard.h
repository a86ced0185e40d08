#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/x11_display.h"
#include "platform/pasteboard.h"

namespace caretaker::platform::linux_desktop {

class ClipboardSelectionOwner;

// The general pasteboard as the X11 CLIPBOARD selection. Writes are served
// from this process by a window of its own; reads always go through the
// server, so a read-back shows what other clients would get. Texts larger
// than one request of the server are refused (no incremental replies);
// large texts of other owners are read incrementally.
class X11Clipboard : public Pasteboard {
 public:
  explicit X11Clipboard(X11Display& display);
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // Starts new contents for this run. CLIPBOARD is taken only once they
  // hold text that was accepted (at the first read or at the hand-over):
  // a write that fails leaves the user's clipboard as it was. The change
  // count is a counter on the root window
  // (_CARETAKER_CLIPBOARD_CHANGE_COUNT) that every clear raises by one, so
  // it grows across runs; 0 when it cannot be kept.
  std::int64_t prepareForNewContentsCurrentHostOnly() override;
  // Adds a typed entry; refused when the contents were already offered and
  // another client has taken CLIPBOARD since, or when the bytes are too
  // large for one reply.
  bool setString(std::u16string_view text, std::string_view type) override;
  bool setData(std::string_view bytes, std::string_view type) override;
  // The owner's targets as type names (see typeNamesForTargets); nothing
  // when no client owns CLIPBOARD or the owner does not answer in time.
  std::optional<std::vector<std::string>> types() override;
  // The owner's text under a type, asked through the server.
  std::optional<std::u16string> stringForType(std::string_view type) override;

  // Keeps the selection served after this process exits: when this process
  // owns CLIPBOARD, a detached background process takes it over and serves
  // it until another client takes it (or after an hour without requests).
  // Returns once the background process owns it, or after a bounded wait.
  void handOver();

 private:
  struct Reply {
    std::string type;
    std::string bytes;
  };
  std::optional<Reply> convert(const std::string& target);
  bool store(std::string_view type, std::string bytes);
  // The window that owns the selection and receives replies, made at its
  // first use: most runs never touch the clipboard.
  ClipboardSelectionOwner& owner();
  // Takes CLIPBOARD for contents started by the last clear once they hold
  // text; contents without text are never offered.
  void offerPending();

  X11Display& display_;
  std::unique_ptr<ClipboardSelectionOwner> owner_;  // see owner()
  bool pending_ = false;  // cleared, not yet offered
};

}  // namespace caretaker::platform::linux_desktop
