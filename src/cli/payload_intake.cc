#include "cli/payload_intake.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "run/helper_error.h"
#include "text/utf.h"

namespace caretaker::cli {
namespace {

using nlohmann::json;

constexpr const char* kNotUtf8 = "Payload is not valid UTF-8.";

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
    if (!v->is_string()) return fail("Payload field " + fieldName(parent, key) + " must be a string."), std::nullopt;
    auto text = text::utf8ToUtf16(v->get_ref<const std::string&>());
    if (!text) fail(kNotUtf8);
    return text;
  }

  std::optional<bool> boolean(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) return fail("Payload field " + std::string(key) + " must be a boolean."), std::nullopt;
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
    if (!v->is_object()) return fail("Payload field range must be an object."), std::nullopt;
    const json* location = member(*v, "location");
    const json* length = member(*v, "length");
    if (!location || !length) {
      return fail("Payload field range requires integer members location and length."), std::nullopt;
    }
    const auto start = asInteger(*location, "range.location");
    const auto count = asInteger(*length, "range.length");
    if (!start || !count) return std::nullopt;
    return RangePayload{*start, *count};
  }

  std::optional<run::ExpectedTargetPayload> expectedTarget(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_object()) return fail("Payload field " + std::string(key) + " must be an object."), std::nullopt;
    run::ExpectedTargetPayload target;
    target.fingerprint = string(*v, "fingerprint", key);
    target.pid = integer(*v, "pid", key);
    target.bundleIdentifier = string(*v, "bundleIdentifier", key);
    target.windowId = integer(*v, "windowId", key);
    return target;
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
    fail("Payload field " + name + " must be an integer within the signed 64-bit range.");
    return std::nullopt;
  }

  std::optional<std::string> problem_;
};

// The reader's description of a syntax error, without the echo of the text
// it had read (which may be long, and is the caller's dictated text).
std::string describeParseError(const std::string& what) {
  std::string m = what;
  if (m.rfind("[json.exception.", 0) == 0) {
    const auto close = m.find("] ");
    if (close != std::string::npos) m.erase(0, close + 2);
  }
  const auto echo = m.find("; last read: '");
  if (echo != std::string::npos) {
    const auto expected = m.rfind("; expected ");
    std::string tail = (expected != std::string::npos && expected > echo) ? m.substr(expected) : "";
    m = m.substr(0, echo) + tail;
  }
  if (m.empty()) m = "Payload is not valid JSON.";
  return m;
}

// Builds the document as the library's own parser does, but keeps the
// description of a syntax error instead of throwing it.
class DocumentBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit DocumentBuilder(json& document) : json_sax_dom_parser(document, false) {}
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    if (!description) description = describeParseError(error.what());
    return false;
  }
  std::optional<std::string> description;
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
  DocumentBuilder builder(document);
  if (!json::sax_parse(*payload, &builder) || builder.is_errored()) {
    reader.fail(builder.description.value_or("Payload is not valid JSON."));
    return request;
  }
  if (!document.is_object()) return reader.fail("Payload must be a JSON object."), request;

  request.text = reader.string(document, "text", "");
  request.range = reader.range(document);
  request.expectedTarget = reader.expectedTarget(document, "expectedTarget");
  request.preferPasteAndMatchStyle = reader.boolean(document, "preferPasteAndMatchStyle");
  request.transient = reader.boolean(document, "transient");
  request.sourceBundleIdentifier = reader.string(document, "sourceBundleIdentifier", "");
  request.capsLockEnabled = reader.boolean(document, "capsLockEnabled");
  request.charDelayMs = reader.integer(document, "charDelayMs", "");
  request.focusLookup = reader.string(document, "focusLookup", "");
  request.pasteGuard = reader.expectedTarget(document, "pasteGuard");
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

}  // namespace caretaker::cli
