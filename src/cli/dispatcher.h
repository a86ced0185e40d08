#pragma once

#include <string>
#include <string_view>

#include "platform/production_platform.h"
#include "run/command_response.h"
#include "run/request_payload.h"
#include "run/run_context.h"

namespace caretaker::cli {

// Maps a command name and its payload to exactly one response. Raises
// HelperError for an empty or unsupported name and when nothing has the focus.
run::CommandResponse handle(run::RunContext& context, const std::string& command, const run::RequestPayload& payload);

// What the command will ask of the desktop: keys when it may send key
// events or read or set the keyboard's state (caps lock), the focused
// element when it is one of the element commands. A name that is not a
// command gets keys, as one that may.
platform::PlatformUse platformUseOf(std::string_view command);

}  // namespace caretaker::cli
