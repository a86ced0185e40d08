#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/atspi_message.h"
#include "vocabulary/element.h"

namespace caretaker::platform::linux_desktop {

// Where the accessibility registry lives on the accessibility bus; its root
// is the desktop, whose children are the applications' roots.
inline constexpr const char* kRegistryBusName = "org.a11y.atspi.Registry";
inline constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

// One accessible of another application, as (bus name, object path).
class AtspiElement : public ax::ElementHandle {
 public:
  enum class Kind {
    desktop,      // the registry root: the system-wide element
    application,  // an application's root, a child of the desktop
    object,       // anything inside an application
  };

  AtspiElement(Kind kind, ObjectRef ref, std::int32_t pid) : kind(kind), ref(std::move(ref)), pid(pid) {}

  // The kind a reference denotes by its bus name and path.
  static Kind kindOf(const ObjectRef& ref) {
    if (ref.bus == kRegistryBusName) return Kind::desktop;
    return ref.path == kRootPath ? Kind::application : Kind::object;
  }

  const Kind kind;
  // Empty bus for an application element of a process that has no
  // accessible application: it answers its pid and the bus status only.
  const ObjectRef ref;
  const std::int32_t pid;  // 0 when not known yet
};

// The AT-SPI element behind a handle; null for a null or foreign handle.
inline const AtspiElement* atspiElement(const ax::Element& element) {
  return dynamic_cast<const AtspiElement*>(element.get());
}

}  // namespace caretaker::platform::linux_desktop
