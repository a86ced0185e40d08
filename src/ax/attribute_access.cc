#include "ax/attribute_access.h"

#include "text/utf.h"

namespace caretaker::ax {

std::optional<Value> AttributeAccess::copy(const Element& element, std::string_view attribute) const {
  std::optional<Value> value;
  if (!element || api_.copyAttributeValue(element, attribute, value) != kAXErrorSuccess) return std::nullopt;
  return value;
}

Element AttributeAccess::copyElementAttribute(const Element& element, std::string_view attribute) const {
  auto v = copy(element, attribute);
  if (!v || v->kind != Value::Kind::element) return nullptr;
  return v->element;
}

std::optional<std::u16string> AttributeAccess::stringAttribute(const Element& element,
                                                               std::string_view attribute) const {
  auto v = copy(element, attribute);
  if (!v || v->kind == Value::Kind::element) return std::nullopt;
  if (v->kind == Value::Kind::string || v->kind == Value::Kind::attributedString) return v->text();
  return std::move(v->description);
}

std::optional<std::u16string> AttributeAccess::strictStringAttribute(const Element& element,
                                                                     std::string_view attribute) const {
  auto shared = strictSharedStringAttribute(element, attribute);
  if (!shared) return std::nullopt;
  return **shared;
}

std::optional<SharedText> AttributeAccess::strictSharedStringAttribute(const Element& element,
                                                                       std::string_view attribute) const {
  auto v = copy(element, attribute);
  if (!v || v->kind != Value::Kind::string || !v->shared) return std::nullopt;
  return std::move(v->shared);
}

std::optional<bool> AttributeAccess::boolAttribute(const Element& element, std::string_view attribute) const {
  auto v = copy(element, attribute);
  if (!v || v->kind != Value::Kind::boolean) return std::nullopt;
  return v->boolean;
}

std::vector<Element> AttributeAccess::copyElementArrayAttribute(const Element& element,
                                                                std::string_view attribute) const {
  std::vector<Element> out;
  auto v = copy(element, attribute);
  if (!v || v->kind != Value::Kind::array) return out;
  for (auto& member : v->array) {
    if (member.kind == Value::Kind::element && member.element) out.push_back(std::move(member.element));
  }
  return out;
}

std::vector<Element> AttributeAccess::childElements(const Element& element) const {
  std::vector<Element> out = copyElementArrayAttribute(element, "AXChildren");
  for (const char* name : {"AXContents", "AXVisibleChildren"}) {
    auto more = copyElementArrayAttribute(element, name);
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return out;
}

Element AttributeAccess::copyParentElement(const Element& element) const {
  return copyElementAttribute(element, "AXParent");
}

std::optional<RangePayload> AttributeAccess::getSelectionRange(const Element& element) const {
  auto v = copy(element, "AXSelectedTextRange");
  if (!v || v->kind != Value::Kind::rangeValue || v->axValueType != kAXValueTypeCFRange || !v->rangeExtractable) {
    return std::nullopt;
  }
  return v->range;
}

bool AttributeAccess::isAttributeSettable(const Element& element, std::string_view attribute) const {
  if (!element) return false;
  bool settable = false;
  return api_.isAttributeSettable(element, attribute, settable) == kAXErrorSuccess && settable;
}

bool AttributeAccess::supportsParameterizedAttribute(const Element& element, std::string_view attribute) const {
  if (!element) return false;
  std::optional<Value> names;
  if (api_.copyParameterizedAttributeNames(element, names) != kAXErrorSuccess || !names ||
      names->kind != Value::Kind::array) {
    return false;
  }
  // Names are UTF-8 here and UTF-16 in the platform's list: compare the same
  // encoding, so that a name outside ASCII is matched too.
  const std::optional<std::u16string> wanted = text::utf8ToUtf16(attribute);
  if (!wanted) return false;
  for (const auto& n : names->array) {
    if (n.kind == Value::Kind::string && n.text() == *wanted) return true;
  }
  return false;
}

std::optional<Value> AttributeAccess::makeRangeValue(std::int64_t location, std::int64_t length) const {
  return api_.createRangeValue(RangePayload{location, length});
}

std::optional<std::u16string> AttributeAccess::attributedStringForRange(const Element& element,
                                                                        const RangePayload& range) const {
  if (!supportsParameterizedAttribute(element, "AXAttributedStringForRange")) return std::nullopt;
  auto parameter = makeRangeValue(range.location, range.length);
  if (!parameter) return std::nullopt;
  std::optional<Value> out;
  if (api_.copyParameterizedAttributeValue(element, "AXAttributedStringForRange", *parameter, out) !=
          kAXErrorSuccess ||
      !out || out->kind != Value::Kind::attributedString) {
    return std::nullopt;
  }
  return out->text();
}

std::optional<std::string> AttributeAccess::setSelectionRangeAttribute(const Element& element,
                                                                       const RangePayload& range) const {
  auto value = makeRangeValue(range.location, range.length);
  if (!value) return std::string("range_encoding_failed");
  if (!element || api_.setAttributeValue(element, "AXSelectedTextRange", *value) != kAXErrorSuccess) {
    return std::string("selection_set_failed");
  }
  return std::nullopt;
}

std::int32_t AttributeAccess::processIdentifier(const Element& element) const {
  std::int32_t pid = 0;
  if (element) api_.getPid(element, pid);
  return pid;
}

}  // namespace caretaker::ax
