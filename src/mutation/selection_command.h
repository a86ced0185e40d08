#pragma once

#include "ax/element.h"
#include "ax/range.h"
#include "cli/command_response.h"
#include "cli/run_context.h"
#include "focus/target_info.h"

namespace caretaker::mutation {

// "set-selection": moves the element's selection to `range` (UTF-16 units).
// Refused without a write when the selection is not settable or the range
// does not fit the described value length; after a write the response
// reports the element as re-described, whose selection may differ from the
// request when the element adjusts it. Method "ax-set-selection" throughout.
cli::CommandResponse setSelectionResponse(cli::RunContext& context, const ax::Element& element,
                                          const focus::TargetInfo& targetInfo, const RangePayload& range);

}  // namespace caretaker::mutation
