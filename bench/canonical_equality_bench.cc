// text::canonicallyEqual on two equal field-sized texts in distinct buffers,
// as an insert-text re-read compares the field's value with the expected
// one (twice per command), beside a plain memcmp of the same bytes: the
// floor for an equality test of identical texts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "text/unicode.h"

namespace {

void BM_CanonicallyEqual(benchmark::State& state) {
  const std::u16string a(static_cast<std::size_t>(state.range(0)), u'a');
  const std::u16string b = a;
  for (auto _ : state) benchmark::DoNotOptimize(caretaker::text::canonicallyEqual(a, b));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_CanonicallyEqual)->ArgName("units")->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_MemcmpBaseline(benchmark::State& state) {
  const std::u16string a(static_cast<std::size_t>(state.range(0)), u'a');
  const std::u16string b = a;
  for (auto _ : state) benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size() * 2) == 0);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_MemcmpBaseline)->ArgName("units")->Arg(10'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
