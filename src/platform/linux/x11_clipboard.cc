/*
 * Reads and writes the X CLIPBOARD selection. A write starts with
 * prepareForNewContentsCurrentHostOnly, which empties our contents and raises a shared counter;
 * setString and setData then only fill those contents. Ownership is taken later through
 * offerPending, by the next read or by handOver. A read asks the selection's owner, possibly
 * ourselves, for a target and collects the reply from a property on our window. handOver comes
 * last and passes on contents we still own.
 */
#include "platform/linux/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>

#include "platform/linux/clipboard_background_owner.h"
#include "platform/linux/clipboard_selection_owner.h"
#include "platform/linux/run_deadline.h"
#include "text/utf.h"

namespace caretaker::platform::linux_desktop {
namespace {

// How long a read waits for the owner between two steps of its reply.
constexpr int kReplyWaitMs = 500;
// Counted in 32-bit units, as XGetWindowProperty expects: 4 MiB per request.
constexpr long kReadChunkLongs = 1 << 20;

Atom intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

// Reads and deletes a property whole; nothing when it is missing.
std::optional<std::pair<Atom, std::string>> takeProperty(Display* display, Window window, Atom property) {
  std::string bytes;
  Atom type = None;
  long offset = 0;
  while (true) {
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, offset, kReadChunkLongs, False, AnyPropertyType, &type,
                           &format, &items, &remaining, &data) != Success) {
      if (data) XFree(data);
      return std::nullopt;
    }
    if (type == None) {
      if (data) XFree(data);
      return std::nullopt;
    }
    // Format-32 items arrive as longs; a text reply is format 8.
    const std::size_t itemBytes = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    if (data) {
      bytes.append(reinterpret_cast<const char*>(data), items * itemBytes);
      XFree(data);
    }
    if (remaining == 0) break;
    // The offset counts 32-bit units whatever the format: a full chunk of 4194304 format-8 items
    // moves it by 4194304 * 8 / 32 = 1048576.
    offset += static_cast<long>(items * static_cast<std::size_t>(format) / 32);
  }
  // Deleted only once all chunks are read. In an incremental transfer this deletion is also the
  // signal for the owner to send its next piece.
  XDeleteProperty(display, window, property);
  return std::make_pair(type, std::move(bytes));
}

// Takes the bytes of a format-32 property as Xlib delivers them, one long per atom: with 8-byte
// longs, 24 bytes hold three atoms.
std::vector<std::string> atomNames(Display* display, const std::string& longs) {
  std::vector<std::string> names;
  const std::size_t count = longs.size() / sizeof(long);
  for (std::size_t i = 0; i < count; ++i) {
    long value = 0;
    longs.copy(reinterpret_cast<char*>(&value), sizeof(long), i * sizeof(long));
    // Zero is None, and asking the server for its name would raise a BadAtom error.
    if (value == 0) continue;
    if (char* name = XGetAtomName(display, static_cast<Atom>(value))) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

}  // namespace

X11Clipboard::X11Clipboard(X11Display& display) : display_(display) {}

X11Clipboard::~X11Clipboard() = default;

ClipboardSelectionOwner& X11Clipboard::owner() {
  // Made on first need, by a read as well as a write, because convert receives its reply on the
  // owner's window.
  if (!owner_) owner_ = std::make_unique<ClipboardSelectionOwner>(display_.get());
  return *owner_;
}

std::int64_t X11Clipboard::prepareForNewContentsCurrentHostOnly() {
  Display* dpy = display_.get();
  // Only our copy is emptied; ownership on the server does not change until offerPending.
  owner().contents() = ClipboardContents{};
  // The counter is raised with the server grabbed, so two runs at once
  // cannot both read the same value.
  const Window root = DefaultRootWindow(dpy);
  const Atom counter = intern(dpy, "_CARETAKER_CLIPBOARD_CHANGE_COUNT");
  XGrabServer(dpy);
  std::int64_t count = 0;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, root, counter, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining, &data) ==
          Success &&
      type == XA_CARDINAL && format == 32 && items == 1 && data) {
    // A missing or differently shaped property leaves the count at 0. The mask drops the sign
    // extension Xlib may add on 64-bit systems: 0xFFFFFFFF80000000 becomes 0x80000000.
    count = static_cast<std::int64_t>(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFu);
  }
  if (data) XFree(data);
  // Wraps within 32 bits and skips 0: 41 gives 42, 4294967295 gives 1.
  count = count >= 0xFFFFFFFF ? 1 : count + 1;
  // Xlib reads format-32 data from longs, so the value must sit in one although only 32 bits are
  // sent.
  const unsigned long stored = static_cast<unsigned long>(count);
  XChangeProperty(dpy, root, counter, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&stored),
                  1);
  XUngrabServer(dpy);
  // The ungrab is only buffered until this sends it; other clients stay blocked as long as the
  // server is grabbed.
  XSync(dpy, False);
  pending_ = true;
  return count;
}

bool X11Clipboard::store(std::string_view type, std::string bytes) {
  // Writes are accepted after a prepare or while we still own the selection. Once another client
  // has taken it over, a new prepare is needed.
  if (!pending_ && !owner().ownsOnServer()) return false;
  if (bytes.size() > owner().maxReplyBytes()) return false;
  owner().contents().put(type, std::move(bytes));
  return true;
}

