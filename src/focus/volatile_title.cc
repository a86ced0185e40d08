#include "focus/volatile_title.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "text/unicode.h"

namespace caretaker::focus::volatile_title {
namespace {

struct ScalarRange {
  char32_t from;
  char32_t to;
};

constexpr std::array<ScalarRange, 11> kGlyphRanges{{
    {0x2190, 0x21FF},    // arrows
    {0x2300, 0x23FF},    // miscellaneous technical
    {0x2580, 0x259F},    // block elements
    {0x25A0, 0x25FF},    // geometric shapes
    {0x2600, 0x26FF},    // miscellaneous symbols
    {0x2700, 0x27BF},    // dingbats
    {0x2800, 0x28FF},    // braille patterns
    {0x2B00, 0x2BFF},    // miscellaneous symbols and arrows
    {0x1F300, 0x1FAFF},  // pictographs and emoji
    {0x200D, 0x200D},    // zero width joiner
    {0xFE0E, 0xFE0F},    // variation selectors 15 and 16
}};

constexpr std::array<std::u16string_view, 6> kWindowPerTabBundleIdentifiers{
    u"com.apple.Terminal",      u"com.apple.TextEdit",      u"com.apple.iWork.Pages",
    u"com.apple.iWork.Numbers", u"com.apple.iWork.Keynote", u"com.microsoft.Word",
};

struct RuleSource {
  bool sameWindowOnly;
  std::u16string_view pattern;
  std::uint32_t flags;
  std::u16string_view replacement;
};

// Raw literals: the \uXXXX escapes are for the regular-expression engine.
constexpr std::array<RuleSource, 5> kRuleSources{{
    // A middle dot standing alone; the whitespace before it stays.
    {false, uR"((^|\s)\u00B7(?=\s|$))", 0, u"$1"},
    // An image dimension marker followed by another separator or the end.
    {false, uR"(\s+[\u2014\u2013-]\s+\d{1,4}\s*[\u00D7xX]\s*\d{1,4}(?=\s+[\u2014\u2013\-|]\s+|\s*$))", 0, u""},
    // A trailing save-state suffix.
    {true,
     uR"(\s+[\u2014\u2013\-|]\s+(?:wird gespeichert|gespeichert|saving|saved|bearbeitet|edited)(?:\s*(?:\u2026|\.{3}))?\s*$)",
     UREGEX_CASE_INSENSITIVE, u""},
    // A leading unread counter.
    {true, uR"(^\s*[(\[]\d{1,4}\+?[)\]]\s+)", 0, u""},
    // A counter before a separator or the end.
    {true, uR"(\s+[(\[]\d{1,4}\+?[)\]](?=\s+[\u2014\u2013\-|\u00B7\u2022:]\s+|\s*$))", 0, u""},
}};

struct Rule {
  bool sameWindowOnly = false;
  std::unique_ptr<icu::RegexPattern> regex;  // null when the pattern did not compile
  icu::UnicodeString replacement;
};

// Compiled once per process, on first use; a pattern that fails to compile is
// kept as null and skipped ever after.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> compiled = [] {
    std::vector<Rule> built;
    for (const RuleSource& source : kRuleSources) {
      Rule rule;
      rule.sameWindowOnly = source.sameWindowOnly;
      rule.replacement = icu::UnicodeString(source.replacement.data(), static_cast<std::int32_t>(source.replacement.size()));
      UParseError where{};
      UErrorCode status = U_ZERO_ERROR;
      const icu::UnicodeString pattern(source.pattern.data(), static_cast<std::int32_t>(source.pattern.size()));
      rule.regex.reset(icu::RegexPattern::compile(pattern, source.flags, where, status));
      if (U_FAILURE(status)) rule.regex.reset();
      built.push_back(std::move(rule));
    }
    return built;
  }();
  return compiled;
}

std::vector<std::u16string_view> splitAtBars(std::u16string_view fingerprint) {
  std::vector<std::u16string_view> pieces;
  std::size_t start = 0;
  for (std::size_t bar = fingerprint.find(u'|'); bar != std::u16string_view::npos; bar = fingerprint.find(u'|', start)) {
    pieces.push_back(fingerprint.substr(start, bar - start));
    start = bar + 1;
  }
  pieces.push_back(fingerprint.substr(start));
  return pieces;
}

std::u16string joinWithBars(const std::vector<std::u16string>& pieces) {
  std::u16string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined.push_back(u'|');
    joined += pieces[i];
  }
  return joined;
}

std::u16string replaceGlyphsWithSpaces(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = (U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) ? 2 : 1;
    const char32_t scalar = n == 2 ? static_cast<char32_t>(U16_GET_SUPPLEMENTARY(text[i], text[i + 1])) : text[i];
    if (isGlyph(scalar)) {
      out.push_back(u' ');
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace

bool isGlyph(char32_t scalar) {
  return std::any_of(kGlyphRanges.begin(), kGlyphRanges.end(),
                     [scalar](const ScalarRange& range) { return scalar >= range.from && scalar <= range.to; });
}

std::u16string collapseWhitespace(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  for (std::u16string_view cluster : text::graphemeClusters(text)) {
    const std::optional<char32_t> first = text::firstScalar(cluster);
    if (first && text::isWhiteSpaceScalar(*first)) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(u' ');
    pendingSpace = false;
    out.append(cluster);
  }
  return out;
}

std::u16string normalize(std::u16string_view text, bool sameWindow) {
  std::u16string current = collapseWhitespace(replaceGlyphsWithSpaces(text));
  for (const Rule& rule : rules()) {
    if (!rule.regex || (rule.sameWindowOnly && !sameWindow)) continue;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input(current.data(), static_cast<std::int32_t>(current.size()));
    const std::unique_ptr<icu::RegexMatcher> matcher(rule.regex->matcher(input, status));
    if (U_FAILURE(status) || !matcher) continue;
    const icu::UnicodeString replaced = matcher->replaceAll(rule.replacement, status);
    if (U_FAILURE(status)) continue;
    current = collapseWhitespace(std::u16string_view(replaced.getBuffer(), static_cast<std::size_t>(replaced.length())));
  }
  return current;
}

std::u16string normalizeFingerprint(std::u16string_view fingerprint, bool sameWindow) {
  std::vector<std::u16string> pieces;
  for (std::u16string_view piece : splitAtBars(fingerprint)) pieces.push_back(normalize(piece, sameWindow));
  return joinWithBars(pieces);
}

std::u16string fingerprintIdentityPrefix(std::u16string_view fingerprint) {
  constexpr std::size_t kIdentityComponents = 5;
  std::vector<std::u16string_view> pieces = splitAtBars(fingerprint);
  if (pieces.size() > kIdentityComponents) pieces.resize(kIdentityComponents);
  return joinWithBars(std::vector<std::u16string>(pieces.begin(), pieces.end()));
}

std::span<const std::u16string_view> windowPerTabBundleIdentifiers() {
  return kWindowPerTabBundleIdentifiers;
}

}  // namespace caretaker::focus::volatile_title
