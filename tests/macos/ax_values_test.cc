#include <gtest/gtest.h>

#include "fake/fake_objects.h"
#include "platform/macos/ax_values.h"
#include "platform/macos/mac_element.h"
#include "platform/sim/sim_platform.h"

namespace caretaker::testing {
namespace {

using ax::Value;
using platform::macos::fromValue;
using platform::macos::toValue;

// Platform objects made by the fake, with the descriptions the platform
// would give them, on an empty desktop.
class AxValues : public ::testing::Test {
 protected:
  void SetUp() override { macos_fake::install(*desktop_); }
  void TearDown() override {
    macos_fake::uninstall();
    EXPECT_TRUE(macos_fake::ledger().balanced()) << macos_fake::ledger().toJson().dump();
  }

  // A platform object for a value, owned by the test.
  platform::macos::CFRef<CFTypeRef> object(const Value& v) {
    return platform::macos::CFRef<CFTypeRef>::adopt(macos_fake::world().fromValue(v));
  }

  static Value described(Value v, std::u16string description) {
    v.description = std::move(description);
    return v;
  }

  std::unique_ptr<platform::sim::SimPlatform> desktop_ = platform::sim::SimPlatform::fromJson("{}");
};

// A lenient read shows the platform's own description of what is not a
// string, whatever our rendering of the value would be.
TEST_F(AxValues, KindsComeFromTheTypeAndDescriptionsFromThePlatform) {
  struct Case {
    const char* name;
    Value platformValue;
    Value::Kind kind;
  };
  const std::vector<Case> cases = {
      {"number", described(Value::makeNumber(42.5), u"<CFNumber 0x1 [0x2]>{value = +42.5}"), Value::Kind::number},
      {"array", described(Value::makeArray({Value::makeString(u"a")}), u"(\n    a\n)"), Value::Kind::array},
      {"another type", described(Value::makeOther(u""), u"<NSURL 0x3> file:///tmp/"), Value::Kind::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto platformObject = object(c.platformValue);
    const auto v = toValue(platformObject.get());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, c.kind);
    EXPECT_EQ(v->descriptionText(), c.platformValue.description);
  }
  const auto yes = toValue(kCFBooleanTrue);
  ASSERT_TRUE(yes);
  EXPECT_EQ(yes->kind, Value::Kind::boolean);
  EXPECT_TRUE(yes->boolean);
  EXPECT_FALSE(toValue(nullptr));
}

TEST_F(AxValues, StringsKeepEveryCodeUnitAndAttributedStringsTheirPlainText) {
  const std::u16string loneSurrogate = {u'H', 0xD83D, u'i'};
  const auto string = object(Value::makeString(loneSurrogate));
  EXPECT_EQ(toValue(string.get())->text(), loneSurrogate);

  // The plain string belongs to the attributed string: reading it twice and
  // dropping the attributed string leaves nothing behind (checked on teardown).
  const auto attributed = object(Value::makeAttributedString(u"Grüße"));
  for (int i = 0; i < 2; ++i) {
    const auto v = toValue(attributed.get());
    EXPECT_EQ(v->kind, Value::Kind::attributedString);
    EXPECT_EQ(v->text(), u"Grüße");
  }
}

TEST_F(AxValues, RangeValuesCarryTheirTypeAndOnlyACFRangeIsReadOut) {
  const auto range = toValue(object(Value::makeRange({3, 4})).get());
  EXPECT_EQ(range->kind, Value::Kind::rangeValue);
  EXPECT_EQ(range->axValueType, ax::kAXValueTypeCFRange);
  EXPECT_TRUE(range->rangeExtractable);
  EXPECT_EQ(range->range, (RangePayload{3, 4}));

  Value size = Value::makeRange({0, 0});
  size.axValueType = ax::kAXValueTypeCGSize;
  size.rangeExtractable = false;
  size.description = u"<AXValue 0x4> {value = w:1 h:2 type = kAXValueCGSizeType}";
  const auto other = toValue(object(size).get());
  EXPECT_EQ(other->kind, Value::Kind::rangeValue);
  EXPECT_EQ(other->axValueType, ax::kAXValueTypeCGSize);
  EXPECT_FALSE(other->rangeExtractable);
  EXPECT_EQ(other->descriptionText(), size.description);
}

TEST_F(AxValues, ArraysKeepEveryMemberInOrderAndElementsOutliveTheArray) {
  ax::Element member;
  {
    const auto array = object(Value::makeArray(
        {Value::makeString(u"a"), Value::makeElement(std::make_shared<ax::ElementHandle>()), Value::makeNumber(1)}));
    const auto v = toValue(array.get());
    ASSERT_EQ(v->array.size(), 3u);
    EXPECT_EQ(v->array[0].text(), u"a");
    EXPECT_EQ(v->array[1].kind, Value::Kind::element);
    EXPECT_EQ(v->array[2].kind, Value::Kind::number);
    member = v->array[1].element;
  }
  // The array is gone; the element handle holds its own reference.
  EXPECT_NE(platform::macos::elementRef(member), nullptr);
  EXPECT_EQ(macos_fake::ledger().live, 1);
}

// Another application decides how deep arrays nest; below a fixed depth an
// array is kept as its description, so a deep value costs no deep recursion.
TEST_F(AxValues, DeeplyNestedArraysEndInTheirDescription) {
  Value nested = Value::makeString(u"deep");
  for (int i = 0; i < 100; ++i) nested = Value::makeArray({nested});
  const auto v = toValue(object(nested).get());
  const Value* level = &*v;
  int depth = 0;
  while (level->kind == Value::Kind::array) {
    ASSERT_EQ(level->array.size(), 1u);
    level = &level->array[0];
    ++depth;
  }
  EXPECT_GT(depth, 4);
  EXPECT_LT(depth, 100);
  EXPECT_EQ(level->kind, Value::Kind::other);
  EXPECT_NE(level->descriptionText().find(u"deep"), std::u16string::npos);
}

TEST_F(AxValues, OnlyWhatTheCoreWritesBecomesAPlatformObject) {
  const auto element = object(Value::makeElement(std::make_shared<ax::ElementHandle>()));
  const ax::Element handle = platform::macos::adoptElement(static_cast<AXUIElementRef>(CFRetain(element.get())));
  struct Case {
    const char* name;
    Value value;
    bool written;
  };
  Value point = Value::makeRange({1, 2});
  point.axValueType = ax::kAXValueTypeCGPoint;
  const std::vector<Case> cases = {
      {"string", Value::makeString(u"x"), true},
      {"boolean", Value::makeBoolean(true), true},
      {"range", Value::makeRange({1, 2}), true},
      {"element", Value::makeElement(handle), true},
      {"element of another backend", Value::makeElement(std::make_shared<ax::ElementHandle>()), false},
      {"point", point, false},
      {"number", Value::makeNumber(1), false},
      {"array", Value::makeArray({}), false},
      {"attributed string", Value::makeAttributedString(u"x"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto made = fromValue(c.value);
    EXPECT_EQ(static_cast<bool>(made), c.written);
    if (made) {
      EXPECT_EQ(toValue(made.get())->kind, c.value.kind);
    }
  }
}

}  // namespace
}  // namespace caretaker::testing
