#include "bench_fixtures.h"

#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace caretaker::bench {
namespace {

using nlohmann::json;

json helper() {
  return {{"pid", 4000},
          {"bundleIdentifier", ""},
          {"bundlePath", "/opt/caretaker/bin"},
          {"executablePath", "/opt/caretaker/bin/caretaker-sim"}};
}

// A trusted desktop with one mail application whose window "compose" (number
// 12) has the focused element `focused`; the caller adds the elements.
json mailDesktop(const std::string& focused) {
  json scene = {
      {"trusted", true},
      {"secureInput", false},
      {"helper", helper()},
      {"applications", json::array({{{"pid", 501}, {"bundleIdentifier", "org.example.Mail"}, {"name", "Mail"},
                                      {"element", "mail"}}})},
      {"frontmost", 501},
  };
  json& elements = scene["elements"];
  elements["systemWide"] = {{"attributes",
                             {{"AXFocusedApplication", {{"element", "mail"}}},
                              {"AXFocusedUIElement", {{"element", focused}}}}}};
  elements["mail"] = {{"pid", 501},
                      {"attributes",
                       {{"AXRole", "AXApplication"},
                        {"AXTitle", "Mail"},
                        {"AXFocusedWindow", {{"element", "compose"}}},
                        {"AXFocusedUIElement", {{"element", focused}}}}}};
  elements["compose"] = {{"pid", 501},
                         {"windowNumber", 12},
                         {"attributes",
                          {{"AXRole", "AXWindow"},
                           {"AXTitle", "New Message"},
                           {"AXParent", {{"element", "mail"}}},
                           {"AXChildren", json::array({{{"element", focused}}})}}}};
  return scene;
}

json textField(const std::string& identifier, const std::string& parent, const std::string& value) {
  const auto size = static_cast<std::int64_t>(value.size());
  return {{"pid", 501},
          {"attributes",
           {{"AXRole", "AXTextField"},
            {"AXRoleDescription", "text field"},
            {"AXIdentifier", identifier},
            {"AXTitle", identifier},
            {"AXParent", {{"element", parent}}},
            {"AXWindow", {{"element", "compose"}}}}},
          {"settable", json::array({"AXValue", "AXSelectedTextRange", "AXSelectedText"})},
          {"parameterized", json::array({"AXAttributedStringForRange"})},
          {"text", {{"value", value}, {"selection", json::array({size, 0})}}}};
}

// Every benchmark process allocates as the binaries do: both main()s make
// value-sized buffers come from the heap instead of fresh mappings.
// CARETAKER_BENCH_GLIBC_MALLOC=1 keeps glibc's defaults, to show what that
// setting is worth.
const bool kProductionMalloc = [] {
  if (std::getenv("CARETAKER_BENCH_GLIBC_MALLOC")) return false;
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  return true;
}();

std::string asciiText(std::size_t bytes) {
  static const std::string kWords = "The quick brown fox jumps over the lazy dog. ";
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) text.append(kWords, 0, std::min(kWords.size(), bytes - text.size()));
  return text;
}

}  // namespace

std::string textEditScene() {
  std::ifstream in(CARETAKER_SOURCE_DIR "/examples/textedit.json");
  if (!in) throw std::runtime_error("examples/textedit.json cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string wideScrollAreaScene(int groups, int perGroup, bool distinctLabels) {
  json scene = mailDesktop("scroll");
  json& elements = scene["elements"];
  json groupList = json::array();
  for (int g = 0; g < groups; ++g) {
    const std::string groupId = "group" + std::to_string(g);
    groupList.push_back({{"element", groupId}});
    json children = json::array();
    for (int i = 0; i < perGroup; ++i) {
      const std::string id = groupId + "-" + std::to_string(i);
      children.push_back({{"element", id}});
      if (i % 5 == 4) {
        elements[id] = textField(id, groupId, "");
      } else {
        elements[id] = {{"pid", 501},
                        {"attributes",
                         {{"AXRole", "AXStaticText"},
                          {"AXValue", "Label " + id},
                          {"AXParent", {{"element", groupId}}},
                          {"AXWindow", {{"element", "compose"}}}}}};
        if (distinctLabels) elements[id]["attributes"]["AXTitle"] = "Label " + id;
      }
    }
    elements[groupId] = {{"pid", 501},
                         {"attributes",
                          {{"AXRole", "AXGroup"},
                           {"AXIdentifier", groupId},
                           {"AXParent", {{"element", "scroll"}}},
                           {"AXWindow", {{"element", "compose"}}},
                           {"AXChildren", children}}}};
  }
  elements["scroll"] = {{"pid", 501},
                        {"attributes",
                         {{"AXRole", "AXScrollArea"},
                          {"AXRoleDescription", "scroll area"},
                          {"AXParent", {{"element", "compose"}}},
                          {"AXWindow", {{"element", "compose"}}},
                          {"AXChildren", groupList}}}};
  return scene.dump();
}

std::string singleLineFieldScene(std::size_t valueBytes) {
  json scene = mailDesktop("subject");
  scene["elements"]["subject"] = textField("subject", "compose", asciiText(valueBytes));
  return scene.dump();
}

std::string insertPayload() { return R"({"text":"hello"})"; }

std::string typingScene() {
  json scene = mailDesktop("subject");
  scene["elements"]["subject"] = textField("subject", "compose", "");
  return scene.dump();
}

std::string typingPayload(int characters, bool mixed) {
  std::string text;
  for (int i = 0; i < characters; ++i) {
    if (mixed && i % 10 == 3) {
      text += "\xC3\xA9";  // é
    } else if (mixed && i % 10 == 7) {
      text += "\xF0\x9F\x98\x80";  // 😀
    } else {
      text += static_cast<char>(i % 7 == 6 ? ' ' : 'a' + i % 26);
    }
  }
  json payload = {{"text", text}, {"charDelayMs", 0}, {"expectedTarget", {{"pid", 501}, {"windowId", 12}}}};
  return payload.dump();
}

FingerprintPair sameWindowFingerprints(bool decorated) {
  const std::u16string prefix = u"501|org.example.Mail|AXTextField||subject|Subject|";
  const std::u16string seen = decorated ? u"\u25CF (3) Inbox \u2014 Report.png \u2014 1024 \u00D7 768 \u2014 Edited"
                                        : u"(3) Inbox - Report.png - 1024 x 768 - Edited";
  const std::u16string now = decorated ? u"Inbox \u2014 Report.png" : u"Inbox - Report.png";
  FingerprintPair pair;
  pair.expected.fingerprint = prefix + seen;
  pair.expected.pid = 501;
  pair.expected.bundleIdentifier = u"org.example.Mail";
  pair.expected.windowId = 12;
  pair.target.pid = 501;
  pair.target.bundleIdentifier = u"org.example.Mail";
  pair.target.role = u"AXTextField";
  pair.target.identifier = u"subject";
  pair.target.title = u"Subject";
  pair.target.windowTitle = now;
  pair.target.windowId = 12;
  pair.target.fingerprint = prefix + now;
  return pair;
}

}  // namespace caretaker::bench
