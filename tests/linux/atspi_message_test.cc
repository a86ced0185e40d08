#include "platform/linux/atspi_message.h"

#include <gtest/gtest.h>

#include "platform/linux/atspi_bus.h"

namespace caretaker::platform::linux_desktop {
namespace {

// A message to decode, built the way a reply would carry its arguments.
Message blank() { return makeCall("org.example.App", "/org/a11y/atspi/accessible/1", "org.example.I", "M"); }

void appendRef(DBusMessageIter* into, const char* bus, const char* path) {
  DBusMessageIter s;
  dbus_message_iter_open_container(into, DBUS_TYPE_STRUCT, nullptr, &s);
  dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &bus);
  dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &path);
  dbus_message_iter_close_container(into, &s);
}

TEST(AtspiMessage, DecodesChildListsAndNullReferences) {
  Message m = blank();
  DBusMessageIter it, array;
  dbus_message_iter_init_append(m.get(), &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(so)", &array);
  appendRef(&array, ":1.9", "/org/a11y/atspi/accessible/root");
  appendRef(&array, "", kNullPath);
  dbus_message_iter_close_container(&it, &array);

  const auto refs = MessageReader(m.get()).objectRefs();
  ASSERT_TRUE(refs.has_value());
  ASSERT_EQ(refs->size(), 2U);
  EXPECT_EQ((*refs)[0], (ObjectRef{":1.9", "/org/a11y/atspi/accessible/root"}));
  EXPECT_FALSE((*refs)[0].isNull());
  EXPECT_TRUE((*refs)[1].isNull());
}

TEST(AtspiMessage, DecodesVariantPropertyValues) {
  Message m = blank();
  DBusMessageIter it, v;
  dbus_message_iter_init_append(m.get(), &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "(so)", &v);
  appendRef(&v, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root");
  dbus_message_iter_close_container(&it, &v);

  auto inner = MessageReader(m.get()).variant();
  ASSERT_TRUE(inner.has_value());
  EXPECT_EQ(inner->objectRef(), (ObjectRef{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}));
}

TEST(AtspiMessage, DecodesStatesSelectionsAndExtents) {
  Message m = blank();
  MessageWriter w(m.get());
  w.i32Array({1 << 12, 0});  // GetState sends unsigned words; either is read
  MessageWriter box(nullptr);
  w.openStruct(box);
  box.i32(10).i32(20).i32(300).i32(40);
  w.closeStruct(box);
  w.i32(3).i32(7);
  ASSERT_TRUE(w.ok());

  MessageReader r(m.get());
  EXPECT_EQ(r.u32Array(), (std::vector<std::uint32_t>{1U << 12, 0}));
  EXPECT_EQ(r.i32Struct(), (std::vector<std::int32_t>{10, 20, 300, 40}));
  EXPECT_EQ(r.i32(), 3);
  EXPECT_EQ(r.i32(), 7);
  EXPECT_FALSE(r.i32().has_value()) << "no argument past the last";
}

TEST(AtspiMessage, MismatchedRepliesFailQuietly) {
  // A reply of the wrong shape (an application's bug) answers nothing and
  // prints nothing: libdbus would warn on standard error for a blind read.
  Message m = blank();
  MessageWriter(m.get()).str("not a number").i32(5);
  testing::internal::CaptureStderr();
  MessageReader r(m.get());
  EXPECT_FALSE(r.i32().has_value());
  EXPECT_FALSE(r.i32().has_value()) << "reading stops after a mismatch";
  MessageReader r2(m.get());
  EXPECT_FALSE(r2.objectRefs().has_value());
  MessageReader r3(m.get());
  EXPECT_FALSE(r3.variant().has_value());
  Message empty = blank();
  EXPECT_FALSE(MessageReader(empty.get()).str().has_value());
  EXPECT_FALSE(MessageReader(nullptr).str().has_value());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AtspiMessage, RefusesTextLibdbusWouldRejectLoudly) {
  testing::internal::CaptureStderr();
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"plain", "h\xC3\xA9llo \xF0\x9F\x98\x80", true},
      {"invalid UTF-8", "\xC3(", false},
      {"embedded NUL", std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Message m = blank();
    EXPECT_EQ(MessageWriter(m.get()).str(c.text).ok(), c.ok);
  }
  EXPECT_FALSE(makeCall("not a bus name!", "/ok", "org.example.I", "M"));
  EXPECT_FALSE(makeCall(":1.2", "no/leading/slash", "org.example.I", "M"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AtspiBusErrors, MapDbusErrorsToErrorCodes) {
  struct Case {
    const char* name;
    ax::AXError code;
    bool timeout;
  };
  const std::vector<Case> cases = {
      {"org.freedesktop.DBus.Error.UnknownObject", ax::kAXErrorInvalidUIElement, false},
      {"org.freedesktop.DBus.Error.ServiceUnknown", ax::kAXErrorInvalidUIElement, false},
      {"org.freedesktop.DBus.Error.UnknownMethod", ax::kAXErrorAttributeUnsupported, false},
      {"org.freedesktop.DBus.Error.UnknownProperty", ax::kAXErrorAttributeUnsupported, false},
      {"org.freedesktop.DBus.Error.NoReply", ax::kAXErrorCannotComplete, true},
      {"org.freedesktop.DBus.Error.Timeout", ax::kAXErrorCannotComplete, true},
      {"org.freedesktop.DBus.Error.Disconnected", ax::kAXErrorCannotComplete, false},
      {"org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code1", ax::kAXErrorFailure, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorCodeForDbusError(c.name), c.code);
    EXPECT_EQ(isTimeoutError(c.name), c.timeout);
  }
}

// An answer asked for ahead is taken only by the very same question.
TEST(AtspiMessage, RequestKeysTellQuestionsApart) {
  const auto text = [](const char* bus, const char* path, std::int32_t start, std::int32_t end) {
    Message m = makeCall(bus, path, "org.a11y.atspi.Text", "GetText");
    MessageWriter(m.get()).i32(start).i32(end);
    return requestKey(m.get());
  };
  const std::string key = text(":1.2", "/org/a11y/atspi/accessible/10", 0, -1);
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(text(":1.2", "/org/a11y/atspi/accessible/10", 0, -1), key);
  EXPECT_NE(text(":1.2", "/org/a11y/atspi/accessible/10", 0, 5), key);
  EXPECT_NE(text(":1.2", "/org/a11y/atspi/accessible/1", 0, -1), key);
  EXPECT_NE(text(":1.3", "/org/a11y/atspi/accessible/10", 0, -1), key);
  // The arguments' boundaries count: ("ab", "c") is not ("a", "bc").
  const auto strings = [](const char* a, const char* b) {
    Message m = makeCall(":1.2", "/p", "org.freedesktop.DBus.Properties", "Get");
    MessageWriter(m.get()).str(a).str(b);
    return requestKey(m.get());
  };
  EXPECT_NE(strings("ab", "c"), strings("a", "bc"));
  // The method counts: GetRole is not GetState of the same object.
  EXPECT_NE(requestKey(makeCall(":1.2", "/p", "org.a11y.atspi.Accessible", "GetRole").get()),
            requestKey(makeCall(":1.2", "/p", "org.a11y.atspi.Accessible", "GetState").get()));
  // Containers are never asked ahead: no key.
  Message matches = makeCall(":1.2", "/p", "org.a11y.atspi.Collection", "GetMatches");
  DBusMessageIter it, array;
  dbus_message_iter_init_append(matches.get(), &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "i", &array);
  dbus_message_iter_close_container(&it, &array);
  EXPECT_EQ(requestKey(matches.get()), "");
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
