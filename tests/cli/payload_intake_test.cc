/*
 * Checks how a run's payload is picked up and then turned into typed request fields.
 * readRawPayload takes the text from the third argv entry or, when that entry is --payload-stdin,
 * from a callback that the tests replace with a fixed string. parsePayload turns that optional
 * text into a RequestPayload whose fields stay absent unless the JSON gives them a value. Both
 * report bad input by throwing HelperError, so the failing cases run inside a helper that catches
 * it.
 */
#include "cli/payload_intake.h"

#include <gtest/gtest.h>

#include "run/helper_error.h"

namespace caretaker::cli {
namespace {

std::optional<std::string> raw(std::vector<std::string> args, const std::string& stdinText = "") {
  return readRawPayload(args, [&] { return stdinText; });
}

// Runs f and returns the kind of the HelperError it throws. When nothing is thrown the test is
// already marked as failed, and the invalidArguments returned differs from the invalidJSON that
// the callers expect, so their own check fails too. Other exception types pass through uncaught.
run::HelperError::Kind errorKind(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const run::HelperError& e) {
    if (message) *message = e.what();
    return e.kind();
  }
  ADD_FAILURE() << "no HelperError raised";
  return run::HelperError::Kind::invalidArguments;
}

TEST(ReadRawPayload, TakesArgumentTwoOrStandardInput) {
  EXPECT_EQ(raw({"caretaker"}), std::nullopt);
  EXPECT_EQ(raw({"caretaker", "permission-status"}), std::nullopt);
  EXPECT_EQ(raw({"caretaker", "x", "{\"text\":\"a\"}", "ignored"}), "{\"text\":\"a\"}");
  EXPECT_EQ(raw({"caretaker", "x", "--payload-stdin"}, "{}"), "{}");
  // Empty standard input gives an empty string, not nullopt; parsePayload treats the two alike.
  EXPECT_EQ(raw({"caretaker", "x", "--payload-stdin"}, ""), "");
  // In the place of the command name, the flag is just a name.
  EXPECT_EQ(raw({"caretaker", "--payload-stdin"}), std::nullopt);
}

TEST(ReadRawPayload, RejectsBytesThatAreNotUtf8FromEitherSource) {
  std::string message;
  EXPECT_EQ(errorKind([] { raw({"c", "x", "--payload-stdin"}, "\xff"); }, &message), run::HelperError::Kind::invalidJSON);
  EXPECT_EQ(message, "Payload is not valid UTF-8.");
  // 0xC3 opens a two-byte sequence, but 0x28 is a plain parenthesis and no continuation byte.
  EXPECT_EQ(errorKind([] { raw({"c", "x", "{\"text\":\"\xc3\x28\"}"}); }, &message), run::HelperError::Kind::invalidJSON);
  EXPECT_EQ(message, "Payload is not valid UTF-8.");
  // An encoded surrogate half is not UTF-8 either.
  EXPECT_EQ(errorKind([] { raw({"c", "x", "\"\xed\xa0\x80\""}); }), run::HelperError::Kind::invalidJSON);
}

TEST(ParsePayload, EmptyOrMissingPayloadHasEveryFieldAbsent) {
  for (const auto& p : {std::optional<std::string>(), std::optional<std::string>("")}) {
    const run::RequestPayload r = parsePayload(p);
    // Each optional is tested for presence, so a boolean field holding false would also fail here.
    EXPECT_FALSE(r.text || r.range || r.expectedTarget || r.preferPasteAndMatchStyle || r.transient ||
                 r.sourceBundleIdentifier || r.capsLockEnabled || r.charDelayMs || r.focusLookup || r.pasteGuard);
  }
}

TEST(ParsePayload, ReadsEveryField) {
  const run::RequestPayload r = parsePayload(std::string(R"({
    "text": "h\u00e9llo \ud83d\ude00", "range": {"location": 2, "length": 3},
    "expectedTarget": {"fingerprint": "1|a", "pid": 42, "bundleIdentifier": "b", "windowId": 7},
    "preferPasteAndMatchStyle": true, "transient": false, "sourceBundleIdentifier": "com.x",
    "capsLockEnabled": false, "charDelayMs": -5, "focusLookup": "single",
    "pasteGuard": {"pid": 9, "bundleIdentifier": null}, "unknownKey": [1, 2]})"));
  EXPECT_EQ(r.text, u"h\u00e9llo \U0001F600");
  EXPECT_EQ(r.range, (RangePayload{2, 3}));
  // ASSERT ends the test here, since reading through an empty optional below would be undefined.
  ASSERT_TRUE(r.expectedTarget);
  EXPECT_EQ(r.expectedTarget->fingerprint, u"1|a");
  EXPECT_EQ(r.expectedTarget->pid, 42);
  EXPECT_EQ(r.expectedTarget->bundleIdentifier, u"b");
  EXPECT_EQ(r.expectedTarget->windowId, 7);
  EXPECT_EQ(r.preferPasteAndMatchStyle, true);
  EXPECT_EQ(r.transient, false);
  EXPECT_EQ(r.sourceBundleIdentifier, u"com.x");
  EXPECT_EQ(r.capsLockEnabled, false);
  EXPECT_EQ(r.charDelayMs, -5);
  EXPECT_EQ(r.focusLookup, u"single");
  ASSERT_TRUE(r.pasteGuard);
  EXPECT_EQ(r.pasteGuard->pid, 9);
  EXPECT_FALSE(r.pasteGuard->bundleIdentifier);
}

TEST(ParsePayload, NullLeavesAFieldAbsent) {
  const run::RequestPayload r = parsePayload(std::string(R"({"text": null, "range": null, "expectedTarget": null})"));
  EXPECT_FALSE(r.text);
  EXPECT_FALSE(r.range);
  EXPECT_FALSE(r.expectedTarget);
}

TEST(ParsePayload, IntegersAcceptZeroFractionsOnly) {
  EXPECT_EQ(parsePayload(std::string(R"({"charDelayMs": 2.0})")).charDelayMs, 2);
  EXPECT_EQ(parsePayload(std::string(R"({"charDelayMs": -9223372036854775808})")).charDelayMs, INT64_MIN);
  // A double would round this value to 2^63, so it survives only if the digits are read as an
  // integer.
  EXPECT_EQ(parsePayload(std::string(R"({"charDelayMs": 9223372036854775807})")).charDelayMs, INT64_MAX);
  EXPECT_EQ(parsePayload(std::string(R"({"charDelayMs": 1e3})")).charDelayMs, 1000);
}

TEST(ParsePayload, MalformedPayloadsAreInvalidJson) {
  const std::vector<std::string> cases = {
      " ",                                           // only spaces
      "[]", "null", "\"text\"", "42",                // not an object
      "{", "{\"text\":\"a\"} x",                     // not JSON
      R"({"transient": "yes"})",                     // wrong type
      R"({"charDelayMs": 1.5})",                     // fraction
      R"({"charDelayMs": 9223372036854775808})",     // past the signed 64-bit range
      R"({"charDelayMs": -9223372036854775809})",
      R"({"charDelayMs": 1e300})",
      R"({"range": {"location": 1}})",               // range needs both members
      R"({"range": {"length": 1}})",
      R"({"range": {"location": 1, "length": null}})",
      R"({"range": [1, 2]})",
      R"({"expectedTarget": {"pid": "42"}})",
      R"({"pasteGuard": 3})",
      R"({"text": "\ud800"})",                       // lone escaped surrogate
      R"({"focusLookup": 1})",
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c);
    EXPECT_EQ(errorKind([&] { parsePayload(c); }), run::HelperError::Kind::invalidJSON);
  }
}