void X11Clipboard::offerPending() {
  // Contents without text stay pending, so data stored before the string is offered together with
  // it.
  if (!pending_ || !owner().contents().utf8Text) return;
  // Stays false until the next prepare, so a later read does not take the selection back from a
  // client that has claimed it since.
  pending_ = false;
  owner().takeOwnership();
}

bool X11Clipboard::setString(std::u16string_view text, std::string_view type) {
  std::optional<std::string> utf8 = text::utf16ToUtf8(text);
  if (!utf8) return false;
  return store(type, std::move(*utf8));
}

bool X11Clipboard::setData(std::string_view bytes, std::string_view type) { return store(type, std::string(bytes)); }

// Carries one request through to its end: ask, wait for SelectionNotify, and on an INCR answer
// gather pieces until an empty one arrives. No owner, a refusal or a wait that runs out gives
// nothing, and pieces gathered so far are dropped.
std::optional<X11Clipboard::Reply> X11Clipboard::convert(const std::string& target) {
  Display* dpy = display_.get();
  const Window window = owner().window();
  const Atom clipboard = intern(dpy, "CLIPBOARD");
  if (XGetSelectionOwner(dpy, clipboard) == None) return std::nullopt;
  const Atom targetAtom = intern(dpy, target.c_str());
  const Atom property = intern(dpy, "_CARETAKER_SELECTION");
  const Atom incr = intern(dpy, "INCR");
  // Clears what an abandoned earlier reply may have left in the property.
  XDeleteProperty(dpy, window, property);
  XConvertSelection(dpy, clipboard, targetAtom, property, window, CurrentTime);
  XFlush(dpy);

  bool incremental = false;
  Reply reply;
  // Each step of the reply may take kReplyWaitMs, and the whole reply no
  // longer than the run has left: an owner that sends a large text in tiny
  // pieces, slowly, would otherwise hold the run for as long as it likes.
  for (int waitMs = runDeadline().waitMs(kReplyWaitMs); waitMs > 0 && waitForEvent(dpy, waitMs);
       waitMs = runDeadline().waitMs(kReplyWaitMs)) {
    XEvent event;
    XNextEvent(dpy, &event);
    // Our own window may be the owner: its requests are answered here.
    if (owner().handle(event)) continue;
    // Comparing the target keeps a late answer to an earlier request for another target from being
    // taken for this one.
    if (!incremental && event.type == SelectionNotify && event.xselection.requestor == window &&
        event.xselection.target == targetAtom) {
      // A property of None is how an owner refuses the target.
      if (event.xselection.property == None) return std::nullopt;
      std::optional<std::pair<Atom, std::string>> value = takeProperty(dpy, window, property);
      if (!value) return std::nullopt;
      if (value->first != incr) {
        char* name = XGetAtomName(dpy, value->first);
        reply.type = name ? name : "";
        if (name) XFree(name);
        reply.bytes = std::move(value->second);
        return reply;
      }
      // The deletion above asked the owner for the first piece.
      incremental = true;
      XFlush(dpy);
      continue;
    }
    // Our own deletions raise PropertyNotify too, with the state PropertyDelete. Taking one for a
    // piece would find no property and end the transfer.
    if (incremental && event.type == PropertyNotify && event.xproperty.window == window &&
        event.xproperty.atom == property && event.xproperty.state == PropertyNewValue) {
      std::optional<std::pair<Atom, std::string>> piece = takeProperty(dpy, window, property);
      XFlush(dpy);
      if (!piece) return std::nullopt;
      // An empty piece marks the end: pieces of 3, 2 and 0 bytes give a reply of 5 bytes.
      if (piece->second.empty()) {
        char* name = XGetAtomName(dpy, piece->first);
        reply.type = name ? name : "";
        if (name) XFree(name);
        return reply;
      }
      reply.bytes += piece->second;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> X11Clipboard::types() {
  // Pending contents are offered first, so that a read after a write sees what was just written.
  offerPending();
  const std::optional<Reply> reply = convert("TARGETS");
  if (!reply || (reply->type != "ATOM" && reply->type != "TARGETS")) return std::nullopt;
  return typeNamesForTargets(atomNames(display_.get(), reply->bytes));
}

std::optional<std::u16string> X11Clipboard::stringForType(std::string_view type) {
  offerPending();
  for (const std::string& target : targetsForType(type)) {
    const std::optional<Reply> reply = convert(target);
    // A refused target, or a reply that does not convert to UTF-16, moves on to the next
    // preference.
    if (!reply) continue;
    // STRING means Latin-1 in X selections: the byte 0xE9 has to become 0xC3 0xA9 before it is
    // decoded as UTF-8.
    const std::string utf8 = reply->type == "STRING" ? utf8FromLatin1(reply->bytes) : reply->bytes;
    if (std::optional<std::u16string> text = text::utf8ToUtf16(utf8)) return text;
  }
  return std::nullopt;
}

void X11Clipboard::handOver() {
  // A run that never wrote to the clipboard has no window and nothing to
  // hand over.
  if (!owner_) return;
  // If nothing was read since the write, the contents have not been offered yet, and the ownership
  // check below would fail.
  offerPending();
  // When another client has claimed the selection meanwhile, its contents stand and ours are not
  // served.
  if (!owner_->ownsOnServer()) return;
  serveSelectionInBackground(owner_->contents());
}

}  // namespace caretaker::platform::linux_desktop
