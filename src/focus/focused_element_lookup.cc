#include "focus/focused_element_lookup.h"

#include "run/helper_error.h"

namespace caretaker::focus {
namespace {

template <std::size_t N>
std::vector<double> delayList(const std::array<double, N>& delays) {
  return std::vector<double>(delays.begin(), delays.end());
}

bool manualAccessibilityIsOn(run::RunContext& context, const ax::Element& applicationElement) {
  return context.access.boolAttribute(applicationElement, kManualAccessibilityAttribute) == true;
}

}  // namespace

void requireAnsweredReads(const run::RunContext& context) {
  if (context.callsWentUnanswered()) throw run::HelperError::invalidArguments(kNoFocusedElementMessage);
}

ax::Element lookupFocusedElement(run::RunContext& context, const std::vector<double>& retryDelays) {
  platform::AccessibilityApi& api = context.platform.accessibility();
  const ax::AttributeAccess& access = context.access;
  for (std::size_t attempt = 0; attempt < retryDelays.size(); ++attempt) {
    if (attempt > 0 && retryDelays[attempt] > 0) context.platform.clock().sleep(retryDelays[attempt]);

    // Every attempt starts from fresh elements: nothing is carried over.
    if (ax::Element focused = access.copyElementAttribute(api.systemWideElement(), "AXFocusedUIElement")) {
      return focused;
    }
    const auto frontmost = context.platform.workspace().frontmostApplication();
    if (!frontmost) continue;
    const ax::Element application = api.applicationElement(frontmost->pid);
    if (ax::Element focused = access.copyElementAttribute(application, "AXFocusedUIElement")) return focused;
    if (const ax::Element window = access.copyElementAttribute(application, "AXFocusedWindow")) {
      if (ax::Element focused = access.copyElementAttribute(window, "AXFocusedUIElement")) return focused;
    }
  }
  return nullptr;
}

std::string requestManualAccessibility(run::RunContext& context, std::int32_t pid) {
  if (pid <= 0 || pid == context.platform.process().processIdentifier()) return "skipped";
  platform::AccessibilityApi& api = context.platform.accessibility();
  const ax::Element application = api.applicationElement(pid);
  if (manualAccessibilityIsOn(context, application)) return "already_enabled";
  // Never set back: it stays on in the application after the helper exits.
  const ax::AXError result =
      api.setAttributeValue(application, kManualAccessibilityAttribute, ax::Value::makeBoolean(true));
  return result == ax::kAXErrorSuccess ? "set" : "unsupported";
}

ax::Element getFocusedElement(run::RunContext& context, bool singleLookup) {
  run::FocusLookupState& state = context.focusLookupState;
  const std::vector<double> delays = singleLookup ? delayList(kSingleLookupDelays) : delayList(kFullLookupDelays);

  if (ax::Element focused = lookupFocusedElement(context, delays)) {
    state.discovery = "ax_focus";
    const std::int32_t pid = context.access.processIdentifier(focused);
    if (manualAccessibilityIsOn(context, context.platform.accessibility().applicationElement(pid))) {
      state.manualAccessibility = "already_enabled";
    }
    return focused;
  }

  const auto frontmost = context.platform.workspace().frontmostApplication();
  if (!frontmost) throw run::HelperError::invalidArguments(kNoFocusedElementMessage);
  const std::string status = requestManualAccessibility(context, frontmost->pid);
  state.manualAccessibility = status;
  if (status == "set" && !singleLookup) {
    if (ax::Element focused = lookupFocusedElement(context, delayList(kManualAccessibilityRetryDelays))) {
      state.discovery = "ax_after_manual";
      return focused;
    }
  }
  throw run::HelperError::invalidArguments(kNoFocusedElementMessage);
}

}  // namespace caretaker::focus
