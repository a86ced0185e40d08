/*
 * Runs typeTextResponse against a simulated TextEdit scene and compares the counters it returns
 * with the key events it posted. runTypingCases joins a row's characters into the text, decodes
 * the event log back into presses and requires them to be exactly the prefix that the response
 * counts as typed. A run that stops midway is therefore checked for both its reason and the place
 * where it stopped. The remaining tests cover refused arguments, a missing event source, the
 * pauses and the number of checks per character.
 */
#include "input/typing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/scene_builder.h"
#include "support/typing_scene.h"

namespace caretaker::input {
namespace {

using nlohmann::json;

// The TextEdit scene with `patch` merged into it (JSON merge patch).
std::string BuildTextEditScene(const std::string& patch) {
  json scene = json::parse(testing::kTypingScene);
  // Null in the patch removes a member, which is how a row takes the focused window away.
  // json::parse would throw on empty text, so an empty patch leaves the scene as it is.
  if (!patch.empty()) scene.merge_patch(json::parse(patch));
  return scene.dump();
}

// Sets only what typing looks at. The fingerprint and bundle identifier stay unset; one row in
// AWindowConditionOnlyWhenTheWindowIsKnown fills them with foreign values to show that they do not
// matter.
run::ExpectedTargetPayload target(std::optional<std::int64_t> pid, std::optional<std::int64_t> windowId = {}) {
  run::ExpectedTargetPayload payload;
  payload.pid = pid;
  payload.windowId = windowId;
  return payload;
}

// One posted key press, decoded from its down and up events.
struct Press {
  // 36 for a line break, 48 for a tab, and 0 for a character that travels as text in the event.
  int keyCode;
  // The UTF-16 units attached to the event, empty for a press that is a bare key.
  std::u16string units;
  friend bool operator==(const Press&, const Press&) = default;
};

// Found by GoogleTest through argument-dependent lookup when a comparison fails. A std::u16string
// cannot be written to a std::ostream, so only its length is shown.
void PrintTo(const Press& p, std::ostream* os) { *os << "key " << p.keyCode << " units " << p.units.size(); }

// Decodes the event log into presses; every press must be a down event
// followed by its up event, both with empty flags, posted to the HID tap.
std::vector<Press> decodePresses(const json& events) {
  std::vector<Press> presses;
  // This does not stop the decoding. The loop bound skips an unpaired last event, so three events
  // yield one press and a failed test rather than an access past the end.
  EXPECT_EQ(events.size() % 2, 0u) << "an unpaired event was posted";
  for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
    const json& down = events[i];
    const json& up = events[i + 1];
    EXPECT_EQ(down["down"], true);
    EXPECT_EQ(up["down"], false);
    EXPECT_EQ(down["keyCode"], up["keyCode"]);
    // A bare key has no "unicode" member; null stands in on both sides, so two bare events compare
    // equal while text on just one of them fails.
    EXPECT_EQ(down.value("unicode", json()), up.value("unicode", json()));
    for (const json* e : {&down, &up}) {
      EXPECT_EQ((*e)["flags"], 0);
      EXPECT_EQ((*e)["tap"], 0);
    }
    // The member has to be tested first, because operator[] on a const json must not be used with
    // a missing key.
    presses.push_back({down["keyCode"].get<int>(),
                       down.contains("unicode") ? platform::sim::toU16(down["unicode"]) : std::u16string()});
  }
  return presses;
}

// The press a character must produce.
Press pressFor(const std::u16string& character) {
  // "\r\n" is one user-perceived character and so gives one press of the line break key, not two.
  if (character == u"\n" || character == u"\r\n" || character == u"\r") return {36, u""};
  if (character == u"\t") return {48, u""};
  // A character goes out whole in one press, however many units it has: the thumbs-up with skin
  // tone is 4 units in a single event.
  return {0, character};
}

// One row. Giving the text as separate characters lets the expectation state the boundaries
// instead of computing them, so typeTextResponse's own splitting is tested against it.
struct TypingCase {
  const char* name;
  std::string patch;                       // merged into the TextEdit scene
  std::vector<std::u16string> characters;  // the text, one user-perceived character per entry
  run::ExpectedTargetPayload expected;
  bool success;
  std::optional<std::string> abortReason;
  std::optional<std::string> message;
  // Counts entries of `characters`, not UTF-16 units. It is also the index of the character at
  // which an aborted run stopped.
  std::int64_t typedCharacters;
};

std::u16string join(const std::vector<std::u16string>& characters) {
  std::u16string text;
  for (const auto& c : characters) text += c;
  return text;
}

void runTypingCases(const std::vector<TypingCase>& cases) {
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SimRun run(BuildTextEditScene(c.patch));
    const std::u16string text = join(c.characters);
    // A delay of 0 keeps pauses out of these cases; they have tests of their own below.
    const run::CommandResponse r = typeTextResponse(*run.context, text, c.expected, 0, "granted");

    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.usedMethod, "cg-event-unicode-typing");
    // Each kind of stop shares the reason "typing_aborted"; what actually happened is told only by
    // `abortReason` and the message.
    EXPECT_EQ(r.reason, c.success ? std::nullopt : std::optional<std::string>("typing_aborted"));
    EXPECT_EQ(r.message, c.message);
    // Guards the accesses through `r.typing` below. A failure returns from this function, so the
    // remaining rows are not run.
    ASSERT_TRUE(r.typing.has_value());
    EXPECT_EQ(r.typing->abortReason, c.abortReason);
    // The total covers the whole text even when typing stopped early. It counts UTF-16 units: the
    // first row of the next test has 3 characters but 4 + 2 + 1 = 7 units.
    EXPECT_EQ(r.typing->totalUnits, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(r.typing->typedCharacters, c.typedCharacters);

    // What was posted is exactly the prefix the counters report.
    std::vector<Press> expectedPresses;
    std::int64_t expectedUnits = 0;
    // Bounded by the row's length too, so that a count that is too high fails a comparison instead
    // of indexing past the end.
    for (std::int64_t i = 0; i < r.typing->typedCharacters && i < static_cast<std::int64_t>(c.characters.size()); ++i) {
      expectedPresses.push_back(pressFor(c.characters[static_cast<std::size_t>(i)]));
      expectedUnits += static_cast<std::int64_t>(c.characters[static_cast<std::size_t>(i)].size());
    }
    EXPECT_EQ(decodePresses(run.state().events), expectedPresses);
    EXPECT_EQ(r.typing->typedUnits, expectedUnits);
  }
}

