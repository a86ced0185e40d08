/*
 * Builds D-Bus method calls and reads their replies through libdbus iterators. Writer and reader
 * each carry a sticky ok_ flag: the first failure clears it and later operations do nothing, so a
 * caller can chain appends or reads and test the outcome once. Containers are handled with a
 * second iterator, which the writer closes again and the reader wraps in an inner MessageReader.
 * Arguments must be read in the order in which the message holds them.
 */
#include "platform/linux/atspi_message.h"

#include "text/utf.h"

namespace caretaker::platform::linux_desktop {

// An empty path counts as null too, so a default-constructed ObjectRef is null.
bool ObjectRef::isNull() const { return path.empty() || path == kNullPath; }

Message makeCall(const std::string& destination, const std::string& path, const char* interface,
                 const char* method) {
  // The names are validated up front because libdbus treats an invalid name as a programming
  // error, not as an ordinary failure. An empty destination skips the check and is passed on as a
  // null pointer.
  if (!destination.empty() && !dbus_validate_bus_name(destination.c_str(), nullptr)) return nullptr;
  if (!dbus_validate_path(path.c_str(), nullptr)) return nullptr;
  return Message(dbus_message_new_method_call(destination.empty() ? nullptr : destination.c_str(), path.c_str(),
                                              interface, method));
}

// A null message, such as makeCall returns for invalid names, makes a writer that has already
// failed, so the caller need not test the message before appending.
MessageWriter::MessageWriter(DBusMessage* message) {
  if (message) {
    dbus_message_iter_init_append(message, &iter_);
  } else {
    ok_ = false;
  }
}

MessageWriter& MessageWriter::i32(std::int32_t v) {
  const dbus_int32_t x = v;
  if (ok_) ok_ = dbus_message_iter_append_basic(&iter_, DBUS_TYPE_INT32, &x);
  return *this;
}

MessageWriter& MessageWriter::u32(std::uint32_t v) {
  const dbus_uint32_t x = v;
  if (ok_) ok_ = dbus_message_iter_append_basic(&iter_, DBUS_TYPE_UINT32, &x);
  return *this;
}

MessageWriter& MessageWriter::boolean(bool v) {
  // dbus_bool_t is 32 bits wide and libdbus reads through the pointer, so the address of a C++
  // bool would not do.
  const dbus_bool_t x = v ? TRUE : FALSE;
  if (ok_) ok_ = dbus_message_iter_append_basic(&iter_, DBUS_TYPE_BOOLEAN, &x);
  return *this;
}

namespace {
// A NUL would end the text early once it is passed as a C string, and D-Bus strings must be UTF-8.
bool sendable(const std::string& v) {
  return v.find('\0') == std::string::npos && text::isValidUtf8(v);
}
}  // namespace

MessageWriter& MessageWriter::str(const std::string& v) {
  if (!sendable(v)) ok_ = false;
  // libdbus takes the address of the char pointer for a string, not the pointer itself, and copies
  // the text into the message.
  const char* p = v.c_str();
  if (ok_) ok_ = dbus_message_iter_append_basic(&iter_, DBUS_TYPE_STRING, &p);
  return *this;
}

// All strings are checked before the array is opened, so one bad string fails the writer without
// leaving a partly filled container. An empty vector appends an empty array.
MessageWriter& MessageWriter::strings(const std::vector<std::string>& v) {
  for (const auto& s : v) {
    if (!sendable(s)) ok_ = false;
  }
  if (!ok_) return *this;
  DBusMessageIter sub;
  if (!dbus_message_iter_open_container(&iter_, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &sub)) {
    ok_ = false;
    return *this;
  }
  for (const auto& s : v) {
    const char* p = s.c_str();
    if (!dbus_message_iter_append_basic(&sub, DBUS_TYPE_STRING, &p)) ok_ = false;
  }
  // Closed even after a failed append, because an opened container must be closed or abandoned
  // before the parent iterator is used again; ok_ still keeps the failure.
  if (!dbus_message_iter_close_container(&iter_, &sub)) ok_ = false;
  return *this;
}

MessageWriter& MessageWriter::variantBoolean(bool v) {
  if (!ok_) return *this;
  DBusMessageIter sub;
  if (!dbus_message_iter_open_container(&iter_, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &sub)) {
    ok_ = false;
    return *this;
  }
  const dbus_bool_t x = v ? TRUE : FALSE;
  if (!dbus_message_iter_append_basic(&sub, DBUS_TYPE_BOOLEAN, &x)) ok_ = false;
  if (!dbus_message_iter_close_container(&iter_, &sub)) ok_ = false;
  return *this;
}

MessageWriter& MessageWriter::emptyStringMap() {
  if (!ok_) return *this;
  DBusMessageIter sub;
  // The element signature is spelled out because an empty array has no entry that could show its
  // type.
  if (!dbus_message_iter_open_container(&iter_, DBUS_TYPE_ARRAY, "{ss}", &sub)) {
    ok_ = false;
    return *this;
  }
  if (!dbus_message_iter_close_container(&iter_, &sub)) ok_ = false;
  return *this;
}

MessageWriter& MessageWriter::i32Array(const std::vector<std::int32_t>& v) {
  if (!ok_) return *this;
  DBusMessageIter sub;
  if (!dbus_message_iter_open_container(&iter_, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32_AS_STRING, &sub)) {
    ok_ = false;
    return *this;
  }
  for (const std::int32_t x : v) {
    const dbus_int32_t y = x;
    if (!dbus_message_iter_append_basic(&sub, DBUS_TYPE_INT32, &y)) ok_ = false;
  }
  if (!dbus_message_iter_close_container(&iter_, &sub)) ok_ = false;
  return *this;
}

// Overwrites whatever state `sub` had, so a writer made from a null message can serve as `sub`.
// While the struct is open, append to `sub` only and not to this writer.
MessageWriter& MessageWriter::openStruct(MessageWriter& sub) {
  sub.ok_ = ok_ && dbus_message_iter_open_container(&iter_, DBUS_TYPE_STRUCT, nullptr, &sub.iter_);
  if (!sub.ok_) ok_ = false;
  return *this;
}

// A field that failed in `sub` makes this writer fail as well, and the half-built struct is
// abandoned instead of closed. If openStruct itself failed, ok_ is already false here and the
// iterator that was never opened is left alone.
MessageWriter& MessageWriter::closeStruct(MessageWriter& sub) {
  if (!sub.ok_) {
    if (ok_) dbus_message_iter_abandon_container(&iter_, &sub.iter_);
    ok_ = false;
    return *this;
  }
  if (ok_) ok_ = dbus_message_iter_close_container(&iter_, &sub.iter_);
  return *this;
}

// dbus_message_iter_init answers false for a message without arguments, so an empty reply makes
// every read fail, just as a null message does.
MessageReader::MessageReader(DBusMessage* message) {
  ok_ = message && dbus_message_iter_init(message, &iter_);
}

// Moves to the next argument (not before the first) and checks its type.
bool MessageReader::expect(int type) {
  if (!ok_) return false;
  // The iterator starts on the first argument, so only later reads advance it. Running out of
  // arguments counts as a mismatch.
  if (started_ && !dbus_message_iter_next(&iter_)) return ok_ = false;
  started_ = true;
  if (dbus_message_iter_get_arg_type(&iter_) != type) return ok_ = false;
  return true;
}

std::optional<std::int32_t> MessageReader::i32() {
  if (!expect(DBUS_TYPE_INT32)) return std::nullopt;
  dbus_int32_t v = 0;
  dbus_message_iter_get_basic(&iter_, &v);
  return v;
}

std::optional<std::uint32_t> MessageReader::u32() {
  if (!expect(DBUS_TYPE_UINT32)) return std::nullopt;
  dbus_uint32_t v = 0;
  dbus_message_iter_get_basic(&iter_, &v);
  return v;
}

std::optional<bool> MessageReader::boolean() {
  if (!expect(DBUS_TYPE_BOOLEAN)) return std::nullopt;
  dbus_bool_t v = FALSE;
  dbus_message_iter_get_basic(&iter_, &v);
  return v != FALSE;
}

// Does not go through expect() because two types are accepted: an object path is read as a plain
// string, which lets objectRef() read both of its fields with this method.
std::optional<std::string> MessageReader::str() {
  if (!ok_) return std::nullopt;
  if (started_ && !dbus_message_iter_next(&iter_)) return ok_ = false, std::nullopt;
  started_ = true;
  const int type = dbus_message_iter_get_arg_type(&iter_);
  if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return ok_ = false, std::nullopt;
  const char* p = nullptr;
  dbus_message_iter_get_basic(&iter_, &p);
  return std::string(p ? p : "");
}

// The first two fields must be strings or object paths, bus name before path. Further fields are
// not looked at.
std::optional<ObjectRef> MessageReader::objectRef() {
  if (!expect(DBUS_TYPE_STRUCT)) return std::nullopt;
  DBusMessageIter sub;
  dbus_message_iter_recurse(&iter_, &sub);
  MessageReader inner(sub);
  auto bus = inner.str();
  auto path = inner.str();
  if (!bus || !path) return ok_ = false, std::nullopt;
  return ObjectRef{std::move(*bus), std::move(*path)};
}

// Reads an array of structs. An empty array gives an empty vector, which differs from the nullopt
// of a failed read.
std::optional<std::vector<ObjectRef>> MessageReader::objectRefs() {
  if (!expect(DBUS_TYPE_ARRAY)) return std::nullopt;
  std::vector<ObjectRef> refs;
  DBusMessageIter sub;
  dbus_message_iter_recurse(&iter_, &sub);
  while (dbus_message_iter_get_arg_type(&sub) == DBUS_TYPE_STRUCT) {
    DBusMessageIter fields;
    dbus_message_iter_recurse(&sub, &fields);
    MessageReader inner(fields);
    auto bus = inner.str();
    auto path = inner.str();
    if (!bus || !path) return ok_ = false, std::nullopt;
    refs.push_back({std::move(*bus), std::move(*path)});
    dbus_message_iter_next(&sub);
  }
  // The loop stops at the end of the array or at an element of another type; only
  // DBUS_TYPE_INVALID means the end. Without this check an array of strings would pass for an
  // empty list.
  if (dbus_message_iter_get_arg_type(&sub) != DBUS_TYPE_INVALID) return ok_ = false, std::nullopt;
  return refs;
}

// Accepts signed elements as well and keeps their bit pattern: an int32 of -1 comes out as
// 4294967295.
std::optional<std::vector<std::uint32_t>> MessageReader::u32Array() {
  if (!expect(DBUS_TYPE_ARRAY)) return std::nullopt;
  std::vector<std::uint32_t> out;
  DBusMessageIter sub;
  dbus_message_iter_recurse(&iter_, &sub);
  int type = DBUS_TYPE_INVALID;
  while ((type = dbus_message_iter_get_arg_type(&sub)) == DBUS_TYPE_UINT32 || type == DBUS_TYPE_INT32) {
    dbus_uint32_t v = 0;  // both are 32 bits wide
    dbus_message_iter_get_basic(&sub, &v);
    out.push_back(v);
    dbus_message_iter_next(&sub);
  }
  if (type != DBUS_TYPE_INVALID) return ok_ = false, std::nullopt;
  return out;
}

std::optional<std::vector<std::string>> MessageReader::strings() {
  if (!expect(DBUS_TYPE_ARRAY)) return std::nullopt;
  std::vector<std::string> out;
  DBusMessageIter sub;
  dbus_message_iter_recurse(&iter_, &sub);
  while (dbus_message_iter_get_arg_type(&sub) == DBUS_TYPE_STRING) {
    const char* p = nullptr;
    dbus_message_iter_get_basic(&sub, &p);
    out.emplace_back(p ? p : "");
    dbus_message_iter_next(&sub);
  }
  if (dbus_message_iter_get_arg_type(&sub) != DBUS_TYPE_INVALID) return ok_ = false, std::nullopt;
  return out;
}

// Shared by stringMap() and variantMap(), which differ only in how they read a value. If a key
// occurs twice the first entry stays, since emplace does not replace.
template <typename Value, typename ReadValue>
std::optional<std::map<std::string, Value>> MessageReader::dictionary(ReadValue readValue) {
  if (!expect(DBUS_TYPE_ARRAY)) return std::nullopt;
  std::map<std::string, Value> out;
  DBusMessageIter sub;
  dbus_message_iter_recurse(&iter_, &sub);
  while (dbus_message_iter_get_arg_type(&sub) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&sub, &entry);
    MessageReader inner(entry);
    auto key = inner.str();
    // The key has to be read first: both reads go through the same inner reader, which moves on by
    // one field each time.
    auto value = readValue(inner);
    if (!key || !value) return ok_ = false, std::nullopt;
    out.emplace(std::move(*key), std::move(*value));
    dbus_message_iter_next(&sub);
  }
  if (dbus_message_iter_get_arg_type(&sub) != DBUS_TYPE_INVALID) return ok_ = false, std::nullopt;
  return out;
}

