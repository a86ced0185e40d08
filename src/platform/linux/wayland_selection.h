#pragma once

// The seat's selection through the data-control protocol
// (zwlr_data_control_manager_v1): a source of ours that serves clipboard
// contents to whoever asks, and a device that sets the selection and reads
// the current one, focused or not. Shared by the clipboard of a run and
// the background process that keeps serving after the run.

#include <poll.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/clipboard_contents.h"

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace caretaker::platform::linux_desktop {

class WaylandConnection;

// The MIME types offered for contents: the text as
// "text/plain;charset=utf-8", "UTF8_STRING" and "text/plain"; every other
// entry under its own type name; with a concealed entry, the hint
// "x-kde-passwordManagerHint" that clipboard histories read.
std::vector<std::string> offeredMimeTypes(const ClipboardContents& contents);
// The bytes a request for one of those types gets; nothing for others.
std::optional<std::string> bytesForMimeType(const ClipboardContents& contents, std::string_view mimeType);
// The MIME types to ask for a pasteboard type's text, most preferred first.
std::vector<std::string> mimeTypesForType(std::string_view type);

// A data-control source of ours holding one copy of the contents.
class WaylandSelectionSource {
 public:
  WaylandSelectionSource(WaylandConnection& connection, ClipboardContents contents);
  ~WaylandSelectionSource();
  WaylandSelectionSource(const WaylandSelectionSource&) = delete;
  WaylandSelectionSource& operator=(const WaylandSelectionSource&) = delete;

  // Offers the contents' types and makes the source the seat's selection.
  void setAsSelection(zwlr_data_control_device_v1* device);
  // Whether another source has replaced this one.
  bool cancelled() const { return cancelled_; }
  const ClipboardContents& contents() const { return contents_; }

  // The descriptors that wait for data, appended for the event loop.
  void addPollFds(std::vector<pollfd>& fds) const;
  // Writes to the descriptors the event loop found ready; `fds` from
  // `first` on are the ones addPollFds appended.
  void serve(const std::vector<pollfd>& fds, std::size_t first);
  // Whether some reader still waits for data.
  bool writing() const { return !writes_.empty(); }

 private:
  struct Write {
    int fd;
    std::string bytes;
    std::size_t offset = 0;
    std::int64_t deadlineMs;
  };

  WaylandConnection& connection_;
  ClipboardContents contents_;
  zwlr_data_control_source_v1* source_ = nullptr;
  bool cancelled_ = false;
  std::vector<Write> writes_;

  friend struct SelectionListeners;
};

// The seat's data-control device and the selection it last announced.
class WaylandSelectionDevice {
 public:
  // Null when the compositor offers no data control or no seat, or does not
  // announce the current selection in time.
  static std::unique_ptr<WaylandSelectionDevice> open(WaylandConnection& connection);
  ~WaylandSelectionDevice();
  WaylandSelectionDevice(const WaylandSelectionDevice&) = delete;
  WaylandSelectionDevice& operator=(const WaylandSelectionDevice&) = delete;

  zwlr_data_control_device_v1* device() const { return device_; }
  // The current selection's MIME types, after a round trip; nothing when
  // there is no selection or the device is gone.
  std::optional<std::vector<std::string>> currentTypes();
  // The current selection's bytes in a MIME type, read through the
  // compositor. `serving` (may be null) answers its requests meanwhile, so
  // our own selection can be read back. Nothing when the type is not
  // offered or the owner stops sending for `stepTimeoutMs`.
  std::optional<std::string> read(const std::string& mimeType, WaylandSelectionSource* serving, int stepTimeoutMs);

 private:
  explicit WaylandSelectionDevice(WaylandConnection& connection) : connection_(connection) {}

  struct Offer {
    zwlr_data_control_offer_v1* offer = nullptr;
    std::vector<std::string> types;
  };

  WaylandConnection& connection_;
  zwlr_data_control_device_v1* device_ = nullptr;
  std::vector<std::unique_ptr<Offer>> pending_;  // introduced, not yet the selection
  std::unique_ptr<Offer> selection_;
  bool announced_ = false;
  bool finished_ = false;

  friend struct SelectionListeners;
};

}  // namespace caretaker::platform::linux_desktop
