// Generated texts typed into a desktop where typing is cut short after a
// generated number of checks (secure input comes on, Escape goes down, the
// focus moves to another application or window, an event cannot be made):
// the key presses posted, decoded back, are exactly the prefix of the text
// that the response's counters report.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/sim_state.h"
#include "property/generators.h"
#include "support/scene_builder.h"
#include "support/typing_scene.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace caretaker::testing::property {
namespace {

constexpr std::uint64_t kCases = 1500;


json switchesAfter(std::int64_t n, json before, json then) {
  return {{"after", n}, {"before", std::move(before)}, {"then", std::move(then)}};
}

struct TypingCase {
  json scene;
  json payload;
  std::u16string text;
};

TypingCase generateTypingCase(Rng& rng) {
  TypingCase c;
  c.scene = json::parse(kTypingScene);
  const std::string text = randomText(rng, 10);
  c.text = *text::utf8ToUtf16(text);
  c.payload = {{"text", text}, {"expectedTarget", {{"pid", 501}}}, {"charDelayMs", rng.between(-1, 5)}};
  const int horizon = 12;
  if (rng.chance(30)) c.scene["secureInput"] = switchesAfter(rng.between(0, horizon), false, true);
  if (rng.chance(30)) c.scene["keyboard"]["keysDown"]["53"] = switchesAfter(rng.between(0, horizon), false, true);
  if (rng.chance(30)) {
    c.scene["elements"]["systemWide"]["attributes"]["AXFocusedApplication"] =
        switchesAfter(rng.between(0, horizon), {{"element", "textedit"}}, {{"element", "notes"}});
  }
  if (rng.chance(25)) {
    c.payload["expectedTarget"]["windowId"] = 77;
    c.scene["elements"]["textedit"]["attributes"]["AXFocusedWindow"] =
        switchesAfter(rng.between(0, horizon), {{"element", "window"}}, {{"element", "otherWindow"}});
  }
  if (rng.chance(15)) c.scene["keyboard"]["eventFailures"] = json::array({rng.between(1, 2 * horizon)});
  return c;
}

// The character a posted key-down stands for, matched against the text's.
bool pressMatches(const json& down, std::u16string_view character) {
  const int keyCode = down["keyCode"].get<int>();
  if (keyCode == 36) return character == u"\n" || character == u"\r" || character == u"\r\n";
  if (keyCode == 48) return character == u"\t";
  if (keyCode != 0 || !down.contains("unicode")) return false;
  return platform::sim::toU16(down["unicode"]) == character;
}

std::vector<std::string> typingViolations(const TypingCase& c, const std::string& line, SimRun& run) {
  std::vector<std::string> out;
  json response;
  try {
    response = json::parse(line);
  } catch (const std::exception&) {
    return {"the response is not JSON"};
  }
  if (!response.contains("typing")) return {"no typing record"};
  const json& typing = response["typing"];
  const auto typedCharacters = typing["typedCharacters"].get<std::int64_t>();
  const auto typedUnits = typing["typedUnits"].get<std::int64_t>();
  const auto characters = text::graphemeClusters(c.text);

  std::vector<json> downs;
  std::size_t ups = 0;
  for (const json& event : run.state().events) {
    if (event["down"].get<bool>()) {
      downs.push_back(event);
    } else {
      ++ups;
    }
  }
  if (ups != downs.size()) out.push_back("key-downs and key-ups do not pair up");
  if (typedCharacters < 0 || static_cast<std::size_t>(typedCharacters) > characters.size()) {
    out.push_back("typedCharacters outside the text");
    return out;
  }
  if (downs.size() != static_cast<std::size_t>(typedCharacters)) {
    out.push_back(std::to_string(downs.size()) + " key-downs for " + std::to_string(typedCharacters) +
                  " typed characters");
  }
  std::int64_t prefixUnits = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(typedCharacters); ++i) {
    prefixUnits += static_cast<std::int64_t>(characters[i].size());
    if (i < downs.size() && !pressMatches(downs[i], characters[i])) {
      out.push_back("key-down " + std::to_string(i) + " is not the text's character " + std::to_string(i));
    }
  }
  if (prefixUnits != typedUnits) {
    out.push_back("typedUnits " + std::to_string(typedUnits) + " but the prefix holds " + std::to_string(prefixUnits));
  }
  if (typing["totalUnits"].get<std::int64_t>() != static_cast<std::int64_t>(c.text.size())) {
    out.push_back("totalUnits is not the text's length");
  }
  const bool aborted = typing.contains("abortReason");
  if (response["success"].get<bool>() == aborted) out.push_back("success does not match the absence of an abort");
  if (!aborted && static_cast<std::size_t>(typedCharacters) != characters.size()) {
    out.push_back("not aborted, but not every character was typed");
  }
  if (response.value("usedMethod", "") != "cg-event-unicode-typing") out.push_back("unexpected usedMethod");
  return out;
}

TEST(TypingProperty, PostedKeysAreExactlyTheReportedPrefix) {
  const std::uint64_t seed = baseSeed();
  int failingCases = 0;
  for (const std::uint64_t index : caseIndices(kCases)) {
    Rng rng(seed, index);
    const TypingCase c = generateTypingCase(rng);
    SimRun run(c.scene.dump());
    const std::string line = runCommand(*run.platform, {"caretaker-sim", "type-text", c.payload.dump()});
    const auto violations = typingViolations(c, line, run);
    if (violations.empty()) continue;
    std::ostringstream report;
    report << "seed " << seed << " case " << index << " (replay: CARETAKER_PROPERTY_SEED=" << seed
           << " CARETAKER_PROPERTY_CASE=" << index << ")\n";
    for (const auto& v : violations) report << "  - " << v << "\n";
    report << "payload: " << c.payload.dump() << "\nscene: " << c.scene.dump() << "\nresponse: " << line
           << "\nevents: " << run.state().events.dump() << "\n";
    ADD_FAILURE() << report.str();
    if (++failingCases >= 5) return;
  }
}

}  // namespace
}  // namespace caretaker::testing::property
