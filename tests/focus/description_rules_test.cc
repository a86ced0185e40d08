/*
 * Pins the pure rules that describe a focused element and decide how text can be delivered to it.
 * Each rule takes plain values, so the tests need no desktop and mostly walk tables of inputs. The
 * rules build on one another: editability, secrecy, web content, browser identity and editor hints
 * are the kinds of evidence that isStableDirectTextTarget weighs, and its verdict corresponds to
 * the second input of deliveryBucketFor. The fingerprints at the end are separate, joining fields
 * into one string.
 */
#include "focus/description_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace caretaker::focus {
namespace {

// A text role is enough by itself, even when the element says it is not editable. For other roles
// the element's own word decides, and only when it is silent does a settable value count: AXGroup
// with a settable value is editable when silent, but not when it says false.
TEST(IsEditable, TheElementsWordThenItsValueThenItsRole) {
  struct Case {
    const char* name;
    std::optional<bool> axEditable;
    bool valueSettable;
    std::u16string role;
    bool editable;
  };
  const std::vector<Case> cases = {
      {"says editable", true, false, u"AXGroup", true},
      {"silent, settable value", std::nullopt, true, u"AXGroup", true},
      {"silent, fixed value", std::nullopt, false, u"AXGroup", false},
      {"says not editable, settable value", false, true, u"AXGroup", false},
      {"says not editable, text area", false, false, u"AXTextArea", true},
      {"silent, fixed value, text field", std::nullopt, false, u"AXTextField", true},
      {"role is matched exactly", std::nullopt, false, u"axtextfield", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isEditable(c.axEditable, c.valueSettable, c.role), c.editable) << c.name;
}

// Role and subrole must match AXSecureTextField exactly, letter case included, whereas the role
// description counts in any letter case, as "SECURE" shows.
TEST(IsSecureDescription, SubroleRoleOrRoleDescription) {
  struct Case {
    std::u16string role, subrole, roleDescription;
    bool secure;
  };
  const std::vector<Case> cases = {
      {u"AXTextField", u"AXSecureTextField", u"", true},
      {u"AXSecureTextField", u"", u"", true},
      {u"AXGroup", u"", u"Secure text field", true},
      {u"AXTextField", u"", u"SECURE", true},
      {u"AXTextField", u"", u"text field", false},
      {u"AXTextField", u"axsecuretextfield", u"", false},
      {u"AXTextField", u"", u"", false},
  };
  for (const Case& c : cases) {
    // The strings are narrowed for the failure message because std::ostream does not print UTF-16
    // strings as text; the values here are ASCII, so nothing is lost.
    EXPECT_EQ(isSecureDescription(c.role, c.subrole, c.roleDescription), c.secure)
        << std::string(c.role.begin(), c.role.end()) << " " << std::string(c.subrole.begin(), c.subrole.end());
  }
}

TEST(IsWebArea, RoleOrAnyAncestor) {
  // The web area sits in the middle of the list, so looking at just the nearest or the outermost
  // ancestor would miss it.
  const std::vector<std::u16string> inWeb = {u"AXGroup", u"AXWebArea", u"AXScrollArea"};
  const std::vector<std::u16string> native = {u"AXScrollArea", u"AXWindow"};
  EXPECT_TRUE(isWebArea(u"AXWebArea", {}));
  EXPECT_TRUE(isWebArea(u"AXTextField", inWeb));
  EXPECT_FALSE(isWebArea(u"AXTextField", native));
  EXPECT_FALSE(isWebArea(u"AXTextField", {}));
}

TEST(IsBrowserBundleIdentifier, ExactMembership) {
  EXPECT_TRUE(isBrowserBundleIdentifier(u"com.google.Chrome"));
  EXPECT_TRUE(isBrowserBundleIdentifier(u"com.kagi.kagimacOS"));
  EXPECT_FALSE(isBrowserBundleIdentifier(u"com.google.chrome"));
  EXPECT_FALSE(isBrowserBundleIdentifier(u"com.apple.Safari.beta"));
  EXPECT_FALSE(isBrowserBundleIdentifier(u""));
  // Linux executables and Flatpak ids.
  for (const char16_t* id : {u"firefox-esr", u"chromium", u"org.chromium.Chromium", u"chrome", u"brave", u"vivaldi-bin",
                             u"msedge", u"org.gnome.Epiphany", u"io.gitlab.librewolf-community"}) {
    EXPECT_TRUE(isBrowserBundleIdentifier(id));
  }
  // Another letter case, an added suffix or a trailing dash is enough to miss, so there is no
  // prefix matching.
  for (const char16_t* id : {u"Firefox-esr", u"firefox-esr.desktop", u"chromium-", u"python3.11"}) {
    EXPECT_FALSE(isBrowserBundleIdentifier(id));
  }
}

// The caller has to lowercase first: "CodeMirror" is not found as written, and richHintText does
// that step. Spacing counts too, so "rich  text" with two spaces is no hint.
TEST(HasRichEditorHints, PlainSubstringsOfLowercasedText) {
  struct Case {
    std::u16string text;
    bool hinted;
  };
  const std::vector<Case> cases = {
      {u"div contenteditable", true}, {u"monaco-editor", true},  {u"x codemirror-line", true},
      {u"a rich text view", true},    {u"rich editor", true},    {u"formatted text", true},
      {u"notes.markdown", true},      {u"CodeMirror", false},    {u"rich  text", false},
      {u"plain text", false},         {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hasRichEditorHints(c.text), c.hinted);
}

TEST(RichHintText, NineFieldsJoinedBySpacesAndLowercased) {
  run::TargetInfo info;
  info.bundleIdentifier = u"com.Example.App";
  info.appName = u"Ignored";
  info.role = u"AXTextField";
  info.identifier = u"CodeMirror-1";
  info.windowTitle = u"\u0130stanbul";
  info.help = u"Help";
  info.fingerprint = u"ignored";
  EXPECT_EQ(richHintText(info), u"com.example.app axtextfield   codemirror-1  i\u0307stanbul  help");
  // Nine empty fields leave just the eight separators.
  EXPECT_EQ(richHintText(run::TargetInfo{}), u"        ");
}

// An editable native text field that can be written and read back.
DirectTextEvidence BuildStableEvidence() {
  // secure, browserApp and webArea keep their defaults, and the hint text holds none of the editor
  // words, so a test can spoil one condition at a time.
  DirectTextEvidence e;
  e.editable = true;
  e.role = u"AXTextField";
  e.richHintText = u"com.apple.textedit axtextfield";
  e.valueSettable = true;
  e.selectionSettable = true;
  e.hasStringValue = true;
  e.hasSelectionRange = true;
  return e;
}

TEST(IsStableDirectTextTarget, EveryConditionIsNeeded) {
  // The unchanged evidence has to pass first; otherwise the refusals below could all come from a
  // bad starting point.
  EXPECT_TRUE(isStableDirectTextTarget(BuildStableEvidence()));
  struct Case {
    const char* name;
    std::function<void(DirectTextEvidence&)> change;
  };
  const std::vector<Case> cases = {
      {"not editable", [](DirectTextEvidence& e) { e.editable = false; }},
      {"secure", [](DirectTextEvidence& e) { e.secure = true; }},
      {"not a text field", [](DirectTextEvidence& e) { e.role = u"AXGroup"; }},
      {"in a browser", [](DirectTextEvidence& e) { e.browserApp = true; }},
      {"in web content", [](DirectTextEvidence& e) { e.webArea = true; }},
      {"editor hint", [](DirectTextEvidence& e) { e.richHintText = u"axtextfield codemirror-1"; }},
      {"value fixed", [](DirectTextEvidence& e) { e.valueSettable = false; }},
      {"selection fixed", [](DirectTextEvidence& e) { e.selectionSettable = false; }},
      {"no string value", [](DirectTextEvidence& e) { e.hasStringValue = false; }},
      {"no selection range", [](DirectTextEvidence& e) { e.hasSelectionRange = false; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's change from hiding the effect of the next.
    DirectTextEvidence e = BuildStableEvidence();
    c.change(e);
    EXPECT_FALSE(isStableDirectTextTarget(e)) << c.name;
  }
}

// The first argument is editable, the second stable. Without the first the second makes no
// difference, so even the pair false and true gives no_target.
TEST(DeliveryBucketFor, NotEditableWinsOverStable) {
  EXPECT_EQ(deliveryBucketFor(false, false), u"no_target");
  EXPECT_EQ(deliveryBucketFor(false, true), u"no_target");
  EXPECT_EQ(deliveryBucketFor(true, true), u"plain_native");
  EXPECT_EQ(deliveryBucketFor(true, false), u"editable_unstable");
}

TEST(Fingerprints, ComponentsJoinedAsTheyAre) {
  EXPECT_EQ(elementFingerprint(501, u"com.apple.TextEdit", u"AXTextArea", u"", u"", u"", u"Untitled"),
            u"501|com.apple.TextEdit|AXTextArea||||Untitled");
  // Empty parts keep their place: seven parts always give six bars, so a missing one cannot shift
  // those after it.
  EXPECT_EQ(elementFingerprint(0, u"", u"", u"", u"", u"", u""), u"0||||||");
  EXPECT_EQ(elementFingerprint(INT32_MIN, u"b", u"r", u"s", u"i", u"t", u"w"), u"-2147483648|b|r|s|i|t|w");
  // A bar inside a title is not escaped, and titles are not normalised here.
  EXPECT_EQ(elementFingerprint(7, u"b", u"r", u"", u"", u"a|b", u" \u25CF W "), u"7|b|r|||a|b| \u25CF W ");

  // The layout is the same seven parts as for an element, with the role fixed to AXApplication,
  // the next two left empty and the application's name where an element's title goes.
  EXPECT_EQ(applicationFingerprint(4242, u"com.apple.TextEdit", u"TextEdit", u"Untitled"),
            u"4242|com.apple.TextEdit|AXApplication|||TextEdit|Untitled");
  EXPECT_EQ(applicationFingerprint(4242, u"com.apple.TextEdit", u"TextEdit", u""),
            u"4242|com.apple.TextEdit|AXApplication|||TextEdit|");
}

}  // namespace
}  // namespace caretaker::focus
