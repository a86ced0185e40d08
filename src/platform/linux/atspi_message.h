#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace caretaker::platform::linux_desktop {

// One D-Bus message, released with its last owner.
struct MessageRelease {
  void operator()(DBusMessage* m) const {
    if (m) dbus_message_unref(m);
  }
};
using Message = std::unique_ptr<DBusMessage, MessageRelease>;

// A reference to an accessible: the application's bus name and the object
// path. The protocol's null reference has the path kNullPath.
struct ObjectRef {
  std::string bus;
  std::string path;
  bool isNull() const;
  friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};
inline constexpr const char* kNullPath = "/org/a11y/atspi/null";

// A method call to `destination` (empty for none); null when the names are
// not valid D-Bus names.
Message makeCall(const std::string& destination, const std::string& path, const char* interface,
                 const char* method);

// Appends arguments to a message. Every append checks its input first:
// libdbus complains on standard error (or aborts) on an invalid string.
class MessageWriter {
 public:
  explicit MessageWriter(DBusMessage* message);
  MessageWriter(const MessageWriter&) = delete;
  MessageWriter& operator=(const MessageWriter&) = delete;
  MessageWriter& i32(std::int32_t v);
  MessageWriter& u32(std::uint32_t v);
  MessageWriter& boolean(bool v);
  // Fails (ok() turns false) on text that is not valid UTF-8 or holds NUL.
  MessageWriter& str(const std::string& v);
  MessageWriter& strings(const std::vector<std::string>& v);
  MessageWriter& variantBoolean(bool v);
  // Appends an empty a{ss}.
  MessageWriter& emptyStringMap();
  // Appends an array of int32 words.
  MessageWriter& i32Array(const std::vector<std::int32_t>& v);
  // Opens a struct: `sub` appends its fields until closeStruct(sub).
  MessageWriter& openStruct(MessageWriter& sub);
  MessageWriter& closeStruct(MessageWriter& sub);
  bool ok() const { return ok_; }

 private:
  DBusMessageIter iter_{};
  bool ok_ = true;
};

// Reads a reply's arguments in order. Every read checks the argument's type
// first (a mismatched read would make libdbus complain on standard error)
// and answers nothing on a mismatch; after a mismatch every read fails.
class MessageReader {
 public:
  explicit MessageReader(DBusMessage* message);
  // Reads inside a container (array element, struct or variant).
  explicit MessageReader(DBusMessageIter sub) : iter_(sub), ok_(true) {}

  std::optional<std::int32_t> i32();
  std::optional<std::uint32_t> u32();
  std::optional<bool> boolean();
  std::optional<std::string> str();
  std::optional<ObjectRef> objectRef();
  std::optional<std::vector<ObjectRef>> objectRefs();
  std::optional<std::vector<std::uint32_t>> u32Array();
  std::optional<std::vector<std::string>> strings();
  std::optional<std::map<std::string, std::string>> stringMap();
  // A struct of int32 fields, e.g. (ii) or (iiii).
  std::optional<std::vector<std::int32_t>> i32Struct();
  // Enters a variant: the reader for its content.
  std::optional<MessageReader> variant();
  // An a{sv} (a GetAll answer): each key with the reader of its variant's
  // content.
  std::optional<std::map<std::string, MessageReader>> variantMap();

 private:
  bool expect(int type);
  // An array of dict entries with string keys, each value read by
  // `readValue` from the entry's reader.
  template <typename Value, typename ReadValue>
  std::optional<std::map<std::string, Value>> dictionary(ReadValue readValue);
  DBusMessageIter iter_{};
  bool ok_ = false;
  bool started_ = false;
};

}  // namespace caretaker::platform::linux_desktop
