#include "cli/payload_intake.h"

#include <cmath>
#include <limits>
#include <variant>

#include <nlohmann/json.hpp>

#include "run/helper_error.h"
#include "text/utf.h"

namespace caretaker::cli {
namespace {

using nlohmann::json;

constexpr const char* kNotUtf8 = "Payload is not valid UTF-8.";
constexpr const char* kNotObject = "Payload must be a JSON object.";
constexpr const char* kRangeMembers = "Payload field range requires integer members location and length.";

// How each kind of field is checked, and what a field of the wrong kind is
// told. Every message is made of these words, the field names below and a
// byte position; nothing of the payload's own text goes into one.
std::string mustBeString(const std::string& name) { return "Payload field " + name + " must be a string."; }
std::string mustBeBoolean(const std::string& name) { return "Payload field " + name + " must be a boolean."; }
std::string mustBeObject(const std::string& name) { return "Payload field " + name + " must be an object."; }
std::string mustBeInteger(const std::string& name) {
  return "Payload field " + name + " must be an integer within the signed 64-bit range.";
}
std::string syntaxError(std::size_t byte, bool atEnd) {
  return std::string("Payload is not valid JSON: ") + (atEnd ? "unexpected end of input" : "syntax error") +
         " at byte " + std::to_string(byte) + ".";
}

// The fields of the request, in the order they are read (the first problem
// found is the one reported).
using Slot = std::variant<std::optional<std::u16string> run::RequestPayload::*, std::optional<bool> run::RequestPayload::*,
                          std::optional<std::int64_t> run::RequestPayload::*,
                          std::optional<RangePayload> run::RequestPayload::*,
                          std::optional<run::ExpectedTargetPayload> run::RequestPayload::*>;
struct Field {
  const char* name;
  Slot slot;
};
const Field kFields[] = {
    {"text", &run::RequestPayload::text},
    {"range", &run::RequestPayload::range},
    {"expectedTarget", &run::RequestPayload::expectedTarget},
    {"preferPasteAndMatchStyle", &run::RequestPayload::preferPasteAndMatchStyle},
    {"transient", &run::RequestPayload::transient},
    {"sourceBundleIdentifier", &run::RequestPayload::sourceBundleIdentifier},
    {"capsLockEnabled", &run::RequestPayload::capsLockEnabled},
    {"charDelayMs", &run::RequestPayload::charDelayMs},
    {"focusLookup", &run::RequestPayload::focusLookup},
    {"pasteGuard", &run::RequestPayload::pasteGuard},
};

using TargetSlot = std::variant<std::optional<std::u16string> run::ExpectedTargetPayload::*,
                                std::optional<std::int64_t> run::ExpectedTargetPayload::*>;
struct TargetField {
  const char* name;
  TargetSlot slot;
};
const TargetField kTargetFields[] = {
    {"fingerprint", &run::ExpectedTargetPayload::fingerprint},
    {"pid", &run::ExpectedTargetPayload::pid},
    {"bundleIdentifier", &run::ExpectedTargetPayload::bundleIdentifier},
    {"windowId", &run::ExpectedTargetPayload::windowId},
};

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The payload is decoded without raising anything: a malformed payload is an
// ordinary outcome of a run, and unwinding an exception through the reader
// costs more than the rest of such a run after start-up. The first problem
// found is kept and every later read gives nothing.
class Reader {
 public:
  bool failed() const { return problem_.has_value(); }
  const std::string& problem() const { return *problem_; }
  void fail(std::string message) {
    if (!problem_) problem_ = std::move(message);
  }

  std::optional<std::u16string> string(const json& object, const char* key, const std::string& parent) {
    const json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) return fail(mustBeString(fieldName(parent, key))), std::nullopt;
    auto text = text::utf8ToUtf16(v->get_ref<const std::string&>());
    if (!text) fail(kNotUtf8);
    return text;
  }

  std::optional<bool> boolean(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) return fail(mustBeBoolean(key)), std::nullopt;
    return v->get<bool>();
  }

  std::optional<std::int64_t> integer(const json& object, const char* key, const std::string& parent) {
    const json* v = member(object, key);
    if (!v) return std::nullopt;
    return asInteger(*v, fieldName(parent, key));
  }

  std::optional<RangePayload> range(const json& object) {
    const json* v = member(object, "range");
    if (!v) return std::nullopt;
    if (!v->is_object()) return fail(mustBeObject("range")), std::nullopt;
    const json* location = member(*v, "location");
    const json* length = member(*v, "length");
    if (!location || !length) return fail(kRangeMembers), std::nullopt;
    const auto start = asInteger(*location, "range.location");
    const auto count = asInteger(*length, "range.length");
    if (!start || !count) return std::nullopt;
    return RangePayload{*start, *count};
  }

