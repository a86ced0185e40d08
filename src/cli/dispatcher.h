#pragma once

#include <string>

#include "cli/command_response.h"
#include "cli/request_payload.h"
#include "cli/run_context.h"

namespace caretaker::cli {

// Maps a command name and its payload to exactly one response. Raises
// HelperError for an empty or unsupported name and when nothing has the focus.
CommandResponse handle(RunContext& context, const std::string& command, const RequestPayload& payload);

}  // namespace caretaker::cli
