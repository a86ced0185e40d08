#include "cli/run.h"
#include "platform/none/none_platform.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  auto platform = caretaker::platform::none::makeNonePlatform(argc > 0 ? argv[0] : "");
  caretaker::cli::FdSink out(1);
  return caretaker::cli::run(arguments, caretaker::cli::readAllStandardInput, out, *platform);
}
