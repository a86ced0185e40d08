#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/macos/cf_ref.h"

namespace caretaker::platform::macos {

// UTF-16 text as a new string; empty when the platform cannot create one.
CFRef<CFStringRef> makeString(std::u16string_view text);
// UTF-8 text (attribute names, pasteboard types) as a new string; empty when
// the text is not UTF-8 or the platform cannot create one.
CFRef<CFStringRef> makeStringFromUtf8(std::string_view text);
// The UTF-16 code units of a string, as the platform holds them (lone
// surrogates included). Null gives the empty text.
std::u16string toText(CFStringRef string);
// An optional string's text: absent for null.
std::optional<std::u16string> toOptionalText(CFStringRef string);

}  // namespace caretaker::platform::macos