// Characters are split at grapheme cluster boundaries. The family emoji is three surrogate pairs
// and two joiners, 8 units, yet one press; the line break row is 9 characters in 10 units, because
// "\r\n" counts once.
TEST(TypeText, SendsOnePressPerUserPerceivedCharacter) {
  runTypingCases({
      {"emoji with a skin tone, combining accent", "", {u"\U0001F44D\U0001F3FD", u"e\u0301", u"!"}, target(501), true,
       std::nullopt, std::nullopt, 3},
      {"family emoji joined by ZWJ",
       "",
       {u"\U0001F468\u200D\U0001F469\u200D\U0001F467"},
       target(501),
       true,
       std::nullopt,
       std::nullopt,
       1},
      {"flags and a Hangul syllable in jamo",
       "",
       {u"\U0001F1E9\U0001F1EA", u"\u1100\u1161\u11A8", u"x"},
       target(501),
       true,
       std::nullopt,
       std::nullopt,
       3},
      {"line breaks and tabs as keys",
       "",
       {u"a", u"\r\n", u"b", u"\t", u"c", u"\r", u"d", u"\n", u"\t"},
       target(501, 77),
       true,
       std::nullopt,
       std::nullopt,
       9},
      {"empty text", "", {}, target(501), true, std::nullopt, std::nullopt, 0},
  });
}

