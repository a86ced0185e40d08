// One expected-target check on a same-window target: both seven-component
// fingerprints strongly normalised and compared, as every element command
// with an expected target does. The title patterns are compiled by the
// warm-up call, so this is the steady cost.
#include <benchmark/benchmark.h>

#include "bench_fixtures.h"
#include "focus/expected_target_validation.h"

namespace {

using caretaker::bench::sameWindowFingerprints;

void BM_FingerprintComparison(benchmark::State& state) {
  const bool decorated = state.range(0) != 0;
  const auto pair = sameWindowFingerprints(decorated);
  if (caretaker::focus::validateExpectedTarget(pair.expected, pair.target)) {
    state.SkipWithError("the fixture's fingerprints should match");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(caretaker::focus::validateExpectedTarget(pair.expected, pair.target));
  }
  state.SetLabel(decorated ? "decorated titles" : "ASCII titles");
}
BENCHMARK(BM_FingerprintComparison)->ArgName("decorated")->Arg(0)->Arg(1);

}  // namespace
