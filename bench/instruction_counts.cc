// Exact instruction counts of the small cases, for callgrind: the measured
// calls run with collection switched on, everything else (scene set-up,
// warm-up) with it off. Run under
//   valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=F instruction_counts CASE
// and divide the file's total by the count this program prints.
//   CASE: fingerprint-ascii, fingerprint-decorated, title-first-use, title-later,
//         describe, resolve, resolve-lookalike, insert-100, insert-100000, insert-10000000,
//         type-1000, type-5000, type-10000
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench_fixtures.h"
#include "focus/element_description.h"
#include "focus/expected_target_validation.h"
#include "focus/insertion_target_resolution.h"
#include "focus/volatile_title.h"
#include "support/scene_builder.h"
#include "text/unicode.h"

namespace {

using namespace caretaker;
using platform::sim::SimPlatform;
using platform::sim::SimState;

volatile std::size_t sink;

// Runs `measured` `count` times with collection on, after `warmUps` runs
// with it off; `prepare` runs before each call, with collection off.
void collect(int warmUps, int count, const std::function<void()>& measured,
             const std::function<void()>& prepare = [] {}) {
  for (int i = 0; i < warmUps; ++i) {
    prepare();
    measured();
  }
  for (int i = 0; i < count; ++i) {
    prepare();
    CALLGRIND_TOGGLE_COLLECT;
    measured();
    CALLGRIND_TOGGLE_COLLECT;
  }
  std::printf("%d\n", count);
}

void fingerprint(bool decorated) {
  const auto pair = bench::sameWindowFingerprints(decorated);
  collect(1, 100, [&] { sink = focus::validateExpectedTarget(pair.expected, pair.target).has_value(); });
}

ax::Element focusedElement(testing::SimRun& run) {
  return run.context->access.copyElementAttribute(run.platform->accessibility().systemWideElement(),
                                                  "AXFocusedUIElement");
}

void command(const std::string& scene, const std::vector<std::string>& arguments) {
  const SimState prototype = SimState::fromJson(scene, "scene");
  std::unique_ptr<SimPlatform> platform;
  collect(
      1, 1, [&] { sink = testing::runCommand(*platform, arguments).size(); },
      [&] { platform = std::make_unique<SimPlatform>(SimState(prototype)); });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "";
  const std::u16string title = u"(3) Inbox - Report.png - 1024 x 768 - Edited";
  if (name == "fingerprint-ascii") {
    fingerprint(false);
  } else if (name == "fingerprint-decorated") {
    fingerprint(true);
  } else if (name == "title-first-use" || name == "title-later") {
    // The other lazily built ICU objects first, uncounted.
    sink = text::graphemeClusters(u"e\u0301x").size() + text::canonicallyEqual(u"\u00E9", u"e\u0301");
    collect(name == "title-later" ? 1 : 0, name == "title-later" ? 100 : 1,
            [&] { sink = focus::volatile_title::normalize(title, true).size(); });
  } else if (name == "describe") {
    testing::SimRun run(bench::textEditScene());
    const ax::Element field = focusedElement(run);
    collect(1, 100, [&] { sink = focus::describeElement(*run.context, field).fingerprint.size(); });
  } else if (name == "resolve" || name == "resolve-lookalike") {
    testing::SimRun run(bench::wideScrollAreaScene(8, 25, name == "resolve"));
    const ax::Element focused = focusedElement(run);
    collect(1, 20, [&] { sink = focus::resolveInsertionTarget(*run.context, focused).strategy.size(); });
  } else if (name.rfind("insert-", 0) == 0) {
    const auto bytes = std::stoul(name.substr(7));
    command(bench::singleLineFieldScene(bytes), {"caretaker-sim", "insert-text", bench::insertPayload()});
  } else if (name.rfind("type-", 0) == 0) {
    const int characters = std::stoi(name.substr(5));
    command(bench::typingScene(), {"caretaker-sim", "type-text", bench::typingPayload(characters, false)});
  } else {
    std::fprintf(stderr, "unknown case '%s'\n", name.c_str());
    return 2;
  }
  return 0;
}
