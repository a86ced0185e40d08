// Generated payloads that carry dictated text and are broken in every way a
// payload can be (cut short, a raw line break in a string, trailing words,
// a value of the wrong kind, text outside quotes): each is answered
// invalid_json, and the message repeats none of the text.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../fuzz/wire_checks.h"
#include "cli/payload_intake.h"
#include "property/generators.h"
#include "run/helper_error.h"

namespace caretaker::testing::property {
namespace {

constexpr std::uint64_t kCases = 2000;

// Text that reads like the parser's own words, so that a description cut at
// them would keep what follows.
const std::vector<std::string> kParserLike = {"; expected ", "; last read: '", "syntax error while parsing value - ",
                                              "' ", "<U+000A>", "at line 1, column 9", "\\u00", "'"};

std::string dictated(Rng& rng) {
  std::string text;
  const int parts = 1 + rng.below(4);
  for (int i = 0; i < parts; ++i) {
    text += randomText(rng, 6);
    if (rng.chance(40)) text += rng.pick(kParserLike);
    if (rng.chance(50)) text += rng.pick(std::vector<std::string>{"the results", "expected tomorrow", "second line"});
  }
  return text;
}

// The text as the inside of a JSON string: quotes and backslashes escaped,
// and controls escaped unless `rawControls`.
std::string quoted(const std::string& text, bool rawControls) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 && !rawControls) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string brokenPayload(Rng& rng, const std::string& text) {
  const std::string key = rng.pick(std::vector<std::string>{"text", "focusLookup", "sourceBundleIdentifier"});
  switch (rng.below(8)) {
    case 0:  // cut short inside the string
      return "{\"" + key + "\":\"" + quoted(text, false);
    case 1:  // a raw line break inside the string
      return "{\"" + key + "\":\"" + quoted(text, true) + "\nsecond line\"}";
    case 2:  // words after the object
      return "{\"" + key + "\":\"" + quoted(text, false) + "\"} " + text;
    case 3:  // the text outside quotes
      return "{\"" + key + "\":" + text + "}";
    case 4:  // the text where a boolean belongs
      return "{\"" + key + "\":\"" + quoted(text, false) + "\",\"transient\":\"" + quoted(text, false) + "\"}";
    case 5:  // the text as a key, then no value
      return "{\"" + quoted(text, false) + "\"}";
    case 6:  // a bad escape after the text
      return "{\"" + key + "\":\"" + quoted(text, false) + "\\q" + quoted(text, false) + "\"}";
    default:  // the text where an object belongs
      return "{\"expectedTarget\":\"" + quoted(text, false) + "\"}";
  }
}

TEST(PayloadMessages, NeverRepeatThePayloadsText) {
  const std::vector<std::string> vocabulary = cli::payloadFaultMessages();
  for (const std::uint64_t index : caseIndices(kCases)) {
    Rng rng(baseSeed(), index);
    const std::string text = dictated(rng);
    const std::string payload = brokenPayload(rng, text);
    SCOPED_TRACE("case " + std::to_string(index) + ": " + payload);
    std::string message;
    try {
      cli::parsePayload(payload);
      continue;  // a generated text can make a broken shape whole again (case 3 with a number)
    } catch (const run::HelperError& e) {
      ASSERT_EQ(e.kind(), run::HelperError::Kind::invalidJSON);
      message = e.what();
    }
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(fuzz::payloadEcho(message, payload, vocabulary), std::nullopt) << message;
  }
}

}  // namespace
}  // namespace caretaker::testing::property

namespace caretaker::testing::property {
namespace {

// The check itself: it finds a repeated run, and a message made of the fixed
// words never counts as one, whatever number it carries or the payload holds.
TEST(PayloadMessages, EchoCheckFindsRepeatsAndNothingElse) {
  const std::vector<std::string> vocabulary = cli::payloadFaultMessages();
  struct Case {
    std::string message;
    std::string payload;
    bool echo;
  };
  const std::vector<Case> cases = {
      {"Payload is not valid JSON: syntax error at byte 9; expected tomorrow", R"({"text":"expected tomorrow)", true},
      // Repeated as the payload has it, or as it decodes.
      {"bad: \\u0041BCDEFGHI", R"({"text":"\u0041BCDEFGHI"})", true},
      {"bad: ABCDEFGH", R"({"text":"\u0041\u0042\u0043\u0044\u0045\u0046\u0047\u0048"})", true},
      {"bad: ABCDEFG", R"({"text":"\u0041\u0042\u0043\u0044\u0045\u0046\u0047\u0048"})", false},
      {"Payload is not valid JSON: syntax error at byte 12345678.", R"({"text":"at byte 12345678. and more"})", false},
      {"Payload field transient must be a boolean.", R"({"transient":"Payload field transient must be"})", false},
      {"short", "short", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(fuzz::payloadEcho(c.message, c.payload, vocabulary).has_value(), c.echo);
  }
}

}  // namespace
}  // namespace caretaker::testing::property
