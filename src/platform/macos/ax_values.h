#pragma once

#include <optional>

#include "platform/macos/cf_ref.h"
#include "vocabulary/value.h"

namespace caretaker::platform::macos {

// What the platform handed over, as one of the kinds the core reads: the
// kind is taken from the object's type identifier, and every kind but
// strings and elements carries the platform's description of the object
// (what a lenient read shows). `object` stays the caller's; elements in it
// are retained for the handles made of them. Nothing for null.
std::optional<ax::Value> toValue(CFTypeRef object);

// A value the core writes or passes as a parameter, as a new platform object:
// strings, booleans, elements and ranges of type CFRange. Empty for every
// other kind and when the platform cannot create the object.
CFRef<CFTypeRef> fromValue(const ax::Value& value);

}  // namespace caretaker::platform::macos
