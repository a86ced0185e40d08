#include "ax/window_identity.h"

namespace caretaker::ax {

std::optional<std::int32_t> WindowIdentity::focusedApplicationPid() const {
  auto& api = access_.api();
  const Element app = access_.copyElementAttribute(api.systemWideElement(), "AXFocusedApplication");
  if (!app) return std::nullopt;
  std::int32_t pid = 0;
  if (api.getPid(app, pid) != kAXErrorSuccess || pid <= 0) return std::nullopt;
  return pid;
}

Element WindowIdentity::focusedWindowElement(const Element& element) const {
  if (Element own = access_.copyElementAttribute(element, "AXWindow")) return own;
  const std::int32_t pid = access_.processIdentifier(element);
  return access_.copyElementAttribute(access_.api().applicationElement(pid), "AXFocusedWindow");
}

std::optional<std::uint32_t> WindowIdentity::focusedWindowId(std::int32_t pid) const {
  const Element window = access_.copyElementAttribute(access_.api().applicationElement(pid), "AXFocusedWindow");
  if (!window) return std::nullopt;
  return windowIdentifier(window);
}

std::optional<std::uint32_t> WindowIdentity::windowIdentifier(const Element& window) const {
  const platform::WindowNumberAccessor* accessor = accessor_.get();
  if (!accessor || !window) return std::nullopt;
  std::uint32_t id = 0;
  if (accessor->windowNumber(window, &id) != kAXErrorSuccess || id == 0) return std::nullopt;
  return id;
}

std::optional<std::u16string> WindowIdentity::focusedWindowTitle(const Element& element) const {
  const Element window = focusedWindowElement(element);
  if (!window) return std::nullopt;
  return access_.stringAttribute(window, "AXTitle");
}

}  // namespace caretaker::ax
