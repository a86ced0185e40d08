#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/output_sink.h"
#include "platform/platform.h"

namespace caretaker::cli {

// One whole run: reads the payload, dispatches the command, writes exactly
// one response line. Returns the exit status, which is always 0.
int run(const std::vector<std::string>& arguments, const std::function<std::string()>& readStandardInput,
        OutputSink& out, platform::Platform& platform);

// Writes the failure line of a run that could not start (its platform could
// not be set up), using a stand-in platform for the identity.
void writeStartupFailure(const std::string& message, OutputSink& out, platform::Platform& standIn);

}  // namespace caretaker::cli
