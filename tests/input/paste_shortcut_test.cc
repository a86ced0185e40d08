/*
 * Runs triggerPasteShortcutResponse against simulated desktops and checks the response, the posted
 * keyboard events and the pauses. A case is a row of data: a JSON patch on a base scene, the
 * arguments of the call and the expected answer. runPasteCases gives each row its own SimRun, so
 * event logs and call counts never carry over from one row to the next. The later tests break
 * several conditions at once to pin the order of the checks, and look at the call log to see which
 * platform calls were skipped.
 */
#include "input/paste_shortcut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/scene_builder.h"

namespace caretaker::input {
namespace {

using nlohmann::json;

// TextEdit (501) is frontmost with its window 77 "Untitled" focused; the
// pasteboard holds "Hello".
constexpr const char* kPasteScene = R"({
  "trusted": true,
  "applications": [
    {"pid": 501, "bundleIdentifier": "com.apple.TextEdit", "name": "TextEdit", "element": "textedit"},
    {"pid": 502, "bundleIdentifier": "com.apple.Notes", "name": "Notes", "element": "notes"}
  ],
  "frontmost": 501,
  "elements": {
    "textedit": {"pid": 501, "attributes": {"AXFocusedWindow": {"element": "window"}}},
    "window": {"pid": 501, "windowNumber": 77, "attributes": {"AXTitle": "Untitled"}},
    "notes": {"pid": 502}
  },
  "pasteboard": {"items": {"public.utf8-plain-text": "Hello"}}
})";

// In a JSON merge patch, objects are merged member by member and null removes a member, so
// {"frontmost": null} yields a scene without a frontmost application while the rest stays. An
// empty patch has to be skipped because json::parse throws on empty text.
std::string BuildPasteScene(const std::string& patch) {
  json scene = json::parse(kPasteScene);
  if (!patch.empty()) scene.merge_patch(json::parse(patch));
  return scene.dump();
}

// Puts the pid and bundle identifier first so that rows can leave out the window and fingerprint;
// what is left out stays unset and is not the same as 0 or an empty string.
run::ExpectedTargetPayload guard(std::optional<std::int64_t> pid, std::optional<std::u16string> bundle,
                                 std::optional<std::int64_t> windowId = {},
                                 std::optional<std::u16string> fingerprint = {}) {
  // The members are filled by position: fingerprint, pid, bundle identifier, window. The pid and
  // window have the same type, so swapping those two in the struct would still compile and
  // silently exchange them here.
  return run::ExpectedTargetPayload{std::move(fingerprint), pid, std::move(bundle), windowId};
}

// TextEdit's description as an earlier run handed it out.
const std::u16string kTextEdit = u"501|com.apple.TextEdit|AXApplication|||TextEdit|Untitled";
// Agrees with the unpatched scene in every field, so a row that uses it is refused only because of
// its patch or its expected text. It copies kTextEdit, which therefore has to be defined above it.
const run::ExpectedTargetPayload kTextEditGuard = guard(501, u"com.apple.TextEdit", 77, kTextEdit);

// These texts are compared whole with the response's message, so a change of wording in the
// implementation has to be repeated here.
constexpr const char* kClipboardChanged = "Clipboard ownership changed; no paste shortcut was posted.";
constexpr const char* kSecureMessage = "Secure keyboard input is active; no paste shortcut was posted.";
constexpr const char* kChangedMessage = "Frontmost application or window changed; no paste shortcut was posted.";

// One row: the scene patch, the three arguments and the expected answer. Leaving `reason` unset
// declares that the chord goes out, and runPasteCases derives success, method name, events and
// pause from that.
struct PasteCase {
  const char* name;
  std::string patch;  // merged into the paste scene
  bool matchStyle;
  std::optional<std::u16string> expectedText;
  std::optional<run::ExpectedTargetPayload> pasteGuard;
  std::optional<std::string> reason;  // nothing: posted
  std::optional<std::string> message;
  std::optional<std::u16string> reported;  // fingerprint of the reported `targetInfo`
};

