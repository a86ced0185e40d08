// Title normalisation on arbitrary UTF-16: no crash, a normalised title is
// never longer than its input, and a fingerprint keeps its number of
// "|"-separated components.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "focus/volatile_title.h"
#include "fuzz_text.h"
#include "wire_checks.h"

namespace {

std::size_t components(std::u16string_view text) { return 1 + std::count(text.begin(), text.end(), u'|'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace caretaker;
  namespace vt = focus::volatile_title;
  FuzzedDataProvider in(data, size);
  const bool sameWindow = in.ConsumeBool();
  const std::u16string text = fuzz::consumeUtf16(in, 256);
  const std::string shown = "(" + std::to_string(text.size()) + " units)";

  const std::u16string title = vt::normalize(text, sameWindow);
  fuzz::require(title.size() <= text.size(), "a normalised title is never longer than its input", shown);
  const std::u16string collapsed = vt::collapseWhitespace(text);
  fuzz::require(collapsed.size() <= text.size(), "collapsed whitespace is never longer than its input", shown);

  const std::u16string fingerprint = vt::normalizeFingerprint(text, sameWindow);
  fuzz::require(components(fingerprint) == components(text), "a fingerprint keeps its component count", shown);

  const std::u16string prefix = vt::fingerprintIdentityPrefix(text);
  fuzz::require(components(prefix) == std::min<std::size_t>(5, components(text)),
                "the identity prefix has the first five components", shown);
  fuzz::require(std::u16string_view(text).substr(0, prefix.size()) == prefix, "the identity prefix is a prefix",
                shown);
  return 0;
}
