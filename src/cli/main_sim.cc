#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/program_information.h"
#include "cli/run.h"
#include "cli/standard_input.h"
#include "cli/standard_streams.h"
#include "platform/none/none_platform.h"
#include "platform/sim/sim_platform.h"

// The helper on the simulated desktop: the scene named by CARETAKER_SCENE is
// read, one command runs against it, and the scene is written back.
int main(int argc, char** argv) {
  caretaker::cli::makeStandardStreamsSound();
#if defined(__GLIBC__)
  // Large field values are copied a few times per run; served from the heap
  // instead of fresh mappings, each copy costs no page faults.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  const std::vector<std::string> arguments(argv, argv + argc);
  caretaker::cli::FdSink out(1);
  constexpr caretaker::cli::ProgramDescription kSim{
      "caretaker-sim", "The simulated desktop is the scene file named by CARETAKER_SCENE.\n"};
  if (caretaker::cli::answerInformationRequest(arguments, kSim, out)) return 0;
  // A payload on standard input is taken before the scene is locked.
  const auto standardInput = caretaker::cli::takeStandardInputPayload(arguments);
  const char* scene = std::getenv("CARETAKER_SCENE");
  std::unique_ptr<caretaker::platform::sim::SimPlatform> platform;
  try {
    if (!scene || !*scene) throw caretaker::platform::sim::SceneError("CARETAKER_SCENE names no scene file");
    platform = caretaker::platform::sim::SimPlatform::load(scene);
  } catch (const std::exception& e) {
    auto standIn = caretaker::platform::none::makeNonePlatform(argc > 0 ? argv[0] : "");
    caretaker::cli::writeStartupFailure(e.what(), out, *standIn);
    return 0;
  }
  caretaker::cli::StringSink line;
  caretaker::cli::run(arguments, standardInput, line, *platform);
  try {
    platform->save(scene);
  } catch (const std::exception& e) {
    // The run happened but its effects could not be kept: say so instead.
    auto standIn = caretaker::platform::none::makeNonePlatform(argc > 0 ? argv[0] : "");
    caretaker::cli::writeStartupFailure(e.what(), out, *standIn);
    return 0;
  }
  out.write(line.text);
  return 0;
}
