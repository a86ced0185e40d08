#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "platform/macos/mac_accessibility.h"
#include "platform/macos/window_number_lookup.h"
#include "platform/sim/sim_platform.h"

namespace caretaker::testing {
namespace {

using platform::macos::lookUpFunction;

// The private accessor is found by name at run time: in the running process
// (this test binary exports the fake's), else in the framework's image, else
// nowhere.
TEST(WindowNumberLookup, FindsTheAccessorByNameOrNothing) {
  EXPECT_NE(lookUpFunction(platform::macos::kGetWindowSymbol, platform::macos::kHIServicesImage), nullptr);
  EXPECT_EQ(lookUpFunction("_AXUIElementGetWindowThatIsNot", platform::macos::kHIServicesImage), nullptr);
  EXPECT_EQ(lookUpFunction("_AXUIElementGetWindowThatIsNot", "/nonexistent/image"), nullptr);
}

TEST(WindowNumberLookup, TheAccessorAnswersTheWindowNumberOrLeavesItAlone) {
  auto desktop = platform::sim::SimPlatform::fromJson(R"({"systemWide":"field","elements":{
      "field":{"attributes":{"AXWindow":{"element":"window"},"AXParent":{"element":"broken"}}},
      "window":{"windowNumber":12}, "broken":{"windowNumber":{"error":-25202}}}})");
  macos_fake::install(*desktop);
  {
    platform::macos::MacAccessibility accessibility;
    const platform::WindowNumberAccessor* accessor = accessibility.lookupWindowNumberAccessor();
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessibility.lookupWindowNumberAccessor(), accessor);

    const ax::Element field = accessibility.systemWideElement();
    std::optional<ax::Value> window, broken;
    ASSERT_EQ(accessibility.copyAttributeValue(field, "AXWindow", window), 0);
    ASSERT_EQ(accessibility.copyAttributeValue(field, "AXParent", broken), 0);

    std::uint32_t number = 99;
    EXPECT_EQ(accessor->windowNumber(window->element, &number), 0);
    EXPECT_EQ(number, 12u);
    number = 99;
    EXPECT_EQ(accessor->windowNumber(broken->element, &number), -25202);
    EXPECT_EQ(number, 99u);
    EXPECT_NE(accessor->windowNumber(nullptr, &number), 0);
    EXPECT_EQ(number, 99u);
  }
  macos_fake::uninstall();
  EXPECT_TRUE(macos_fake::ledger().balanced()) << macos_fake::ledger().toJson().dump();
}

}  // namespace
}  // namespace caretaker::testing
