#include "text/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace caretaker::text {
namespace {

bool isAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

// ICU keeps UnicodeString lengths in 32 bits; the texts we see (titles, field
// values, payloads) are far below that, and a longer one is cut rather than
// wrapped into a negative length.
std::int32_t icuLength(std::u16string_view text) {
  return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

icu::UnicodeString aliasOf(std::u16string_view text) {
  return icu::UnicodeString(false, text.data(), icuLength(text));
}

std::u16string toStd(const icu::UnicodeString& s) {
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

// The character break iterator is costly to build (it loads the break rules),
// so it is built on first use only, and once per thread because an iterator
// holds its position and cannot be shared.
icu::BreakIterator* characterBreakIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return iterator.get();
}

const icu::Normalizer2* nfd() {
  static const icu::Normalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* made = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return instance;
}

std::size_t scalarLengthAt(std::u16string_view text, std::size_t i) {
  if (U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) return 2;
  return 1;
}

// Fallback when no break iterator can be had: one cluster per scalar.
std::vector<std::u16string_view> scalarClusters(std::u16string_view text) {
  std::vector<std::u16string_view> clusters;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = scalarLengthAt(text, i);
    clusters.push_back(text.substr(i, n));
    i += n;
  }
  return clusters;
}

// In ASCII text every position is a cluster boundary except between CR and
// LF, so most titles and roles never need the break iterator at all.
std::vector<std::u16string_view> asciiClusters(std::u16string_view text) {
  std::vector<std::u16string_view> clusters;
  clusters.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
    clusters.push_back(text.substr(i, n));
    i += n;
  }
  return clusters;
}

// Canonical caseless form: NFD(fold(lower(NFD(text)))) in the process's
// language. Lower-casing first lets the language's contextual rules act (in
// Turkish, I with a combining dot above is i, and a bare I is dotless); the
// fold then takes the Turkic mappings of i where they apply.
std::optional<std::u16string> caselessForm(std::u16string_view text) {
  const icu::Normalizer2* normalizer = nfd();
  if (normalizer == nullptr) return std::nullopt;
  const icu::Locale& language = icu::Locale::getDefault();
  const bool turkic = std::strcmp(language.getLanguage(), "tr") == 0 || std::strcmp(language.getLanguage(), "az") == 0;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString s = normalizer->normalize(aliasOf(text), status);
  s.toLower(language);
  s.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
  s = normalizer->normalize(s, status);
  if (U_FAILURE(status)) return std::nullopt;
  return toStd(s);
}

}  // namespace

std::vector<std::u16string_view> graphemeClusters(std::u16string_view text) {
  if (isAscii(text)) return asciiClusters(text);
  icu::BreakIterator* iterator = characterBreakIterator();
  if (iterator == nullptr) return scalarClusters(text);
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUTextPointer utext(utext_openUChars(nullptr, text.data(), icuLength(text), &status));
  iterator->setText(utext.getAlias(), status);
  if (U_FAILURE(status)) return scalarClusters(text);
  std::vector<std::u16string_view> clusters;
  std::int32_t start = iterator->first();
  for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
    clusters.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  // Leave the iterator on no text: the one it had is about to go away.
  UText empty = UTEXT_INITIALIZER;
  status = U_ZERO_ERROR;
  utext_openUChars(&empty, u"", 0, &status);
  iterator->setText(&empty, status);
  utext_close(&empty);
  return clusters;
}

std::optional<char32_t> firstScalar(std::u16string_view text) {
  if (text.empty()) return std::nullopt;
  if (scalarLengthAt(text, 0) == 2) return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(text[0], text[1]));
  return static_cast<char32_t>(text[0]);
}

bool canonicallyEqual(std::u16string_view a, std::u16string_view b) {
  // Field values can be megabytes and are usually identical: compare the
  // bytes at memory speed before anything else.
  if (a.size() == b.size() &&
      (a.data() == b.data() || a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0)) {
    return true;
  }
  // Some non-ASCII scalars decompose to ASCII (U+212A KELVIN SIGN is K), so
  // only two ASCII texts can be told apart without normalising.
  if (isAscii(a) && isAscii(b)) return false;
  const icu::Normalizer2* normalizer = nfd();
  if (normalizer == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString na = normalizer->normalize(aliasOf(a), status);
  const icu::UnicodeString nb = normalizer->normalize(aliasOf(b), status);
  return U_SUCCESS(status) && na == nb;
}

std::u16string lowercaseFull(std::u16string_view text) {
  if (isAscii(text)) {
    std::u16string lowered(text);
    for (char16_t& unit : lowered) {
      if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + (u'a' - u'A'));
    }
    return lowered;
  }
  icu::UnicodeString s(text.data(), icuLength(text));
  s.toLower(icu::Locale::getRoot());
  return toStd(s);
}

bool isWhiteSpaceScalar(char32_t scalar) {
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE) != 0;
}

bool isWhitespaceOrNewlineScalar(char32_t scalar) {
  if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) return true;
  switch (u_charType(static_cast<UChar32>(scalar))) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

bool containsIgnoringCase(std::u16string_view haystack, std::u16string_view needle) {
  if (needle.empty()) return true;
  const std::optional<std::u16string> hay = caselessForm(haystack);
  const std::optional<std::u16string> pin = caselessForm(needle);
  if (!hay || !pin) return false;

  std::vector<bool> boundary;  // filled on the first raw match only
  for (std::size_t at = hay->find(*pin); at != std::u16string::npos; at = hay->find(*pin, at + 1)) {
    if (boundary.empty()) {
      boundary.assign(hay->size() + 1, false);
      std::size_t offset = 0;
      boundary[0] = true;
      for (std::u16string_view cluster : graphemeClusters(*hay)) {
        offset += cluster.size();
        boundary[offset] = true;
      }
    }
    if (boundary[at] && boundary[at + pin->size()]) return true;
  }
  return false;
}

}  // namespace caretaker::text
