#include "platform/sim/sim_accessibility.h"

#include <algorithm>

#include "text/utf.h"

namespace caretaker::platform::sim {
namespace {

using ax::AXError;
using ax::Value;

ax::Element handleFor(const std::string& id) { return std::make_shared<SimElementHandle>(id); }

bool listContains(const json& list, std::string_view name) {
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(), [&](const json& v) { return v.is_string() && v == name; });
}

std::optional<AXError> configuredError(const json& spec, const char* section, std::string_view attribute) {
  if (spec.contains(section) && spec[section].is_object()) {
    const auto it = spec[section].find(std::string(attribute));
    if (it != spec[section].end() && it->is_number_integer()) return it->get<AXError>();
  }
  return std::nullopt;
}

json valueToJson(const Value& v) {
  switch (v.kind) {
    case Value::Kind::string: return fromU16(v.text());
    case Value::Kind::boolean: return v.boolean;
    case Value::Kind::number: return v.number;
    case Value::Kind::rangeValue: return json{{"range", {v.range.location, v.range.length}}};
    case Value::Kind::element: return json{{"element", elementId(v.element)}};
    default: return json{{"other", fromU16(v.descriptionText())}};
  }
}

const std::u16string kEmpty;

RangePayload clampRange(RangePayload r, std::int64_t length) {
  const std::int64_t loc = std::clamp<std::int64_t>(r.location, 0, length);
  const std::int64_t len = std::clamp<std::int64_t>(r.length, 0, length - loc);
  return {loc, len};
}

}  // namespace

std::string elementId(const ax::Element& element) {
  const auto* h = dynamic_cast<const SimElementHandle*>(element.get());
  return h ? h->id : std::string();
}

bool SimAccessibility::isProcessTrusted() {
  state_.countCall("isProcessTrusted");
  const json& t = state_.scene.value("trusted", json(false));
  return t.is_boolean() && t.get<bool>();
}

ax::Element SimAccessibility::systemWideElement() {
  state_.countCall("systemWideElement");
  return handleFor(state_.scene.value("systemWide", std::string("systemWide")));
}

ax::Element SimAccessibility::applicationElement(std::int32_t pid) {
  state_.countCall("applicationElement");
  const json& apps = state_.scene.value("applications", json::array());
  for (const auto& app : apps) {
    if (app.value("pid", 0) == pid && app.contains("element") && app["element"].is_string()) {
      return handleFor(app["element"].get<std::string>());
    }
  }
  // An application without an element of its own in the scene still has an
  // application element; it answers its pid and nothing else.
  const std::string id = "app:" + std::to_string(pid);
  SimElement& e = state_.elementOrCreate(id);
  if (!e.spec.contains("pid")) e.spec["pid"] = pid;
  return handleFor(id);
}

bool SimAccessibility::manualAccessibilityOn(std::int32_t pid) {
  const std::string id = elementId(applicationElement(pid));
  const SimElement* app = state_.element(id);
  if (!app || !app->spec.contains("attributes")) return false;
  const json& a = app->spec["attributes"];
  return a.contains("AXManualAccessibility") && a["AXManualAccessibility"] == true;
}

