#pragma once

#include "cli/command_response.h"
#include "cli/json_writer.h"

namespace caretaker::cli {

// Each record as a JSON object under the wire rules. Throw EncodingError when
// a text cannot be written as UTF-8.
JsonObject toJson(const RangePayload& range);
JsonObject toJson(const HelperIdentity& identity);
JsonObject toJson(const focus::TargetInfo& info);
JsonObject toJson(const focus::ResolutionDiagnostics& diagnostics);
JsonObject toJson(const mutation::TargetCapabilities& capabilities);
JsonObject toJson(const mutation::SpacingPolicyApplied& spacing);
JsonObject toJson(const mutation::RangeVerificationDiagnostics& verification);
JsonObject toJson(const mutation::CommandDetails& details);
JsonObject toJson(const input::PasteboardWriteResult& result);
JsonObject toJson(const input::TypingResult& result);
JsonObject toJson(const input::CapsLockStateResult& result);
JsonObject toJson(const CommandResponse& response);

}  // namespace caretaker::cli
