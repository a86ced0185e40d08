#include "mutation/range_math.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace caretaker::mutation {
namespace {

struct BoundCase {
  RangePayload range;
  std::int64_t valueLength;
  bool fits;
};

const std::vector<BoundCase> kBoundCases = {
    {{0, 0}, 10, true},
    {{10, 0}, 10, true},  // insertion point after the last unit
    {{0, 10}, 10, true},
    {{5, 5}, 10, true},
    {{5, 6}, 10, false},
    {{10, 1}, 10, false},
    {{11, 0}, 10, false},
    {{-1, 0}, 10, false},
    {{0, -1}, 10, false},
    {{1, INT64_MAX}, 10, false},  // the end would overflow
    {{INT64_MAX, INT64_MAX}, 10, false},
    {{INT64_MIN, 0}, 10, false},
    {{0, INT64_MIN}, 10, false},
    {{1, INT64_MAX - 1}, INT64_MAX, true},
    {{1, INT64_MAX}, INT64_MAX, false},
    {{INT64_MAX, 0}, INT64_MAX, true},
    {{INT64_MAX, 1}, INT64_MAX, false},
    {{0, 0}, 0, true},
    {{0, 1}, 0, false},
};

TEST(ActiveRangeFits, BoundsWithoutOverflow) {
  for (const BoundCase& c : kBoundCases) {
    EXPECT_EQ(activeRangeFits(c.range, c.valueLength), c.fits)
        << c.range.location << "," << c.range.length << " in " << c.valueLength;
  }
}

TEST(ValidateRange, SameBoundsWhenTheLengthIsKnown) {
  for (const BoundCase& c : kBoundCases) {
    EXPECT_EQ(validateRange(c.range, c.valueLength), c.fits)
        << c.range.location << "," << c.range.length << " in " << c.valueLength;
  }
}

TEST(ValidateRange, WithoutALengthOnlyNegativesFail) {
  EXPECT_TRUE(validateRange({0, 0}, std::nullopt));
  EXPECT_TRUE(validateRange({INT64_MAX, INT64_MAX}, std::nullopt));
  EXPECT_FALSE(validateRange({-1, 0}, std::nullopt));
  EXPECT_FALSE(validateRange({0, -1}, std::nullopt));
  EXPECT_FALSE(validateRange({INT64_MIN, INT64_MIN}, std::nullopt));
}

TEST(ReplaceRange, ReplacesTheUnitsOfTheRange) {
  struct Case {
    std::u16string value;
    RangePayload range;
    std::u16string insert;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"Hi", {2, 0}, u" hello ", u"Hi hello "},
      {u"Hello world", {6, 5}, u"there", u"Hello there"},
      {u"Hello world", {0, 11}, u"", u""},
      {u"", {0, 0}, u"x", u"x"},
      {u"ab", {1, 0}, u"\U0001F600", u"a\U0001F600b"},
      {u"a\U0001F600b", {1, 2}, u"-", u"a-b"},
      {u"abc", {1, 1}, u"", u"ac"},
  };
  for (const Case& c : cases) EXPECT_EQ(replaceRange(c.value, c.range, c.insert), c.expected);
}

TEST(ReplaceRange, NeverReadsOutsideTheValue) {
  EXPECT_EQ(replaceRange(u"ab", {INT64_MAX, INT64_MAX}, u"x"), u"abx");
  EXPECT_EQ(replaceRange(u"ab", {1, INT64_MAX}, u"x"), u"ax");
  EXPECT_EQ(replaceRange(u"ab", {INT64_MIN, 1}, u"x"), u"xb");
}

TEST(StringSlice, UnitsOfTheRangeOrNothing) {
  struct Case {
    RangePayload range;
    std::optional<std::u16string> slice;
  };
  const std::u16string text = u"hello";
  const std::vector<Case> cases = {
      {{0, 5}, u"hello"},          {{3, 2}, u"lo"},           {{3, 3}, std::nullopt},
      {{5, 0}, u""},               {{6, 0}, std::nullopt},    {{-1, 1}, std::nullopt},
      {{1, -1}, std::nullopt},     {{1, INT64_MAX}, std::nullopt}, {{INT64_MAX, INT64_MAX}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stringSlice(text, c.range), c.slice) << c.range.location << "," << c.range.length;
  }
}

}  // namespace
}  // namespace caretaker::mutation
