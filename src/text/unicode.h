#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caretaker::text {

// The user-perceived characters (extended grapheme clusters) of `text`, in
// order, as views into `text`. An unpaired surrogate is a cluster of its own.
std::vector<std::u16string_view> graphemeClusters(std::u16string_view text);

// The first Unicode scalar of `text`; an unpaired surrogate counts as the
// scalar of its own code unit. Nothing for the empty text.
std::optional<char32_t> firstScalar(std::u16string_view text);

// Equality under Unicode canonical equivalence: a precomposed letter equals
// the same letter followed by its combining mark. No case folding.
bool canonicallyEqual(std::u16string_view a, std::u16string_view b);

// The full Unicode lower-case mapping, independent of the user's language
// (one scalar may become several, such as U+0130).
std::u16string lowercaseFull(std::u16string_view text);

// Whether `scalar` has the White_Space property.
bool isWhiteSpaceScalar(char32_t scalar);

// Whether `scalar` is in general category Zs, Zl or Zp, or is one of
// U+0009..U+000D and U+0085.
bool isWhitespaceOrNewlineScalar(char32_t scalar);

// Whether `haystack` contains `needle` when letter case is ignored, under
// canonical equivalence and the case rules of the process's language. A match
// never ends inside a user-perceived character, so "securé" does not contain
// "secure". The empty needle is contained in every text.
bool containsIgnoringCase(std::u16string_view haystack, std::u16string_view needle);

}  // namespace caretaker::text