void runPasteCases(const std::vector<PasteCase>& cases) {
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SimRun run(BuildPasteScene(c.patch));
    const run::CommandResponse r =
        triggerPasteShortcutResponse(*run.context, c.matchStyle, c.expectedText, c.pasteGuard);

    // The single switch for everything below: success, the method name and the expected event log
    // all follow from whether the row names a reason.
    const bool posted = !c.reason.has_value();
    EXPECT_EQ(r.success, posted);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.message, c.message);
    // The guarded name needs both a guard and a posted chord. A refused run reports the plain name
    // even when a guard was passed, as in the "secure input on" row.
    EXPECT_EQ(r.usedMethod, posted && c.pasteGuard ? "cg-event-paste-shortcut-guarded" : "cg-event-paste-shortcut");
    EXPECT_EQ(r.accessibilityPermission, "granted");
    // Both sides are optional, so a response with an unexpected `targetInfo` fails just like one
    // that lacks an expected one. Only the fingerprint is compared.
    EXPECT_EQ(r.targetInfo ? std::optional(r.targetInfo->fingerprint) : std::nullopt, c.reported);
    // A paste response must leave the sections that belong to other commands unset, whether it
    // succeeded or not.
    EXPECT_FALSE(r.typing || r.pasteboard || r.capsLock || r.selectionRange || r.secureInputEnabled);

    if (posted) {
      // 0x100000 is Command alone. Match style adds Option (0x80000) and Shift (0x20000), which
      // makes 0x1a0000.
      const std::uint64_t flags = c.matchStyle ? 0x1a0000 : 0x100000;
      // The whole log is compared, so it must hold exactly one down and one up event, in this
      // order, and the up event must carry the same flags as the down event.
      const json expected = json::array({
          {{"keyCode", 9}, {"down", true}, {"flags", flags}, {"tap", 0}},
          {{"keyCode", 9}, {"down", false}, {"flags", flags}, {"tap", 0}},
      });
      EXPECT_EQ(run.state().events, expected);
      // One pause of 10 ms per chord. Pauses and events are logged separately, so this fixes the
      // length and number of pauses but not their place between the events.
      EXPECT_EQ(run.sleeps(), std::vector<double>{0.01});
    } else {
      // A refusal must come before the first event: a lone key-down would leave the key pressed,
      // and a pause without a chord would only delay the answer.
      EXPECT_TRUE(run.state().events.empty());
      EXPECT_TRUE(run.sleeps().empty());
    }
  }
}

// Conditions that are not given, or that hold, let the chord go out. Text is compared by canonical
// equivalence: the pasteboard's "e" followed by U+0301 equals the expected single U+00E9, although
// the code units differ.
TEST(TriggerPasteShortcut, PostsTheChordWhenNothingStandsInTheWay) {
  // The rows with window 0 and -77 also switch off the window number accessor. Were those ids
  // treated as real conditions, the unreadable window would refuse the paste, as it does for
  // window 77 in GuardRefusesAChangedSituation.
  runPasteCases({
      {"plain paste, nothing checked", "", false, std::nullopt, std::nullopt, {}, {}, std::nullopt},
      {"match style sets Command, Option and Shift on both events",
       "",
       true,
       std::nullopt,
       std::nullopt,
       {},
       {},
       std::nullopt},
      {"the pasteboard still holds the text", "", false, u"Hello", std::nullopt, {}, {}, std::nullopt},
      {"the pasteboard holds it decomposed",
       R"({"pasteboard": {"items": {"public.utf8-plain-text": "Cafe\u0301"}}})",
       false,
       u"Caf\u00e9",
       std::nullopt,
       {},
       {},
       std::nullopt},
      {"both empty",
       R"({"pasteboard": {"items": {"public.utf8-plain-text": ""}}})",
       false,
       u"",
       std::nullopt,
       {},
       {},
       std::nullopt},
      {"guarded, everything matches", "", true, u"Hello", kTextEditGuard, {}, {}, std::nullopt},
      {"guard without fingerprint or window",
       "",
       false,
       std::nullopt,
       guard(501, u"com.apple.TextEdit"),
       {},
       {},
       std::nullopt},
      {"a window id of 0 sets no window condition",
       R"({"windowNumberAccessor": false})",
       false,
       std::nullopt,
       guard(501, u"com.apple.TextEdit", 0),
       {},
       {},
       std::nullopt},
      {"a negative window id sets no window condition",
       R"({"windowNumberAccessor": false})",
       false,
       std::nullopt,
       guard(501, u"com.apple.TextEdit", -77),
       {},
       {},
       std::nullopt},
      {"volatile title decoration in the same window",
       R"({"elements": {"window": {"attributes": {"AXTitle": "Untitled \u2014 Edited"}}}})",
       false,
       std::nullopt,
       kTextEditGuard,
       {},
       {},
       std::nullopt},
  });
}