AXError SimAccessibility::valueFromScene(const json& v, std::optional<Value>& out) {
  out.reset();
  if (v.is_null()) return ax::kAXErrorNoValue;
  if (v.is_string()) return out = Value::makeString(toU16(v)), ax::kAXErrorSuccess;
  if (v.is_boolean()) return out = Value::makeBoolean(v.get<bool>()), ax::kAXErrorSuccess;
  if (v.is_number()) return out = Value::makeNumber(v.get<double>()), ax::kAXErrorSuccess;
  if (v.is_array()) {
    std::vector<Value> members;
    for (const auto& m : v) {
      std::optional<Value> member;
      if (valueFromScene(m, member) == ax::kAXErrorSuccess && member) members.push_back(*member);
    }
    return out = Value::makeArray(std::move(members)), ax::kAXErrorSuccess;
  }
  if (!v.is_object()) return ax::kAXErrorFailure;
  if (v.contains("error")) return v["error"].get<AXError>();
  if (v.contains("element")) return out = Value::makeElement(handleFor(v["element"].get<std::string>())), 0;
  if (v.contains("array")) return valueFromScene(v["array"], out);
  if (v.contains("range")) {
    const json& r = v["range"];
    return out = Value::makeRange({r.at(0).get<std::int64_t>(), r.at(1).get<std::int64_t>()}), 0;
  }
  if (v.contains("axValue")) {
    Value value = Value::makeRange({0, 0});
    value.axValueType = v["axValue"].value("type", 1);
    value.rangeExtractable = v["axValue"].value("extractable", value.axValueType == ax::kAXValueTypeCFRange);
    value.description = toU16(v["axValue"].value("description", json("{x=0, y=0}")));
    return out = value, ax::kAXErrorSuccess;
  }
  if (v.contains("attributedString")) return out = Value::makeAttributedString(toU16(v["attributedString"])), 0;
  if (v.contains("other")) return out = Value::makeOther(toU16(v["other"])), ax::kAXErrorSuccess;
  if (v.contains("utf16")) {
    std::u16string units;
    for (const auto& u : v["utf16"]) units.push_back(static_cast<char16_t>(u.get<int>()));
    return out = Value::makeString(std::move(units)), ax::kAXErrorSuccess;
  }
  if (v.contains("requiresManualAccessibility")) {
    if (!manualAccessibilityOn(v["requiresManualAccessibility"].get<std::int32_t>())) return ax::kAXErrorNoValue;
    return valueFromScene(v.value("value", json(nullptr)), out);
  }
  return ax::kAXErrorFailure;
}

AXError SimAccessibility::noted(AXError result) {
  if (result == ax::kAXErrorCannotComplete) unanswered_ = true;
  return result;
}

AXError SimAccessibility::copyAttributeValue(const ax::Element& element, std::string_view attribute,
                                             std::optional<Value>& out) {
  state_.countCall("copyAttributeValue");
  return noted(readAttribute(element, attribute, out));
}

AXError SimAccessibility::readAttribute(const ax::Element& element, std::string_view attribute,
                                        std::optional<Value>& out) {
  out.reset();
  SimElement* e = state_.element(elementId(element));
  if (!e) return ax::kAXErrorInvalidUIElement;
  const std::string name(attribute);
  const int readIndex = e->reads[name]++;
  if (auto err = configuredError(e->spec, "errors", attribute)) return *err;
  if (e->spec.contains("attributes") && e->spec["attributes"].contains(name)) {
    return valueFromScene(SimState::resolveDynamic(e->spec["attributes"][name], readIndex), out);
  }
  if (!e->text) return ax::kAXErrorNoValue;
  SimTextModel& t = *e->text;
  if (name == "AXValue") {
    if (t.pendingValue) {
      if (t.pendingReads > 0) {
        --t.pendingReads;
      } else {
        t.value = std::move(t.pendingValue);
        t.selection = t.pendingSelection;
        t.pendingValue.reset();
      }
    }
    if (!t.value) return ax::kAXErrorNoValue;
    out = Value::makeString(t.value);
    return ax::kAXErrorSuccess;
  }
  if (name == "AXSelectedTextRange") {
    if (!t.selection) return ax::kAXErrorNoValue;
    out = Value::makeRange(*t.selection);
    return ax::kAXErrorSuccess;
  }
  if (name == "AXNumberOfCharacters") {
    if (!t.value) return ax::kAXErrorNoValue;
    out = Value::makeNumber(static_cast<double>(t.value->size()));
    return ax::kAXErrorSuccess;
  }
  if (name == "AXSelectedText") {
    if (!t.value || !t.selection) return ax::kAXErrorNoValue;
    const RangePayload r = clampRange(*t.selection, static_cast<std::int64_t>(t.value->size()));
    out = Value::makeString(t.value->substr(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length)));
    return ax::kAXErrorSuccess;
  }
  return ax::kAXErrorNoValue;
}

