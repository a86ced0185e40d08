#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace caretaker::text {

// Strict UTF-8 validation: overlong forms, surrogates and code points above
// U+10FFFF are invalid.
bool isValidUtf8(std::string_view bytes);

// UTF-8 to UTF-16; nothing when the bytes are not valid UTF-8.
std::optional<std::u16string> utf8ToUtf16(std::string_view bytes);

// UTF-8 to UTF-16, replacing every invalid sequence with U+FFFD. For texts the
// operating system hands us as bytes (paths), never for payload text.
std::u16string utf8ToUtf16Lossy(std::string_view bytes);

// UTF-16 to UTF-8; nothing when the text holds an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(std::u16string_view units);

// For literals and ASCII-only names in code.
std::u16string fromAscii(std::string_view ascii);

}  // namespace caretaker::text
