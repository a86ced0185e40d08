// One whole run, in-process, on the `none` backend or on the example desktop,
// driven by arbitrary argument-2 bytes and standard-input bytes: every run
// exits 0 and prints exactly one JSON line under the wire rules.
//
// Input layout (so that seeds can be written by hand):
//   byte 0      bit 0: backend (0 none, 1 the example desktop)
//               bits 1-2: arguments (0: command, argument 2; 1: command,
//               "--payload-stdin"; 2: command only; 3: command, argument 2,
//               one more argument)
//   byte 1      command: an index into the command table; the table's size:
//               no command at all; larger: a command name read from the input
//   [2 bytes]   with a command name from the input: its length (little
//               endian), then the name
//   2 bytes     length of argument 2 (little endian), then argument 2
//   the rest    standard input
// Arguments are cut at their first NUL, as a process's arguments are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output_sink.h"
#include "cli/payload_intake.h"
#include "cli/run.h"
#include "desktop_scene.h"
#include "platform/none/none_platform.h"
#include "platform/sim/sim_platform.h"
#include "wire_checks.h"

namespace {

constexpr std::array<const char*, 14> kCommands = {
    "secure-input-status", "permission-status",        "write-pasteboard",        "get-caps-lock-state",
    "set-caps-lock-state", "trigger-paste-shortcut",   "type-text",               "describe-frontmost-application",
    "get-focused-element", "describe-focused-element", "get-selection",           "set-selection",
    "insert-text",         "replace-selection"};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string chunk() {
    const std::size_t declared = byte() | (static_cast<std::size_t>(byte()) << 8);
    const std::size_t n = std::min(declared, size_ - pos_);
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  std::string rest() {
    std::string out(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::string asArgument(std::string bytes) {
  const auto nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace caretaker;
  Reader in(data, size);
  const std::uint8_t flags = in.byte();
  const std::uint8_t commandIndex = in.byte();

  std::vector<std::string> arguments = {"caretaker"};
  if (commandIndex < kCommands.size()) {
    arguments.push_back(kCommands[commandIndex]);
  } else if (commandIndex > kCommands.size()) {
    arguments.push_back(asArgument(in.chunk()));
  }
  const std::string argument2 = asArgument(in.chunk());
  const std::string standardInput = in.rest();
  if (arguments.size() == 2) {
    switch ((flags >> 1) & 3) {
      case 0:
        arguments.push_back(argument2);
        break;
      case 1:
        arguments.push_back("--payload-stdin");
        break;
      case 2:
        break;
      default:
        arguments.push_back(argument2);
        arguments.push_back("--verbose");
        break;
    }
  }

  std::unique_ptr<platform::Platform> platform;
  if (flags & 1) {
    // Parsed once; every run starts from a fresh copy of the desktop.
    static const platform::sim::SimState desktop =
        platform::sim::SimState::fromJson(fuzz::kDesktopScene, "examples/desktop.json");
    platform = std::make_unique<platform::sim::SimPlatform>(desktop);
  } else {
    platform = platform::none::makeNonePlatform("/opt/caretaker/bin/caretaker");
  }
  cli::StringSink out;
  const int status = cli::run(arguments, [&] { return standardInput; }, out, *platform);
  fuzz::require(status == 0, "the exit status is 0", out.text);
  const auto response = fuzz::checkResponseLine(out.text);
  if (arguments.size() >= 3 && response.value("reason", "") == "invalid_json") {
    static const std::vector<std::string> vocabulary = cli::payloadFaultMessages();
    const std::string& payload = arguments[2] == "--payload-stdin" ? standardInput : arguments[2];
    fuzz::checkNoPayloadEcho(response.value("message", ""), payload, vocabulary, out.text);
  }
  return 0;
}
