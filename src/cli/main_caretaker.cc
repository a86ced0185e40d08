#include <malloc.h>

#include "cli/program_information.h"
#include "cli/run.h"
#include "platform/linux/desktop_platform.h"

int main(int argc, char** argv) {
  // An earlier run's clipboard, kept served by a fresh start of this program.
  if (caretaker::platform::linux_desktop::serveClipboardIfOwnerLaunch(argc, argv)) return 0;
  // Large field values are copied a few times per run; served from the heap
  // instead of fresh mappings, each copy costs no page faults.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const std::vector<std::string> arguments(argv, argv + argc);
  caretaker::cli::FdSink out(1);
  if (caretaker::cli::answerInformationRequest(arguments, {"caretaker", ""}, out)) return 0;
  auto platform = caretaker::platform::linux_desktop::makeDesktopPlatform(argc > 0 ? argv[0] : "");
  return caretaker::cli::run(arguments, caretaker::cli::readAllStandardInput, out, *platform);
}