// The checks are made before each character, in the order secure input, escape, focus, and the
// first that fails names the abort. What was typed until then stays counted.
TEST(TypeText, StopsBeforeTheCharacterWhenTheSituationChanges) {
  const std::vector<std::u16string> hello = {u"H", u"e", u"l", u"l", u"o"};
  // A scripted value changes after `after` reads, and a character costs one read, so {"after": 2}
  // lets two characters through. Events are numbered two per character: the third character's down
  // event is 5 and its up event 6. A failure of 6 must keep event 5 from being posted as well, or
  // the log would hold an unpaired down event. In the last row the fourth read of secure input,
  // made after the key was held back, supplies the reason.
  runTypingCases({
      {"secure input goes on after two characters", R"({"secureInput": {"after": 2, "before": false, "then": true}})",
       hello, target(501), false, "secure_input", "Typing stopped: secure_input.", 2},
      {"escape held from the fourth character",
       R"({"keyboard": {"keysDown": {"53": {"after": 3, "before": false, "then": true}}}})", hello, target(501), false,
       "escape_pressed", "Typing stopped: escape_pressed.", 3},
      {"another application takes the focus",
       R"({"elements": {"systemWide": {"attributes": {"AXFocusedApplication": {"after": 1, "before": {"element": "textedit"}, "then": {"element": "notes"}}}}}})",
       hello, target(501), false, "focus_changed", "Typing stopped: focus_changed.", 1},
      {"the focused application vanishes",
       R"({"elements": {"systemWide": {"attributes": {"AXFocusedApplication": {"after": 4, "before": {"element": "textedit"}, "then": null}}}}})",
       hello, target(501), false, "focus_changed", "Typing stopped: focus_changed.", 4},
      {"another window of the application takes the focus",
       R"({"elements": {"textedit": {"attributes": {"AXFocusedWindow": {"after": 2, "before": {"element": "window"}, "then": {"element": "otherWindow"}}}}}})",
       hello, target(501, 77), false, "focus_changed", "Typing stopped: focus_changed.", 2},
      {"the wrong application from the start", "", hello, target(502), false, "focus_changed",
       "Typing stopped: focus_changed.", 0},
      {"secure input wins over escape and focus", R"({"secureInput": true, "keyboard": {"keysDown": {"53": true}}})",
       hello, target(502), false, "secure_input", "Typing stopped: secure_input.", 0},
      {"escape wins over focus", R"({"keyboard": {"keysDown": {"53": true}}})", hello, target(502), false,
       "escape_pressed", "Typing stopped: escape_pressed.", 0},
      {"the third key-down cannot be created", R"({"keyboard": {"eventFailures": [5]}})", hello, target(501), false,
       "event_failed", "Keyboard event could not be created.", 2},
      {"the third key-up cannot be created", R"({"keyboard": {"eventFailures": [6]}})", hello, target(501), false,
       "event_failed", "Keyboard event could not be created.", 2},
      // A key that could not go out bare (a held modifier that cannot be let
      // go) is not counted as typed.
      {"the third key-down cannot go out as a bare key", R"({"keyboard": {"postFailures": [5]}})", hello,
       target(501), false, "event_failed", "Keyboard event could not be created.", 2},
      // A key held back because the focus moved as it went is reported as
      // that move, and not counted either.
      {"the third key-down is held back as secure input goes on",
       R"({"keyboard": {"postFailures": [5]}, "secureInput": {"after": 3, "before": false, "then": true}})", hello,
       target(501), false, "secure_input", "Typing stopped: secure_input.", 2},
  });
}