std::optional<std::map<std::string, std::string>> MessageReader::stringMap() {
  return dictionary<std::string>([](MessageReader& entry) { return entry.str(); });
}

// Takes any number of int32 fields, so a caller that needs (ii) or (iiii) has to check the size of
// the result.
std::optional<std::vector<std::int32_t>> MessageReader::i32Struct() {
  if (!expect(DBUS_TYPE_STRUCT)) return std::nullopt;
  std::vector<std::int32_t> out;
  DBusMessageIter sub;
  dbus_message_iter_recurse(&iter_, &sub);
  while (dbus_message_iter_get_arg_type(&sub) == DBUS_TYPE_INT32) {
    dbus_int32_t v = 0;
    dbus_message_iter_get_basic(&sub, &v);
    out.push_back(v);
    dbus_message_iter_next(&sub);
  }
  if (dbus_message_iter_get_arg_type(&sub) != DBUS_TYPE_INVALID) return ok_ = false, std::nullopt;
  return out;
}

// The returned reader has its own position, but its iterator points into the message, so the
// message must stay alive while it is used.
std::optional<MessageReader> MessageReader::variant() {
  if (!expect(DBUS_TYPE_VARIANT)) return std::nullopt;
  DBusMessageIter sub;
  dbus_message_iter_recurse(&iter_, &sub);
  return MessageReader(sub);
}

// The values are unread positions inside the message, not copies. Keep the message alive until the
// last of them has been read.
std::optional<std::map<std::string, MessageReader>> MessageReader::variantMap() {
  return dictionary<MessageReader>([](MessageReader& entry) { return entry.variant(); });
}

}  // namespace caretaker::platform::linux_desktop
