#include "focus/description_rules.h"

#include <algorithm>
#include <array>

#include "text/unicode.h"
#include "text/utf.h"

namespace caretaker::focus {
namespace {

constexpr std::array<std::u16string_view, 5> kTextFieldRoles{
    u"AXTextField", u"AXTextArea", u"AXSearchField", u"AXComboBox", u"AXTextView",
};

constexpr std::u16string_view kBrowserBundleIdentifiers[] = {
    u"com.apple.Safari",        u"com.google.Chrome",       u"com.google.Chrome.canary",
    u"com.microsoft.edgemac",   u"company.thebrowser.Browser", u"com.brave.Browser",
    u"org.mozilla.firefox",     u"com.operasoftware.Opera", u"com.operasoftware.OperaGX",
    u"com.vivaldi.Vivaldi",     u"com.kagi.kagimacOS",
    // Linux: the executable's name, the GTK application id or the Flatpak id
    // (the Flatpak ids of Firefox, Chrome, Brave and Vivaldi are above).
    u"firefox",                 u"firefox-bin",             u"firefox-esr",
    u"chromium",                u"chromium-browser",        u"org.chromium.Chromium",
    u"chrome",                  u"google-chrome",           u"google-chrome-stable",
    u"brave",                   u"brave-browser",
    u"vivaldi",                 u"vivaldi-bin",
    u"opera",                   u"com.opera.Opera",
    u"msedge",                  u"microsoft-edge",          u"com.microsoft.Edge",
    u"epiphany",                u"epiphany-browser",        u"org.gnome.Epiphany",
    u"librewolf",               u"io.gitlab.librewolf-community",
};

constexpr std::array<std::u16string_view, 7> kRichEditorHintWords{
    u"contenteditable", u"monaco", u"codemirror", u"rich text", u"rich editor", u"formatted text", u"markdown",
};

constexpr std::u16string_view kSecureTextField = u"AXSecureTextField";
constexpr std::u16string_view kWebArea = u"AXWebArea";

template <std::size_t N>
bool isListed(const std::array<std::u16string_view, N>& list, std::u16string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

bool isTextFieldRole(std::u16string_view role) { return isListed(kTextFieldRoles, role); }

bool isBrowserBundleIdentifier(std::u16string_view bundleIdentifier) {
  return std::find(std::begin(kBrowserBundleIdentifiers), std::end(kBrowserBundleIdentifiers), bundleIdentifier) !=
         std::end(kBrowserBundleIdentifiers);
}

bool hasRichEditorHints(std::u16string_view lowercasedText) {
  return std::any_of(kRichEditorHintWords.begin(), kRichEditorHintWords.end(), [&](std::u16string_view word) {
    return lowercasedText.find(word) != std::u16string_view::npos;
  });
}

std::u16string richHintText(const run::TargetInfo& info) {
  const std::array<const std::u16string*, 9> fields{
      &info.bundleIdentifier, &info.role,        &info.subrole,           &info.roleDescription, &info.identifier,
      &info.title,            &info.windowTitle, &info.elementDescription, &info.help,
  };
  std::u16string joined;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) joined.push_back(u' ');
    joined += *fields[i];
  }
  return text::lowercaseFull(joined);
}

bool isSecureDescription(std::u16string_view role, std::u16string_view subrole, std::u16string_view roleDescription) {
  return subrole == kSecureTextField || role == kSecureTextField ||
         text::containsIgnoringCase(roleDescription, u"secure");
}

bool isEditable(std::optional<bool> axEditable, bool valueSettable, std::u16string_view role) {
  if (axEditable == true) return true;
  if (!axEditable && valueSettable) return true;
  // Some fields report themselves as not editable yet take text; the role wins.
  return isTextFieldRole(role);
}

bool isWebArea(std::u16string_view role, std::span<const std::u16string> ancestorRoles) {
  return role == kWebArea || std::find(ancestorRoles.begin(), ancestorRoles.end(), kWebArea) != ancestorRoles.end();
}

bool isStableDirectTextTarget(const DirectTextEvidence& e) {
  return e.editable && !e.secure && isTextFieldRole(e.role) && !e.browserApp && !e.webArea &&
         !hasRichEditorHints(e.richHintText) && e.valueSettable && e.selectionSettable && e.hasStringValue &&
         e.hasSelectionRange;
}

std::u16string_view deliveryBucketFor(bool editable, bool stableDirectTextTarget) {
  if (!editable) return u"no_target";
  return stableDirectTextTarget ? u"plain_native" : u"editable_unstable";
}

std::u16string elementFingerprint(std::int32_t pid, std::u16string_view bundleIdentifier, std::u16string_view role,
                                  std::u16string_view subrole, std::u16string_view identifier,
                                  std::u16string_view title, std::u16string_view windowTitle) {
  std::u16string print = text::fromAscii(std::to_string(pid));
  for (std::u16string_view component : {bundleIdentifier, role, subrole, identifier, title, windowTitle}) {
    print.push_back(u'|');
    print += component;
  }
  return print;
}

std::u16string applicationFingerprint(std::int32_t pid, std::u16string_view bundleIdentifier,
                                      std::u16string_view appName, std::u16string_view windowTitle) {
  return elementFingerprint(pid, bundleIdentifier, u"AXApplication", u"", u"", appName, windowTitle);
}

}  // namespace caretaker::focus
