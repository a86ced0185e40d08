#pragma once

#include <string>
#include <string_view>

#include "run/command_response.h"
#include "run/request_payload.h"
#include "run/run_context.h"

namespace caretaker::cli {

// Maps a command name and its payload to exactly one response. Raises
// HelperError for an empty or unsupported name and when nothing has the focus.
run::CommandResponse handle(run::RunContext& context, const std::string& command, const run::RequestPayload& payload);

// Whether the command may send key events or read or set the keyboard's
// state (caps lock); every other command leaves the keyboard alone. A name
// that is not a command counts as one that may.
bool commandUsesKeys(std::string_view command);

}  // namespace caretaker::cli
