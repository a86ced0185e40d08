#include "cli/run.h"

#include "cli/dispatcher.h"
#include "cli/payload_intake.h"
#include "cli/response_writer.h"
#include "run/helper_error.h"
#include "run/run_context.h"

namespace caretaker::cli {
namespace {

run::CommandResponse failureResponse(run::RunContext& context, const std::string& reason, const std::string& message) {
  return context.makeFailure(context.permissionStatus(), reason, message, "");
}

}  // namespace

int run(const std::vector<std::string>& arguments, const std::function<std::string()>& readStandardInput,
        OutputSink& out, platform::Platform& platform) {
  run::RunContext context(platform);
  const std::string command = arguments.size() >= 2 ? arguments[1] : std::string();
  run::CommandResponse response;
  try {
    auto payload = takePayload(arguments, readStandardInput);
    if (const auto* failure = std::get_if<run::HelperError>(&payload)) {
      response = failureResponse(context, "invalid_json", failure->what());
    } else {
      response = handle(context, command, std::get<run::RequestPayload>(payload));
    }
  } catch (const run::HelperError& e) {
    response = failureResponse(
        context, e.kind() == run::HelperError::Kind::invalidJSON ? "invalid_json" : "invalid_arguments", e.what());
  } catch (const std::exception& e) {
    response = failureResponse(context, "unexpected_error", e.what());
  } catch (...) {
    response = failureResponse(context, "unexpected_error", "Unknown failure.");
  }
  platform.runFinished();
  writeResponse(response, out, [&] { return context.permissionStatus(); });
  return 0;
}

void writeStartupFailure(const std::string& message, OutputSink& out, platform::Platform& standIn) {
  run::RunContext context(standIn);
  writeResponse(failureResponse(context, "unexpected_error", message), out, [&] { return context.permissionStatus(); });
}

}  // namespace caretaker::cli
