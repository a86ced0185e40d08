#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "run/helper_error.h"
#include "run/request_payload.h"

namespace caretaker::cli {

// The payload text of a run: argument 2 itself, or standard input read to
// its end when argument 2 is "--payload-stdin"; nothing with fewer than
// three arguments. Raises invalidJSON when the bytes are not UTF-8.
std::optional<std::string> readRawPayload(const std::vector<std::string>& arguments,
                                          const std::function<std::string()>& readStandardInput);

// Decodes the payload text. No text or an empty text gives every field
// absent; anything that is not an object of the documented shape raises
// invalidJSON.
run::RequestPayload parsePayload(const std::optional<std::string>& payload);

// Both steps at once, for the entry sequence: the decoded request, or the
// invalidJSON failure, returned rather than raised.
std::variant<run::RequestPayload, run::HelperError> takePayload(const std::vector<std::string>& arguments,
                                                                const std::function<std::string()>& readStandardInput);

// Every message an invalid payload can be answered with, each byte position
// written as 0. They are made of fixed words and field names only, never of
// the payload's text; the checks of that hold them against the messages.
std::vector<std::string> payloadFaultMessages();

}  // namespace caretaker::cli