AXError SimAccessibility::writeSelection(SimElement& e, const Value& value) {
  SimTextModel& t = *e.text;
  if (value.kind != Value::Kind::rangeValue || value.axValueType != ax::kAXValueTypeCFRange) {
    return ax::kAXErrorIllegalArgument;
  }
  const json& rule = t.selectionWrite;
  if (rule.is_object() && rule.contains("reject")) return rule["reject"].get<AXError>();
  if (rule == "ignore") return ax::kAXErrorSuccess;
  const std::int64_t length = t.value ? static_cast<std::int64_t>(t.value->size()) : 0;
  t.selection = rule == "clamp" ? clampRange(value.range, length) : value.range;
  return ax::kAXErrorSuccess;
}

AXError SimAccessibility::writeText(SimElement& e, std::string_view attribute, const Value& value) {
  SimTextModel& t = *e.text;
  if (value.kind != Value::Kind::string) return ax::kAXErrorIllegalArgument;
  const bool selectedText = attribute == "AXSelectedText";
  const json& rule = selectedText ? t.selectedTextWrite : t.valueWrite;

  if (rule.is_object() && rule.contains("reject")) {
    if (rule.contains("valueBecomes")) t.value = ax::shareText(toU16(rule["valueBecomes"]));
    return rule["reject"].get<AXError>();
  }
  if (rule == "ignore") return ax::kAXErrorSuccess;

  const std::u16string& current = t.value ? *t.value : kEmpty;
  const auto length = static_cast<std::int64_t>(current.size());
  const std::u16string& written = value.text();
  ax::SharedText next;
  RangePayload caret;
  if (selectedText) {
    const RangePayload sel = clampRange(t.selection.value_or(RangePayload{length, 0}), length);
    std::u16string edited;
    edited.reserve(current.size() - static_cast<std::size_t>(sel.length) + written.size());
    edited.append(current, 0, static_cast<std::size_t>(sel.location));
    edited.append(written);
    edited.append(current, static_cast<std::size_t>(sel.location + sel.length));
    next = ax::shareText(std::move(edited));
    caret = t.caretAfterWrite == "end" ? RangePayload{sel.location + static_cast<std::int64_t>(written.size()), 0}
                                      : sel;
  } else {
    next = value.shared ? value.shared : ax::shareText({});  // the written text itself, not a copy
    const auto n = static_cast<std::int64_t>(next->size());
    caret = t.caretAfterWrite == "end" ? RangePayload{n, 0}
                                      : clampRange(t.selection.value_or(RangePayload{n, 0}), n);
  }
  if (rule.is_object() && rule.contains("applyAfterReads")) {
    t.pendingValue = std::move(next);
    t.pendingSelection = caret;
    t.pendingReads = rule["applyAfterReads"].get<int>();
    return ax::kAXErrorSuccess;
  }
  t.value = std::move(next);
  t.selection = caret;
  return ax::kAXErrorSuccess;
}

AXError SimAccessibility::setAttributeValue(const ax::Element& element, std::string_view attribute,
                                            const Value& value) {
  state_.countCall("setAttributeValue");
  SimElement* e = state_.element(elementId(element));
  AXError result = ax::kAXErrorInvalidUIElement;
  if (e) {
    const bool listed = e->spec.contains("settable") && listContains(e->spec["settable"], attribute);
    if (auto err = configuredError(e->spec, "writeErrors", attribute)) {
      result = *err;
    } else if (!listed) {
      result = ax::kAXErrorAttributeUnsupported;
    } else if (e->text && attribute == "AXSelectedTextRange") {
      result = writeSelection(*e, value);
    } else if (e->text && (attribute == "AXSelectedText" || attribute == "AXValue")) {
      result = writeText(*e, attribute, value);
    } else {
      e->spec["attributes"][std::string(attribute)] = valueToJson(value);
      result = ax::kAXErrorSuccess;
    }
  }
  // The written text is the caller's: the log keeps its length, not its content.
  json logged = valueToJson(value);
  if (value.kind == Value::Kind::string) logged = json{{"stringLength", value.text().size()}};
  state_.writes.push_back(
      json{{"element", elementId(element)}, {"attribute", std::string(attribute)}, {"value", logged}, {"result", result}});
  return noted(result);
}