TEST(ParsePayload, ParseErrorMessagesNameThePlaceNotTheText) {
  // Byte positions count from 1, and an early end is reported one past the last byte: three spaces
  // give byte 4. In the last case the object closes at byte 12 and the stray word starts at 14;
  // its t and r could still begin true, so the error falls on the a at byte 16.
  const struct {
    std::string payload;
    std::string message;
  } cases[] = {
      {"{\"text\": \"secret words", "Payload is not valid JSON: unexpected end of input at byte 23."},
      // The reader's own description would end in the text's own words here.
      {"{\"text\":\"the results; expected tomorrow\nsecond line\"}",
       "Payload is not valid JSON: syntax error at byte 40."},
      {"   ", "Payload is not valid JSON: unexpected end of input at byte 4."},
      {"{\"text\":\"a\"} trailing words", "Payload is not valid JSON: syntax error at byte 16."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    std::string message;
    EXPECT_EQ(errorKind([&] { parsePayload(c.payload); }, &message), run::HelperError::Kind::invalidJSON);
    EXPECT_EQ(message, c.message);
  }
}

TEST(ParsePayload, EscapedNulInsideAStringIsText) {
  // The length is passed because construction from the bare pointer would stop at the NUL and
  // yield just "a".
  EXPECT_EQ(parsePayload(std::string(R"({"text": "a\u0000b"})")).text, std::u16string(u"a\0b", 3));
}

TEST(ParsePayload, DuplicateKeysKeepTheLastValue) {
  EXPECT_EQ(parsePayload(std::string(R"({"text": "a", "text": "b"})")).text, u"b");
}

TEST(ParsePayload, DeepNestingIsAnErrorOrIgnoredWithoutOverflowingTheStack) {
  // The brackets balance and sit under a key that no field uses, so this is valid input to be
  // passed over.
  const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_NO_THROW(parsePayload(deep));
  const std::string unclosed = "{\"x\":" + std::string(100000, '[');
  EXPECT_EQ(errorKind([&] { parsePayload(unclosed); }), run::HelperError::Kind::invalidJSON);
}

}  // namespace
}  // namespace caretaker::cli
