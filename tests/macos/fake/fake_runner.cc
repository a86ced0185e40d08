#include "cli/output_sink.h"
#include "cli/run.h"
#include "fake/fake_platform.h"
#include "platform/macos/mac_platform.h"

namespace caretaker::macos_fake {

FakeRun runCommand(platform::sim::SimPlatform& desktop, const std::vector<std::string>& arguments,
                   const std::function<std::string()>& readStandardInput, FaultPlan plan) {
  cli::StringSink sink;
  install(desktop, plan);
  {
    // The platform goes before the ledger is read: what it holds counts.
    auto platform = platform::macos::makeMacPlatform(arguments.empty() ? std::string() : arguments[0]);
    cli::run(arguments, readStandardInput, sink, *platform);
  }
  uninstall();
  return FakeRun{std::move(sink.text), ledger()};
}

}  // namespace caretaker::macos_fake