// Typing stops for a window only when a different number was actually read. Expecting 78 while 77
// is focused types nothing, but when no number can be had the pid alone decides and the text goes
// out.
TEST(TypeText, AWindowConditionOnlyWhenTheWindowIsKnown) {
  const std::vector<std::u16string> hi = {u"h", u"i"};
  // 4294967295 is the largest 32-bit value and still passes as an argument, so that row ends as a
  // focus change after 0 characters and not as invalid arguments.
  runTypingCases({
      {"focused window differs from the expected one", "", hi, target(501, 78), false, "focus_changed",
       "Typing stopped: focus_changed.", 0},
      {"window 0 sets no condition", "", hi, target(501, 0), true, std::nullopt, std::nullopt, 2},
      {"a negative window sets no condition", "", hi, target(501, -78), true, std::nullopt, std::nullopt, 2},
      {"no window-number accessor", R"({"windowNumberAccessor": false})", hi, target(501, 78), true, std::nullopt,
       std::nullopt, 2},
      {"the focused window has no number", R"({"elements": {"window": {"windowNumber": {"error": -25200}}}})", hi,
       target(501, 78), true, std::nullopt, std::nullopt, 2},
      {"no focused window", R"({"elements": {"textedit": {"attributes": {"AXFocusedWindow": null}}}})", hi,
       target(501, 78), true, std::nullopt, std::nullopt, 2},
      {"the largest window number is a window number", "", hi, target(501, 4294967295), false, "focus_changed",
       "Typing stopped: focus_changed.", 0},
      {"fingerprint and bundle identifier are not looked at", "", hi,
       run::ExpectedTargetPayload{u"1|other|AXButton||||", 501, u"com.other", 77}, true, std::nullopt, std::nullopt, 2},
  });
}

// One call that must be refused before any work is done, with the message naming the argument at
// fault.
struct ArgumentCase {
  const char* name;
  std::optional<run::ExpectedTargetPayload> expected;
  std::string message;
};

// The pid must be positive and fit a signed 32-bit integer: 2147483648 is 2^31, one too many. The
// range has to be checked before any narrowing, or 2^32 + 501 would pass for TextEdit.
TEST(TypeText, RefusesATargetWithoutAUsablePidOrWindow) {
  const std::string pidRequired = "expectedTarget.pid is required for typing.";
  const std::vector<ArgumentCase> cases = {
      {"no expected target", std::nullopt, pidRequired},
      {"no pid", target(std::nullopt, 77), pidRequired},
      {"pid 0", target(0), pidRequired},
      {"negative pid", target(-501), pidRequired},
      {"pid beyond 32 bits", target(2147483648), pidRequired},
      // 2^32 + 501 would wrap onto TextEdit's pid.
      {"pid that would wrap onto a running process", target(4294967797), pidRequired},
      // 2^32 + 77 would wrap onto the focused window's number.
      {"window id beyond 32 bits", target(501, 4294967373), "expectedTarget.windowId is not a valid window number."},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The event source is made unavailable so that the order shows: if arguments were checked
    // after creating it, the reason would be "event_source_unavailable".
    testing::SimRun run(BuildTextEditScene(R"({"keyboard": {"eventSources": "unavailable"}})"));
    const run::CommandResponse r = typeTextResponse(*run.context, u"hi", c.expected, std::nullopt, "granted");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.reason, "invalid_arguments");
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.usedMethod, "cg-event-unicode-typing");
    // The 2 is the length of "hi". The total is filled in even for a refusal, while nothing is
    // typed and no abort reason is set, since typing never began.
    EXPECT_EQ(r.typing, (run::TypingResult{2, 0, 0, std::nullopt, 0}));
    EXPECT_TRUE(run.state().events.empty());
    EXPECT_FALSE(run.state().calls.contains("createEventSource"));
  }
}