AXError SimAccessibility::isAttributeSettable(const ax::Element& element, std::string_view attribute,
                                              bool& settable) {
  state_.countCall("isAttributeSettable");
  settable = false;
  SimElement* e = state_.element(elementId(element));
  if (!e) return ax::kAXErrorInvalidUIElement;
  if (auto err = configuredError(e->spec, "settableErrors", attribute)) return noted(*err);
  settable = e->spec.contains("settable") && listContains(e->spec["settable"], attribute);
  return ax::kAXErrorSuccess;
}

AXError SimAccessibility::copyParameterizedAttributeNames(const ax::Element& element, std::optional<Value>& out) {
  state_.countCall("copyParameterizedAttributeNames");
  out.reset();
  SimElement* e = state_.element(elementId(element));
  if (!e) return ax::kAXErrorInvalidUIElement;
  if (!e->spec.contains("parameterized")) return out = Value::makeArray({}), ax::kAXErrorSuccess;
  return noted(valueFromScene(e->spec["parameterized"], out));
}

AXError SimAccessibility::copyParameterizedAttributeValue(const ax::Element& element, std::string_view attribute,
                                                          const Value& parameter, std::optional<Value>& out) {
  state_.countCall("copyParameterizedAttributeValue");
  out.reset();
  SimElement* e = state_.element(elementId(element));
  if (!e) return ax::kAXErrorInvalidUIElement;
  if (!e->spec.contains("parameterized") || !listContains(e->spec["parameterized"], attribute)) {
    return ax::kAXErrorAttributeUnsupported;
  }
  if (attribute != "AXAttributedStringForRange" || !e->text || !e->text->attributedString || !e->text->value) {
    return ax::kAXErrorNoValue;
  }
  if (parameter.kind != Value::Kind::rangeValue || parameter.axValueType != ax::kAXValueTypeCFRange) {
    return ax::kAXErrorIllegalArgument;
  }
  const std::u16string& v = *e->text->value;
  const RangePayload r = parameter.range;
  const auto size = static_cast<std::int64_t>(v.size());
  if (r.location < 0 || r.length < 0 || r.location > size || r.length > size - r.location) {
    return ax::kAXErrorIllegalArgument;
  }
  out = Value::makeAttributedString(v.substr(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length)));
  return ax::kAXErrorSuccess;
}

AXError SimAccessibility::getPid(const ax::Element& element, std::int32_t& pid) {
  state_.countCall("getPid");
  SimElement* e = state_.element(elementId(element));
  if (!e || !e->spec.contains("pid") || !e->spec["pid"].is_number_integer()) return ax::kAXErrorInvalidUIElement;
  pid = e->spec["pid"].get<std::int32_t>();
  return ax::kAXErrorSuccess;
}

std::optional<Value> SimAccessibility::createRangeValue(RangePayload range) {
  state_.countCall("createRangeValue");
  if (state_.scene.value("rangeValues", std::string("available")) == "unavailable") return std::nullopt;
  return Value::makeRange(range);
}

const WindowNumberAccessor* SimAccessibility::lookupWindowNumberAccessor() {
  state_.countCall("lookupWindowNumberAccessor");
  const json& present = state_.scene.value("windowNumberAccessor", json(true));
  if (present.is_boolean() && !present.get<bool>()) return nullptr;
  return this;
}

AXError SimAccessibility::windowNumber(const ax::Element& element, std::uint32_t* out) const {
  state_.countCall("windowNumber");
  SimElement* e = state_.element(elementId(element));
  if (!e || !e->spec.contains("windowNumber")) return ax::kAXErrorFailure;
  const json& n = e->spec["windowNumber"];
  if (n.is_object() && n.contains("error")) return n["error"].get<AXError>();
  if (!n.is_number_integer()) return ax::kAXErrorFailure;
  *out = n.get<std::uint32_t>();
  return ax::kAXErrorSuccess;
}

}  // namespace caretaker::platform::sim
