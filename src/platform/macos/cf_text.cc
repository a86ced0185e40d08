#include "platform/macos/cf_text.h"

namespace caretaker::platform::macos {

CFRef<CFStringRef> makeString(std::u16string_view text) {
  // UniChar and char16_t are both UTF-16 code units of the same size.
  static_assert(sizeof(UniChar) == sizeof(char16_t));
  static const UniChar kNoUnits[1] = {0};
  const UniChar* units = text.empty() ? kNoUnits : reinterpret_cast<const UniChar*>(text.data());
  return CFRef<CFStringRef>::adopt(
      CFStringCreateWithCharacters(kCFAllocatorDefault, units, static_cast<CFIndex>(text.size())));
}

CFRef<CFStringRef> makeStringFromUtf8(std::string_view text) {
  static const UInt8 kNoBytes[1] = {0};
  const UInt8* bytes = text.empty() ? kNoBytes : reinterpret_cast<const UInt8*>(text.data());
  return CFRef<CFStringRef>::adopt(CFStringCreateWithBytes(kCFAllocatorDefault, bytes,
                                                           static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8,
                                                           false));
}

std::u16string toText(CFStringRef string) {
  if (!string) return {};
  const CFIndex length = CFStringGetLength(string);
  if (length <= 0) return {};
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  // The platform may hand out its own buffer; when it does not, it copies.
  if (const UniChar* units = CFStringGetCharactersPtr(string)) {
    for (CFIndex i = 0; i < length; ++i) text[static_cast<std::size_t>(i)] = static_cast<char16_t>(units[i]);
  } else {
    CFStringGetCharacters(string, CFRange{0, length}, reinterpret_cast<UniChar*>(text.data()));
  }
  return text;
}

std::optional<std::u16string> toOptionalText(CFStringRef string) {
  if (!string) return std::nullopt;
  return toText(string);
}

}  // namespace caretaker::platform::macos