// The comparison is otherwise exact, down to letter case. A pasteboard without text differs from
// one holding empty text: expecting an empty string passes against the latter and is refused
// against the former. No row has a guard, so no target is reported.
TEST(TriggerPasteShortcut, RefusesWhenThePasteboardChanged) {
  runPasteCases({
      {"another text", "", false, u"Goodbye", std::nullopt, "clipboard_changed_before_paste", kClipboardChanged,
       std::nullopt},
      {"letter case differs", "", false, u"hello", std::nullopt, "clipboard_changed_before_paste", kClipboardChanged,
       std::nullopt},
      {"no text on the pasteboard", R"({"pasteboard": {"items": null}})", false, u"Hello", std::nullopt,
       "clipboard_changed_before_paste", kClipboardChanged, std::nullopt},
      {"empty expected text against text", "", false, u"", std::nullopt, "clipboard_changed_before_paste",
       kClipboardChanged, std::nullopt},
      {"empty expected text against no text", R"({"pasteboard": {"items": null}})", false, u"", std::nullopt,
       "clipboard_changed_before_paste", kClipboardChanged, std::nullopt},
  });
}

// Once an application is in front and secure input is off, a refusal reports that application's
// fingerprint, so the caller learns what was found instead. Notes has no focused window in the
// scene, hence the empty last part of its fingerprint.
TEST(TriggerPasteShortcut, GuardRefusesAChangedSituation) {
  const std::u16string bundle = u"com.apple.TextEdit";
  // The pid and bundle identifier are mandatory in a guard: a matching fingerprint alone does not
  // pass. 4294967797 is 2^32 + 501, which would become 501 if cut to 32 bits, so the pid must be
  // compared at full width. The last row leaves the window out, and there a differing title
  // refuses; with window 77 matched, the decorated title in the posting test is accepted.
  runPasteCases({
      {"secure input on", R"({"secureInput": true})", false, std::nullopt, kTextEditGuard, "secure_input_active",
       kSecureMessage, std::nullopt},
      {"no frontmost application", R"({"frontmost": null})", false, std::nullopt, kTextEditGuard,
       "target_changed_before_paste", kChangedMessage, std::nullopt},
      {"another application in front", R"({"frontmost": 502})", false, std::nullopt, kTextEditGuard,
       "target_changed_before_paste", kChangedMessage, u"502|com.apple.Notes|AXApplication|||Notes|"},
      {"pid differs", "", false, std::nullopt, guard(500, bundle), "target_changed_before_paste", kChangedMessage,
       kTextEdit},
      {"pid that would wrap onto the frontmost one", "", false, std::nullopt, guard(4294967797, bundle),
       "target_changed_before_paste", kChangedMessage, kTextEdit},
      {"no pid, fingerprint only", "", false, std::nullopt, guard(std::nullopt, std::nullopt, std::nullopt, kTextEdit),
       "target_changed_before_paste", kChangedMessage, kTextEdit},
      {"pid 0", "", false, std::nullopt, guard(0, bundle), "target_changed_before_paste", kChangedMessage, kTextEdit},
      {"no bundle identifier", "", false, std::nullopt, guard(501, std::nullopt, 77), "target_changed_before_paste",
       kChangedMessage, kTextEdit},
      {"empty bundle identifier", "", false, std::nullopt, guard(501, u"", 77), "target_changed_before_paste",
       kChangedMessage, kTextEdit},
      {"bundle identifier differs", "", false, std::nullopt, guard(501, u"com.apple.textedit"),
       "target_changed_before_paste", kChangedMessage, kTextEdit},
      {"a window is expected but none can be read", R"({"windowNumberAccessor": false})", false, std::nullopt,
       guard(501, bundle, 77), "target_changed_before_paste", kChangedMessage, kTextEdit},
      {"another window", "", false, std::nullopt, guard(501, bundle, 78), "target_changed_before_paste",
       kChangedMessage, kTextEdit},
      {"fingerprint differs", "", false, std::nullopt,
       guard(501, bundle, std::nullopt, u"501|com.apple.TextEdit|AXApplication|||TextEdit|Report"),
       "target_changed_before_paste", kChangedMessage, kTextEdit},
  });
}

