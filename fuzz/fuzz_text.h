#pragma once

// Arbitrary texts for the fuzz targets: UTF-16 drawn mostly from the units
// that matter to the code under test (surrogates, lone or paired, controls,
// quotes, slashes, bars, blanks, marks), and otherwise any unit at all.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <string>

namespace caretaker::fuzz {

inline std::u16string consumeUtf16(FuzzedDataProvider& in, std::size_t maxUnits) {
  static constexpr std::array<char16_t, 32> kInteresting = {
      u'a',    u'Z',    u' ',    u'\t',   u'\n',   u'\r',   u'"',    u'\\',   u'/',    u'|',    u'.',
      u'(',    u'·',    u'\x00', u'\x1F', u'\x7F', 0x0085,  0x00A0,  0x0301,  0x200D,  0x2028,  0x2029,
      0xFE0F,  0xFFFF,  0xFFFD,  0xD83D,  0xDC4D,  0xD800,  0xDBFF,  0xDC00,  0xDFFF,  0x25CF};
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, maxUnits);
  std::u16string out;
  for (std::size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) {
    if (in.ConsumeBool()) {
      out.push_back(kInteresting[in.ConsumeIntegralInRange<std::size_t>(0, kInteresting.size() - 1)]);
    } else {
      out.push_back(in.ConsumeIntegral<char16_t>());
    }
  }
  return out;
}

// Whether `text` pairs every surrogate.
inline bool wellFormed(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace caretaker::fuzz
