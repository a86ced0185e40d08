// describeElement on examples/textedit.json's focused field: the description
// every element command takes once or more. The platform calls of one
// description are printed once (to standard error).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_fixtures.h"
#include "focus/element_description.h"
#include "support/scene_builder.h"

namespace {

using namespace caretaker;

void BM_DescribeElement(benchmark::State& state) {
  testing::SimRun run(bench::textEditScene());
  const ax::Element field =
      run.context->access.copyElementAttribute(run.platform->accessibility().systemWideElement(), "AXFocusedUIElement");
  run.state().calls = platform::sim::json::object();
  benchmark::DoNotOptimize(focus::describeElement(*run.context, field));
  static bool logged = false;
  if (!logged) {
    logged = true;
    std::fprintf(stderr, "describeElement platform calls: %s\n", run.state().calls.dump().c_str());
  }
  int total = 0;
  for (const auto& [operation, count] : run.state().calls.items()) total += count.get<int>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(focus::describeElement(*run.context, field));
  }
  state.counters["platformCalls"] = total;
}
BENCHMARK(BM_DescribeElement);

}  // namespace
