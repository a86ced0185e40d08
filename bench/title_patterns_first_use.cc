// The one-off cost of the title patterns. They are compiled inside the first
// volatile_title::normalize() call of a process and are not reachable
// otherwise, so this driver times, in a fresh process, the first call against
// the median of later identical calls. The character break iterator and the
// NFD normalizer (the other ICU objects built on first use) are timed first,
// on their own, so that the first normalize() call pays for the patterns
// only (its title is ASCII).
//   usage: title_patterns_first_use        one JSON line, times in microseconds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "focus/volatile_title.h"
#include "text/unicode.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double microseconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

volatile std::size_t sink;

}  // namespace

int main() {
  using namespace caretaker;
  const std::u16string title = u"(3) Inbox - Report.png - 1024 x 768 - Edited";

  const double breakIterator = microseconds([] { sink = text::graphemeClusters(u"e\u0301x").size(); });
  const double normalizer = microseconds([] { sink = text::canonicallyEqual(u"\u00E9", u"e\u0301"); });
  const double first = microseconds([&] { sink = focus::volatile_title::normalize(title, true).size(); });

  std::vector<double> later;
  for (int i = 0; i < 1001; ++i) {
    later.push_back(microseconds([&] { sink = focus::volatile_title::normalize(title, true).size(); }));
  }
  std::nth_element(later.begin(), later.begin() + 500, later.end());
  std::printf("{\"breakIteratorFirstUse\":%.1f,\"nfdFirstUse\":%.1f,\"normalizeFirst\":%.1f,\"normalizeLater\":%.2f}\n",
              breakIterator, normalizer, first, later[500]);
  return 0;
}
