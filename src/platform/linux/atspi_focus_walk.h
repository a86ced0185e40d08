#pragma once

#include <functional>
#include <vector>

#include "platform/linux/atspi_calls.h"
#include "platform/linux/atspi_message.h"
#include "platform/linux/atspi_roles.h"

namespace caretaker::platform::linux_desktop {

// What the walk for the focused accessible asks of an application.
struct FocusWalkReads {
  std::function<Answer<std::vector<ObjectRef>>(const ObjectRef&)> children;
  std::function<Answer<StateSet>(const ObjectRef&)> states;
  // Whether the application has gone (then the walk stops).
  std::function<bool()> gone;
};

// The focused accessible below `root`, for toolkits without the Collection
// interface: breadth first, one level at a time, so that the accessibles of
// a level are all asked whether they have the focus before any of them is
// asked for its children (the focused one is then found without listing its
// siblings' children). The root itself is not asked. Hidden accessibles are
// not looked into; of an application's windows only the active one is, when
// one says it is active. At most `limit` accessibles, the root counted.
// kAXErrorCannotComplete when the application went away, kAXErrorNoValue
// when nothing has the focus.
Answer<ObjectRef> walkForFocus(const ObjectRef& root, const FocusWalkReads& reads, int limit);

}  // namespace caretaker::platform::linux_desktop
