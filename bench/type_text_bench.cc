// A whole "type-text" command in-process with charDelayMs 0 (the sim records
// pauses instead of taking them), for 1,000, 5,000 and 10,000 characters: the
// helper's own cost per character, which must not grow with what was typed.
// Each iteration starts from a fresh desktop built outside the timed region.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench_fixtures.h"
#include "support/scene_builder.h"

namespace {

using namespace caretaker;
using platform::sim::SimPlatform;
using platform::sim::SimState;

void BM_TypeText(benchmark::State& state) {
  const int characters = static_cast<int>(state.range(0));
  const bool mixed = state.range(1) != 0;
  const SimState prototype = SimState::fromJson(bench::typingScene(), "scene");
  const std::vector<std::string> arguments{"caretaker-sim", "type-text", bench::typingPayload(characters, mixed)};

  {
    SimPlatform platform{SimState(prototype)};
    const std::string line = testing::runCommand(platform, arguments);
    if (line.find("\"success\":true") == std::string::npos ||
        line.find("\"typedCharacters\":" + std::to_string(characters)) == std::string::npos) {
      state.SkipWithError(("type-text failed: " + line.substr(0, 300)).c_str());
      return;
    }
  }

  for (auto _ : state) {
    auto platform = std::make_unique<SimPlatform>(SimState(prototype));
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(testing::runCommand(*platform, arguments));
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.counters["characters"] = characters;
  state.SetLabel(mixed ? "mixed text" : "ASCII text");
}
BENCHMARK(BM_TypeText)
    ->ArgNames({"characters", "mixed"})
    ->ArgsProduct({{1'000, 5'000, 10'000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
