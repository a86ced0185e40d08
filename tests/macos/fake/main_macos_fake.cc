#include <cstdlib>

#include "cli/run.h"
#include "cli/standard_input.h"
#include "fake/fake_platform.h"
#include "platform/none/none_platform.h"
#include "platform/sim/sim_platform.h"

// The helper on the macOS backend, with the simulated desktop behind the
// platform functions: the scene named by CARETAKER_SCENE is read, one command
// runs through the backend against it, and the scene is written back with
// the fake's ledger of references (and the number of calls that could have
// failed) under "macosLedger". Answers what
// caretaker-sim answers for the same scene and command.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const std::string argument0 = argc > 0 ? argv[0] : "";
  caretaker::cli::FdSink out(1);
  const auto standardInput = caretaker::cli::takeStandardInputPayload(arguments);
  const char* scene = std::getenv("CARETAKER_SCENE");
  std::unique_ptr<caretaker::platform::sim::SimPlatform> desktop;
  try {
    if (!scene || !*scene) throw caretaker::platform::sim::SceneError("CARETAKER_SCENE names no scene file");
    desktop = caretaker::platform::sim::SimPlatform::load(scene);
  } catch (const std::exception& e) {
    auto standIn = caretaker::platform::none::makeNonePlatform(argument0);
    caretaker::cli::writeStartupFailure(e.what(), out, *standIn);
    return 0;
  }
  const auto run = caretaker::macos_fake::runCommand(*desktop, arguments, standardInput);
  desktop->state().scene["macosLedger"] = run.ledger.toJson();
  desktop->state().scene["macosLedger"]["fallibleCalls"] = caretaker::macos_fake::fallibleCalls();
  try {
    desktop->save(scene);
  } catch (const std::exception& e) {
    auto standIn = caretaker::platform::none::makeNonePlatform(argument0);
    caretaker::cli::writeStartupFailure(e.what(), out, *standIn);
    return 0;
  }
  out.write(run.output);
  return 0;
}
