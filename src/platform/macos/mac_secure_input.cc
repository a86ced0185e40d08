#include "platform/macos/mac_secure_input.h"

#include "platform/macos/sdk/secure_input.h"

namespace caretaker::platform::macos {

bool MacSecureInput::isSecureEventInputEnabled() { return IsSecureEventInputEnabled() != 0; }

}  // namespace caretaker::platform::macos
