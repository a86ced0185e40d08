#pragma once

#include <span>
#include <string>
#include <string_view>

// Titles carry decorations that change while the user stays in the same place
// (status glyphs, a lone middle dot, image dimensions, save-state suffixes,
// unread counters). These functions strip them before fingerprints are
// compared, lightly always and strongly when both sides are the same window.
namespace caretaker::focus::volatile_title {

// Whether `scalar` is a status glyph, emoji or emoji joiner that applications
// add to and drop from titles.
bool isGlyph(char32_t scalar);

// Joins the runs of non-whitespace user-perceived characters with single
// spaces; a character is whitespace when its first scalar has White_Space.
// Leading and trailing whitespace disappear.
std::u16string collapseWhitespace(std::u16string_view text);

// `text` without its volatile decorations. The rules for save-state suffixes
// and counters apply only when `sameWindow` is true.
std::u16string normalize(std::u16string_view text, bool sameWindow);

// Every "|"-separated component of `fingerprint` normalised; the number of
// components never changes.
std::u16string normalizeFingerprint(std::u16string_view fingerprint, bool sameWindow);

// The first five "|"-separated components (all of them when there are
// fewer): an element's identity without its two titles.
std::u16string fingerprintIdentityPrefix(std::u16string_view fingerprint);

// Bundle identifiers of applications whose document tabs are separate windows,
// so that a title change within one window is not a move.
std::span<const std::u16string_view> windowPerTabBundleIdentifiers();

}  // namespace caretaker::focus::volatile_title
