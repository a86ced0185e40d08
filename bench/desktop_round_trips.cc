// Runs one caretaker command in-process against the real desktop, exactly as
// the caretaker binary does, and reports how many D-Bus round trips the
// accessibility side made: the response line on standard output, then
// `roundTrips=N` on standard error (this is a measuring tool, not the helper).
//
//   desktop_round_trips COMMAND [PAYLOAD]
#include <cstdio>
#include <string>
#include <vector>

#include "cli/output_sink.h"
#include "cli/run.h"
#include "cli/standard_input.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/desktop_platform.h"

int main(int argc, char** argv) {
  using namespace caretaker;
  std::vector<std::string> arguments(argv, argv + argc);
  arguments[0] = "caretaker";
  const auto standardInput = cli::takeStandardInputPayload(arguments);
  auto platform = platform::linux_desktop::makeDesktopPlatform(argv[0]);
  auto* atspi = dynamic_cast<platform::linux_desktop::AtspiAccessibility*>(&platform->accessibility());
  cli::StringSink out;
  cli::run(arguments, standardInput, out, *platform);
  std::fputs(out.text.c_str(), stdout);
  if (atspi == nullptr) {
    std::fputs("roundTrips=unavailable (no accessibility bus)\n", stderr);
    return 1;
  }
  std::fprintf(stderr, "roundTrips=%d\n", atspi->roundTrips());
  return 0;
}
