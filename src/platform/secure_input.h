#pragma once

namespace caretaker::platform {

class SecureInput {
 public:
  virtual ~SecureInput() = default;
  // Whether some process has secure keyboard entry switched on now.
  virtual bool isSecureEventInputEnabled() = 0;
};

}  // namespace caretaker::platform
