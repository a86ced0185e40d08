#pragma once

#include <string_view>

namespace caretaker::platform::linux_desktop {

// Whether a window's WM_CLASS (instance and class names) is one of the
// common terminal emulators', whose paste is Control+Shift+V: Control+V
// goes to the program inside them as ^V. Compared without regard to case.
bool isTerminalWindowClass(std::string_view instance, std::string_view className);

}  // namespace caretaker::platform::linux_desktop