  std::optional<run::ExpectedTargetPayload> expectedTarget(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_object()) return fail(mustBeObject(key)), std::nullopt;
    run::ExpectedTargetPayload target;
    for (const TargetField& field : kTargetFields) {
      std::visit(Overloaded{
                     [&](std::optional<std::u16string> run::ExpectedTargetPayload::*slot) {
                       target.*slot = string(*v, field.name, key);
                     },
                     [&](std::optional<std::int64_t> run::ExpectedTargetPayload::*slot) {
                       target.*slot = integer(*v, field.name, key);
                     },
                 },
                 field.slot);
    }
    return target;
  }

  void read(const json& document, run::RequestPayload& request) {
    for (const Field& field : kFields) {
      std::visit(Overloaded{
                     [&](std::optional<std::u16string> run::RequestPayload::*slot) {
                       request.*slot = string(document, field.name, "");
                     },
                     [&](std::optional<bool> run::RequestPayload::*slot) { request.*slot = boolean(document, field.name); },
                     [&](std::optional<std::int64_t> run::RequestPayload::*slot) {
                       request.*slot = integer(document, field.name, "");
                     },
                     [&](std::optional<RangePayload> run::RequestPayload::*slot) { request.*slot = range(document); },
                     [&](std::optional<run::ExpectedTargetPayload> run::RequestPayload::*slot) {
                       request.*slot = expectedTarget(document, field.name);
                     },
                 },
                 field.slot);
    }
  }

 private:
  static std::string fieldName(const std::string& parent, const char* key) {
    return parent.empty() ? std::string(key) : parent + "." + key;
  }

  // The member, or nothing when it is missing or null.
  static const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
  }

  // Integers are signed 64-bit; a number with a zero fraction (2.0) counts as
  // the integer it equals.
  std::optional<std::int64_t> asInteger(const json& v, const std::string& name) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
    } else if (v.is_number_float()) {
      const double d = v.get<double>();
      // Only where doubles are exact: a literal outside the 64-bit range
      // (-9223372036854775809) arrives here rounded to a value inside it.
      constexpr double kExact = 9007199254740992.0;  // 2^53
      if (std::isfinite(d) && std::trunc(d) == d && d >= -kExact && d <= kExact) return static_cast<std::int64_t>(d);
    }
    fail(mustBeInteger(name));
    return std::nullopt;
  }

  std::optional<std::string> problem_;
};

// Builds the document as the library's own parser does, but keeps where a
// syntax error was instead of throwing it. The library's description of the
// error is not used: it quotes the text it had just read, which is the
// caller's dictated text, and may quote it anywhere in the description.
class DocumentBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  DocumentBuilder(json& document, std::size_t length) : json_sax_dom_parser(document, false), length_(length) {}
  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception&) {
    // `position` counts the bytes read, the one that broke the syntax
    // included; past the last byte the text ended too early.
    if (!description) description = syntaxError(position, position > length_);
    return false;
  }
  std::optional<std::string> description;

 private:
  std::size_t length_;
};

std::optional<std::string> rawPayload(const std::vector<std::string>& arguments,
                                      const std::function<std::string()>& readStandardInput, Reader& reader) {
  if (arguments.size() < 3) return std::nullopt;
  std::string payload = arguments[2] == "--payload-stdin" ? readStandardInput() : arguments[2];
  if (!text::isValidUtf8(payload)) reader.fail(kNotUtf8);
  return payload;
}

run::RequestPayload decode(const std::optional<std::string>& payload, Reader& reader) {
  run::RequestPayload request;
  if (reader.failed() || !payload || payload->empty()) return request;
  if (!text::isValidUtf8(*payload)) return reader.fail(kNotUtf8), request;

  json document;
  DocumentBuilder builder(document, payload->size());
  if (!json::sax_parse(*payload, &builder) || builder.is_errored()) {
    reader.fail(builder.description.value_or(syntaxError(payload->size(), false)));
    return request;
  }
  if (!document.is_object()) return reader.fail(kNotObject), request;
  reader.read(document, request);
  return request;
}

}  // namespace

std::optional<std::string> readRawPayload(const std::vector<std::string>& arguments,
                                          const std::function<std::string()>& readStandardInput) {
  Reader reader;
  auto payload = rawPayload(arguments, readStandardInput, reader);
  if (reader.failed()) throw run::HelperError::invalidJSON(reader.problem());
  return payload;
}

run::RequestPayload parsePayload(const std::optional<std::string>& payload) {
  Reader reader;
  run::RequestPayload request = decode(payload, reader);
  if (reader.failed()) throw run::HelperError::invalidJSON(reader.problem());
  return request;
}

std::variant<run::RequestPayload, run::HelperError> takePayload(const std::vector<std::string>& arguments,
                                                                const std::function<std::string()>& readStandardInput) {
  Reader reader;
  run::RequestPayload request = decode(rawPayload(arguments, readStandardInput, reader), reader);
  if (reader.failed()) return run::HelperError::invalidJSON(reader.problem());
  return request;
}

std::vector<std::string> payloadFaultMessages() {
  std::vector<std::string> out = {kNotUtf8, kNotObject, kRangeMembers, syntaxError(0, false), syntaxError(0, true),
                                  mustBeObject("range"), mustBeInteger("range.location"), mustBeInteger("range.length")};
  for (const Field& field : kFields) {
    const std::string name = field.name;
    std::visit(Overloaded{
                   [&](std::optional<std::u16string> run::RequestPayload::*) { out.push_back(mustBeString(name)); },
                   [&](std::optional<bool> run::RequestPayload::*) { out.push_back(mustBeBoolean(name)); },
                   [&](std::optional<std::int64_t> run::RequestPayload::*) { out.push_back(mustBeInteger(name)); },
                   [&](std::optional<RangePayload> run::RequestPayload::*) {},
                   [&](std::optional<run::ExpectedTargetPayload> run::RequestPayload::*) {
                     out.push_back(mustBeObject(name));
                     for (const TargetField& member : kTargetFields) {
                       const std::string path = name + "." + member.name;
                       out.push_back(std::holds_alternative<std::optional<std::int64_t> run::ExpectedTargetPayload::*>(
                                         member.slot)
                                         ? mustBeInteger(path)
                                         : mustBeString(path));
                     }
                   },
               },
               field.slot);
  }
  return out;
}

}  // namespace caretaker::cli