// The source is created before the checks on the first character, so without one secure input is
// never read. The permission string comes from the caller and is handed back unchanged.
TEST(TypeText, NoEventSourceTypesNothing) {
  testing::SimRun run(BuildTextEditScene(R"({"keyboard": {"eventSources": "unavailable"}})"));
  const run::CommandResponse r = typeTextResponse(*run.context, u"hi", target(501), std::nullopt, "denied");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.reason, "event_source_unavailable");
  EXPECT_EQ(r.message, "CGEvent source could not be created.");
  EXPECT_EQ(r.accessibilityPermission, "denied");
  EXPECT_EQ(r.typing, (run::TypingResult{2, 0, 0, std::nullopt, 0}));
  EXPECT_TRUE(run.state().events.empty());
  EXPECT_FALSE(run.state().calls.contains("isSecureEventInputEnabled"));
}

// The requested delay, the exact list of pauses in seconds and the duration in milliseconds that
// follows from them.
struct PauseCase {
  const char* name;
  std::optional<std::int64_t> charDelayMs;
  std::vector<double> sleeps;
  std::int64_t durationMs;
};

// The delay defaults to 4 ms and is held between 0 and 50, so 1000 gives three pauses of 0.05 s
// and a duration of 150 ms. The limit must also hold for INT64_MAX.
TEST(TypeText, PausesAfterEveryCharacterWithinBounds) {
  const std::vector<PauseCase> cases = {
      {"default", std::nullopt, {0.004, 0.004, 0.004}, 12},
      {"zero: no pause at all", 0, {}, 0},
      {"negative: no pause at all", -20, {}, 0},
      {"one millisecond", 1, {0.001, 0.001, 0.001}, 3},
      {"at the bound", 50, {0.05, 0.05, 0.05}, 150},
      {"above the bound", 1000, {0.05, 0.05, 0.05}, 150},
      {"largest payload value", INT64_MAX, {0.05, 0.05, 0.05}, 150},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SimRun run(BuildTextEditScene(""));
    // Three characters, one of them a tab sent as a bare key, give three pauses: the last
    // character is followed by one too, and a bare key is paced like text.
    const run::CommandResponse r = typeTextResponse(*run.context, u"a\tb", target(501), c.charDelayMs, "granted");
    EXPECT_TRUE(r.success);
    // The seconds are compared exactly as doubles, and a delay of 0 must make no sleep call at all
    // rather than a call with 0.
    EXPECT_EQ(run.sleeps(), c.sleeps);
    ASSERT_TRUE(r.typing.has_value());
    EXPECT_EQ(r.typing->durationMs, c.durationMs);
  }
}

// Two characters pass before secure input goes on, each followed by its 10 ms, which gives 20. The
// check that stops the third must return without sleeping.
TEST(TypeText, AnAbortEndsWithoutAFurtherPause) {
  testing::SimRun run(BuildTextEditScene(R"({"secureInput": {"after": 2, "before": false, "then": true}})"));
  const run::CommandResponse r = typeTextResponse(*run.context, u"abcd", target(501), 10, "granted");
  EXPECT_EQ(run.sleeps(), (std::vector<double>{0.01, 0.01}));
  ASSERT_TRUE(r.typing.has_value());
  EXPECT_EQ(r.typing->durationMs, 20);
}

TEST(TypeText, ChecksOncePerCharacter) {
  // The checks per character stay constant however much was typed already.
  testing::SimRun run(BuildTextEditScene(""));
  const std::u16string text(2000, u'x');
  // The target names window 77 so that the window number is among the things asked for.
  const run::CommandResponse r = typeTextResponse(*run.context, text, target(501, 77), 0, "granted");
  EXPECT_TRUE(r.success);
  // The counts are exact, so one additional check before the first or after the last character
  // would fail as well. The 4000 events are a down and an up for each of the 2000 characters.
  EXPECT_EQ(run.state().calls["isSecureEventInputEnabled"], 2000);
  EXPECT_EQ(run.state().calls["keyState"], 2000);
  EXPECT_EQ(run.state().calls["windowNumber"], 2000);
  EXPECT_EQ(run.state().events.size(), 4000u);
}

}  // namespace
}  // namespace caretaker::input
