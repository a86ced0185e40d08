#include "focus/element_description.h"

#include <optional>

#include "focus/description_rules.h"

namespace caretaker::focus {
namespace {

std::u16string orEmpty(std::optional<std::u16string> text) { return text ? std::move(*text) : std::u16string(); }

}  // namespace

std::vector<std::u16string> collectAncestorRoles(run::RunContext& context, const ax::Element& element, int limit) {
  const ax::AttributeAccess& access = context.access;
  std::vector<std::u16string> roles;
  ax::Element current = access.copyParentElement(element);
  for (int step = 0; step < limit && current; ++step) {
    std::u16string role = orEmpty(access.stringAttribute(current, "AXRole"));
    if (!role.empty()) roles.push_back(std::move(role));
    current = access.copyParentElement(current);
  }
  return roles;
}

run::TargetInfo describeElement(run::RunContext& context, const ax::Element& element) {
  const ax::AttributeAccess& access = context.access;
  run::TargetInfo info;
  context.platform.accessibility().prepareToDescribe(element);

  // The reads, in the order the protocol fixes (the call log of a description
  // is part of its contract).
  info.pid = access.processIdentifier(element);
  const std::optional<platform::RunningApplication> app = context.platform.workspace().runningApplication(info.pid);
  if (app && app->bundleIdentifier) info.bundleIdentifier = *app->bundleIdentifier;

  info.role = orEmpty(access.stringAttribute(element, "AXRole"));
  info.subrole = orEmpty(access.stringAttribute(element, "AXSubrole"));
  info.roleDescription = orEmpty(access.stringAttribute(element, "AXRoleDescription"));
  info.identifier = orEmpty(access.stringAttribute(element, "AXIdentifier"));
  info.title = orEmpty(access.stringAttribute(element, "AXTitle"));

  if (const ax::Element window = context.windows.focusedWindowElement(element)) {
    info.windowTitle = orEmpty(access.stringAttribute(window, "AXTitle"));
    info.windowId = context.windows.windowIdentifier(window);
  }

  info.elementDescription = orEmpty(access.stringAttribute(element, "AXDescription"));
  info.help = orEmpty(access.stringAttribute(element, "AXHelp"));

  const std::optional<ax::SharedText> value = access.strictSharedStringAttribute(element, "AXValue");
  if (value) info.valueLength = static_cast<std::int64_t>((*value)->size());
  info.selectionRange = access.getSelectionRange(element);
  info.ancestorRoles = collectAncestorRoles(context, element, kAncestorRoleLimit);

  // Rule E needs the value's settable test only when the element says nothing.
  const std::optional<bool> axEditable = access.boolAttribute(element, "AXEditable");
  const bool valueSettableForEditable = !axEditable && access.isAttributeSettable(element, "AXValue");
  info.editable = isEditable(axEditable, valueSettableForEditable, info.role);

  const bool valueSettable = access.isAttributeSettable(element, "AXValue");
  const bool selectionSettable = access.isAttributeSettable(element, "AXSelectedTextRange");

  if (app && app->localizedName) info.appName = *app->localizedName;

  info.supportsSelectedTextSet = access.isAttributeSettable(element, "AXSelectedText");
  info.supportsValueSet = access.isAttributeSettable(element, "AXValue");
  info.supportsSelectionSet = access.isAttributeSettable(element, "AXSelectedTextRange");
  info.supportsAttributedStringForRange = access.supportsParameterizedAttribute(element, "AXAttributedStringForRange");

  // The derived fields: pure rules over what was read.
  info.secure = isSecureDescription(info.role, info.subrole, info.roleDescription);
  info.browserApp = isBrowserBundleIdentifier(info.bundleIdentifier);
  info.webArea = isWebArea(info.role, info.ancestorRoles);
  const std::u16string hintText = richHintText(info);
  info.stableDirectTextTarget = isStableDirectTextTarget(DirectTextEvidence{
      .editable = info.editable,
      .secure = info.secure,
      .role = info.role,
      .browserApp = info.browserApp,
      .webArea = info.webArea,
      .richHintText = hintText,
      .valueSettable = valueSettable,
      .selectionSettable = selectionSettable,
      .hasStringValue = value.has_value(),
      .hasSelectionRange = info.selectionRange.has_value(),
  });
  info.deliveryBucket = std::u16string(deliveryBucketFor(info.editable, info.stableDirectTextTarget));
  info.fingerprint = elementFingerprint(info.pid, info.bundleIdentifier, info.role, info.subrole, info.identifier,
                                        info.title, info.windowTitle);
  return info;
}

run::TargetInfo describeFrontmostApplication(run::RunContext& context, const platform::RunningApplication& app) {
  run::TargetInfo info;
  info.pid = app.pid;
  info.bundleIdentifier = app.bundleIdentifier.value_or(u"");
  info.appName = app.localizedName.value_or(u"");

  // The application's own focused window, not the window of a focused element.
  const ax::Element appElement = context.platform.accessibility().applicationElement(app.pid);
  if (const ax::Element window = context.access.copyElementAttribute(appElement, "AXFocusedWindow")) {
    info.windowTitle = orEmpty(context.access.stringAttribute(window, "AXTitle"));
    info.windowId = context.windows.windowIdentifier(window);
  }

  info.fingerprint = applicationFingerprint(info.pid, info.bundleIdentifier, info.appName, info.windowTitle);
  info.browserApp = isBrowserBundleIdentifier(info.bundleIdentifier);
  info.role = u"AXApplication";
  info.roleDescription = u"Application";
  info.title = info.appName;
  info.deliveryBucket = u"no_target";
  return info;
}

}  // namespace caretaker::focus
