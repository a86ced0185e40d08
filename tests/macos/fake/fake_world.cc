#include <utility>

#include "fake/fake_objects.h"

namespace caretaker::macos_fake {

bool Ledger::balanced() const {
  return live == 0 && servicesHeld == 0 && connectionsOpen == 0 && constantsUnbalanced == 0 && faults.empty() &&
         created + retained == released;
}

nlohmann::json Ledger::toJson() const {
  return nlohmann::json{{"created", created},           {"retained", retained},
                        {"released", released},         {"live", live},
                        {"servicesHeld", servicesHeld}, {"connectionsOpen", connectionsOpen},
                        {"constantsUnbalanced", constantsUnbalanced}, {"faults", faults},
                        {"balanced", balanced()}};
}

World& world() {
  static World w;
  return w;
}

namespace {

Object makeConstant(bool value) {
  Object o;
  o.kind = Kind::boolean;
  o.constant = true;
  o.boolean = value;
  o.description = value ? u"1" : u"0";
  return o;
}

}  // namespace

Object& constantTrue() {
  static Object o = makeConstant(true);
  return o;
}

Object& constantFalse() {
  static Object o = makeConstant(false);
  return o;
}

Object* World::create(Kind kind) {
  objects_.push_back(std::make_unique<Object>());
  Object* o = objects_.back().get();
  o->kind = kind;
  known_.insert(o);
  ++ledger.created;
  ++ledger.live;
  return o;
}

Object* World::use(const void* ref, const char* function) {
  if (!ref) {
    fault(std::string(function) + ": null object");
    return nullptr;
  }
  auto* o = static_cast<Object*>(const_cast<void*>(ref));
  if (o != &constantTrue() && o != &constantFalse() && !known_.count(ref)) {
    fault(std::string(function) + ": not an object of the platform");
    return nullptr;
  }
  if (o->references <= 0) {
    fault(std::string(function) + ": object used after its last release");
    return nullptr;
  }
  return o;
}

Object* World::use(const void* ref, Kind kind, const char* function) {
  Object* o = use(ref, function);
  if (o && o->kind != kind) {
    fault(std::string(function) + ": object of another type");
    return nullptr;
  }
  return o;
}

void World::retain(Object* object) {
  ++object->references;
  ++ledger.retained;
}

void World::release(Object* object) {
  ++ledger.released;
  if (--object->references > 0) return;
  if (object->constant) {
    fault("a shared constant was released more often than retained");
    object->references = 1;
    return;
  }
  --ledger.live;
  for (Object* member : object->members) release(member);
  object->members.clear();
  if (object->plain) release(std::exchange(object->plain, nullptr));
  object->text.reset();
  object->element.reset();
  object->event.reset();
  object->source.reset();
  object->bytes.clear();
  object->description.clear();
}

bool World::fails() { return ++fallible == plan.failCall; }

bool World::copyFails() {
  const bool failing = fails();
  copyCalls.push_back(fallible);
  return failing;
}

void World::fault(const std::string& what) {
  // Many calls can go wrong in one run; the first few say enough.
  if (ledger.faults.size() < 20) ledger.faults.push_back(what);
}

platform::sim::SimPlatform* World::simulated(const char* function) {
  if (!desktop) fault(std::string(function) + ": called with no desktop installed");
  return desktop;
}

Object* World::makeString(std::u16string text, bool exposesUnits) {
  Object* o = create(Kind::string);
  o->text = ax::shareText(std::move(text));
  o->exposesUnits = exposesUnits;
  return o;
}

Object* World::fromValue(const ax::Value& value) {
  using K = ax::Value::Kind;
  Object* o = nullptr;
  switch (value.kind) {
    case K::string:
      o = create(Kind::string);
      o->text = value.shared ? value.shared : ax::shareText({});
      o->exposesUnits = true;  // text from another application arrives as UTF-16
      return o;
    case K::attributedString:
      o = create(Kind::attributedString);
      o->text = value.shared ? value.shared : ax::shareText({});
      return o;
    case K::boolean: {
      // The platform hands out its two shared booleans, retained.
      Object& constant = value.boolean ? constantTrue() : constantFalse();
      retain(&constant);
      ++ledger.created;
      --ledger.retained;
      return &constant;
    }
    case K::element:
      o = create(Kind::element);
      o->element = value.element;
      return o;
    case K::number:
      o = create(Kind::number);
      o->number = value.number;
      break;
    case K::array:
      o = create(Kind::array);
      for (const auto& member : value.array) o->members.push_back(fromValue(member));
      break;
    case K::rangeValue:
      o = create(Kind::axValue);
      o->axValueType = value.axValueType;
      o->range = value.range;
      o->rangeExtractable = value.rangeExtractable;
      break;
    case K::other:
      o = create(Kind::other);
      break;
  }
  o->description = value.descriptionText();
  return o;
}

ax::Value World::toValue(const Object& object) const {
  switch (object.kind) {
    case Kind::string: return ax::Value::makeString(object.text ? object.text : ax::shareText({}));
    case Kind::attributedString: return ax::Value::makeAttributedString(object.text ? *object.text : u"");
    case Kind::boolean: return ax::Value::makeBoolean(object.boolean);
    case Kind::number: return ax::Value::makeNumber(object.number);
    case Kind::element: return ax::Value::makeElement(object.element);
    case Kind::axValue: {
      ax::Value v = ax::Value::makeRange(object.range);
      v.axValueType = object.axValueType;
      v.rangeExtractable = object.rangeExtractable;
      return v;
    }
    case Kind::array: {
      std::vector<ax::Value> members;
      for (const Object* m : object.members) members.push_back(toValue(*m));
      return ax::Value::makeArray(std::move(members));
    }
    default: return ax::Value::makeOther(object.description);
  }
}

void World::reset(FaultPlan next) {
  objects_.clear();
  known_.clear();
  ledger = Ledger{};
  plan = next;
  fallible = 0;
  copyCalls.clear();
  windowAccessor = nullptr;
  windowAccessorLooked = false;
  services.clear();
  connections.clear();
  constantTrue().references = 1;
  constantFalse().references = 1;
}

void World::checkConstants() {
  ledger.constantsUnbalanced = (constantTrue().references != 1) + (constantFalse().references != 1);
  for (const auto& [service, held] : services) ledger.servicesHeld += held;
  for (const auto& [connection, open] : connections) ledger.connectionsOpen += open;
}

void install(platform::sim::SimPlatform& desktop, FaultPlan plan) {
  World& w = world();
  w.reset(plan);
  w.desktop = &desktop;
}

void uninstall() {
  World& w = world();
  w.checkConstants();
  w.desktop = nullptr;
}

const Ledger& ledger() { return world().ledger; }

long fallibleCalls() { return world().fallible; }

const std::vector<long>& attributeCopyCalls() { return world().copyCalls; }

}  // namespace caretaker::macos_fake