// The order pinned here is event source, key events, clipboard, secure input, front application,
// posting. Rows break several of these together and expect the reason of the earliest.
TEST(TriggerPasteShortcut, ChecksRunInTheirOrder) {
  // Event failures are numbered by creation: 1 is the key-down, 2 the key-up. A scripted value
  // answers `before` for the first `after` reads and `then` from the next one on. With a guard,
  // secure input is read before and after the front application is described, so {"after": 2}
  // turns it on only for the third read, the one made once posting has failed.
  runPasteCases({
      {"no event source beats everything",
       R"({"keyboard": {"eventSources": "unavailable"}, "secureInput": true, "frontmost": null})", false, u"Goodbye",
       kTextEditGuard, "event_source_unavailable", "CGEvent source could not be created.", std::nullopt},
      {"no key-down event beats the clipboard", R"({"keyboard": {"eventFailures": [1]}})", false, u"Goodbye",
       kTextEditGuard, "keyboard_event_unavailable", "CGEvent keyboard events could not be created.", std::nullopt},
      {"no key-up event beats the clipboard", R"({"keyboard": {"eventFailures": [2]}})", false, u"Goodbye",
       kTextEditGuard, "keyboard_event_unavailable", "CGEvent keyboard events could not be created.", std::nullopt},
      {"a chord that cannot go out as it is is not posted", R"({"keyboard": {"postFailures": [1]}})", false,
       u"Hello", kTextEditGuard, "keyboard_event_unavailable", "CGEvent keyboard events could not be created.",
       std::nullopt},
      {"a chord held back as secure input goes on",
       R"({"keyboard": {"postFailures": [1]}, "secureInput": {"after": 2, "before": false, "then": true}})", false,
       u"Hello", kTextEditGuard, "secure_input_active", kSecureMessage, std::nullopt},
      {"without a guard a chord held back is not asked about",
       R"({"keyboard": {"postFailures": [1]}, "secureInput": true})", false, u"Hello", std::nullopt,
       "keyboard_event_unavailable", "CGEvent keyboard events could not be created.", std::nullopt},
      // The front application's description takes time: a password field
      // that takes the focus meanwhile still stops the chord.
      {"secure input goes on while the front application is described",
       R"({"secureInput": {"after": 1, "before": false, "then": true}})", false, std::nullopt, kTextEditGuard,
       "secure_input_active", kSecureMessage, std::nullopt},
      {"the clipboard beats the guard", R"({"secureInput": true})", false, u"Goodbye", kTextEditGuard,
       "clipboard_changed_before_paste", kClipboardChanged, std::nullopt},
      {"secure input beats a foreign frontmost application", R"({"secureInput": true, "frontmost": 502})", false,
       std::nullopt, guard(500, std::nullopt), "secure_input_active", kSecureMessage, std::nullopt},
  });
}

// Checks by the call log that a condition nobody asked for costs no platform call, and that the
// first failed check ends the run before later ones are made.
TEST(TriggerPasteShortcut, LooksOnlyAtWhatItWasAskedToCheck) {
  struct LookCase {
    const char* name;
    std::optional<std::u16string> expectedText;
    std::optional<run::ExpectedTargetPayload> pasteGuard;
    std::string patch;
    std::vector<std::string> notCalled;
  };
  const std::vector<LookCase> cases = {
      {"no text, no guard",
       std::nullopt,
       std::nullopt,
       "",
       {"pasteboardStringForType", "isSecureEventInputEnabled", "frontmostApplication"}},
      {"secure input ends the guard",
       std::nullopt,
       kTextEditGuard,
       R"({"secureInput": true})",
       {"pasteboardStringForType", "frontmostApplication"}},
      {"a failed clipboard check ends the run",
       u"Goodbye",
       kTextEditGuard,
       "",
       {"isSecureEventInputEnabled", "frontmostApplication"}},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SimRun run(BuildPasteScene(c.patch));
    // The response is ignored on purpose; the other tests cover it, and here only the recorded
    // calls count.
    triggerPasteShortcutResponse(*run.context, false, c.expectedText, c.pasteGuard);
    // A name is missing from the log only if the call was never made, so even a single read whose
    // result was thrown away would fail here.
    for (const std::string& call : c.notCalled) EXPECT_FALSE(run.state().calls.contains(call)) << call;
  }
}

// The permission is reported but is no condition: an untrusted process still gets a successful
// response, with "denied" in it.
TEST(TriggerPasteShortcut, ReportsThePermissionOfTheProcess) {
  testing::SimRun run(BuildPasteScene(R"({"trusted": false})"));
  const run::CommandResponse r = triggerPasteShortcutResponse(*run.context, false, std::nullopt, std::nullopt);
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.accessibilityPermission, "denied");
}

}  // namespace
}  // namespace caretaker::input
