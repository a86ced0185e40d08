// A whole "insert-text" command in-process, on a fresh simulated desktop
// each iteration, for a single-line field holding 100 B, 100 KB and 10 MB:
// the helper's own cost without the scene file's reading and writing. The
// desktop is copied from a prototype outside the timed region.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench_fixtures.h"
#include "support/scene_builder.h"

namespace {

using namespace caretaker;
using platform::sim::SimPlatform;
using platform::sim::SimState;

void BM_InsertText(benchmark::State& state) {
  const auto valueBytes = static_cast<std::size_t>(state.range(0));
  const SimState prototype = SimState::fromJson(bench::singleLineFieldScene(valueBytes), "scene");
  const std::vector<std::string> arguments{"caretaker-sim", "insert-text", bench::insertPayload()};

  {
    SimPlatform platform{SimState(prototype)};
    const std::string line = testing::runCommand(platform, arguments);
    if (line.rfind("{\"accessibilityPermission\":\"granted\"", 0) != 0 ||
        line.find("\"success\":true") == std::string::npos) {
      state.SkipWithError(("insert-text failed: " + line.substr(0, 300)).c_str());
      return;
    }
    state.counters["axValueReads"] = platform.state().element("subject")->reads["AXValue"];
  }

  for (auto _ : state) {
    auto platform = std::make_unique<SimPlatform>(SimState(prototype));
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(testing::runCommand(*platform, arguments));
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.counters["valueBytes"] = static_cast<double>(valueBytes);
}
BENCHMARK(BM_InsertText)->ArgName("valueBytes")->Arg(100)->Arg(100'000)->Arg(10'000'000)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

}  // namespace
