#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/dispatcher.h"
#include "cli/program_information.h"
#include "cli/run.h"
#include "cli/standard_input.h"
#include "cli/standard_streams.h"
#include "platform/production_platform.h"

int main(int argc, char** argv) {
  caretaker::cli::makeStandardStreamsSound();
  // A background process of the backend (the clipboard's owner) is a fresh
  // image of this executable.
  if (const auto status = caretaker::platform::runBackgroundProcess(argc, argv)) return *status;
#if defined(__GLIBC__)
  // Large field values are copied a few times per run; served from the heap
  // instead of fresh mappings, each copy costs no page faults.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  const std::vector<std::string> arguments(argv, argv + argc);
  caretaker::cli::FdSink out(1);
  if (caretaker::cli::answerInformationRequest(arguments, {"caretaker", ""}, out)) return 0;
  // A payload on standard input is taken first: the run's time on the desktop
  // starts with the platform.
  const auto standardInput = caretaker::cli::takeStandardInputPayload(arguments);
  // The desktop is set up for what the command will ask of it.
  auto platform = caretaker::platform::makeProductionPlatform(
      argc > 0 ? argv[0] : "", caretaker::cli::platformUseOf(arguments.size() >= 2 ? arguments[1] : ""));
  return caretaker::cli::run(arguments, standardInput, out, *platform);
}
