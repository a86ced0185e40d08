#pragma once

#include "platform/secure_input.h"

namespace caretaker::platform::macos {

// Secure keyboard entry as the Carbon event system reports it.
class MacSecureInput : public SecureInput {
 public:
  bool isSecureEventInputEnabled() override;
};

}  // namespace caretaker::platform::macos
