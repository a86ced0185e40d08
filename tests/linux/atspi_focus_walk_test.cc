/*
 * Tests walkForFocus, which searches an application's accessibles level by level for the one with
 * the focused state. FakeTree holds the tree in memory, supplies the callbacks the walk reads
 * through and logs its children and states calls. The tests can thus check what was found and also
 * what was never asked. Nodes, errors and the `gone` flag have to be set before walk() is called.
 */
#include "platform/linux/atspi_focus_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/atspi_element.h"

namespace caretaker::platform::linux_desktop {
namespace {


// An application's tree by path: each accessible's children and states;
// every call the walk makes is written down.
class FakeTree {
 public:
  struct Node {
    std::vector<std::string> children;
    std::uint64_t states = 0;
    ax::AXError error = ax::kAXErrorSuccess;  // what GetState answers instead
    int busyAnswers = 0;                      // GetState calls answered "cannot complete" first
  };

  // Creates the node or changes an existing one. On a second call for a path the children are
  // replaced, but states are only added to. The returned reference stays valid while further nodes
  // are added, because std::map does not move its elements.
  Node& add(const std::string& path, std::vector<std::string> children = {},
            std::initializer_list<AtspiState> states = {AtspiState::visible, AtspiState::showing}) {
    Node& n = nodes_[path];
    n.children = std::move(children);
    // A state's enum value is its bit number in a 64-bit set, so the shifted 1 has to be 64 bits
    // wide as well.
    for (const AtspiState s : states) n.states |= 1ULL << static_cast<int>(s);
    return n;
  }

  // The callbacks capture `this`, so the tree must stay alive and in place for as long as they are
  // used.
  FocusWalkReads reads() {
    return {
        .children =
            [this](const ObjectRef& ref) {
              // Logged before the lookup, so that asking for a path that was never added also
              // shows in `calls`.
              calls.push_back("children " + ref.path);
              const auto it = nodes_.find(ref.path);
              if (it == nodes_.end()) return Answer<std::vector<ObjectRef>>::fail(ax::kAXErrorInvalidUIElement);
              std::vector<ObjectRef> kids;
              for (const std::string& k : it->second.children) kids.push_back({"app", k});
              return Answer<std::vector<ObjectRef>>::of(std::move(kids));
            },
        .states =
            [this](const ObjectRef& ref) {
              calls.push_back("states " + ref.path);
              const auto it = nodes_.find(ref.path);
              if (it == nodes_.end()) return Answer<StateSet>::fail(ax::kAXErrorInvalidUIElement);
              // Busy answers are used up first and come before `error`, so a node with one of them
              // gives its real states on the second call.
              if (it->second.busyAnswers > 0) {
                --it->second.busyAnswers;
                return Answer<StateSet>::fail(ax::kAXErrorCannotComplete);
              }
              if (it->second.error != ax::kAXErrorSuccess) return Answer<StateSet>::fail(it->second.error);
              return Answer<StateSet>::of(StateSet{it->second.states});
            },
        .gone = [this] { return gone; },
    };
  }

  // The default limit is far above the size of these trees, so it plays no part unless a test
  // passes a smaller one.
  Answer<ObjectRef> walk(int limit = 400) { return walkForFocus({"app", kRootPath}, reads(), limit); }

  std::vector<std::string> calls;
  bool gone = false;

 private:
  std::map<std::string, Node> nodes_;
};

// A window with a label, a panel holding the focused entry, and a second
// panel: the walk goes level by level.
TEST(AtspiFocusWalk, AsksEachLevelForTheFocusBeforeAnyChildren) {
  FakeTree tree;
  tree.add(kRootPath, {"/w"});
  tree.add("/w", {"/label", "/entry", "/panel"});
  // "/label-inner" is never added as a node; asking for it would still leave an entry in the log
  // and break the comparison.
  tree.add("/label", {"/label-inner"});
  tree.add("/entry", {}, {AtspiState::visible, AtspiState::showing, AtspiState::focused});
  tree.add("/panel", {"/button"});
  const auto found = tree.walk();
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value.path, "/entry");
  // Neither the root's states nor the label's children are asked.
  const std::vector<std::string> expected = {"children " + std::string(kRootPath), "states /w", "children /w",
                                             "states /label", "states /entry"};
  EXPECT_EQ(tree.calls, expected);
}

// In the first tree "/a1" lies one level above "/b2" and wins. In the second a depth-first walk
// would reach "/a1" by way of "/a", but "/b" is one level higher and has to be returned.
TEST(AtspiFocusWalk, FindsTheFirstFocusedInBreadthFirstOrder) {
  FakeTree tree;
  tree.add(kRootPath, {"/w"});
  tree.add("/w", {"/a", "/b"});
  tree.add("/a", {"/a1"});
  tree.add("/a1", {}, {AtspiState::visible, AtspiState::focused});
  tree.add("/b", {"/b1"});
  tree.add("/b1", {"/b2"});
  tree.add("/b2", {}, {AtspiState::showing, AtspiState::focused});
  auto found = tree.walk();
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value.path, "/a1");
  // Deeper than the first level that has one: the shallower wins.
  FakeTree deep;
  deep.add(kRootPath, {"/w"});
  deep.add("/w", {"/a", "/b"});
  deep.add("/a", {"/a1"});
  deep.add("/a1", {}, {AtspiState::visible, AtspiState::focused});
  deep.add("/b", {}, {AtspiState::visible, AtspiState::focused});
  found = deep.walk();
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value.path, "/b");
}

// Both decoys come earlier in the order than the real field: "/stale" is in a window without the
// active state, and "/ghost" sits under an accessible that is neither visible nor showing. Their
// own states look focused, so only skipping the parents keeps them out.
TEST(AtspiFocusWalk, LooksNeitherIntoHiddenAccessiblesNorInactiveWindows) {
  FakeTree tree;
  tree.add(kRootPath, {"/w1", "/w2"});
  tree.add("/w1", {"/stale"}, {AtspiState::visible, AtspiState::showing});
  tree.add("/stale", {}, {AtspiState::visible, AtspiState::focused});
  tree.add("/w2", {"/hidden", "/shown"}, {AtspiState::visible, AtspiState::active});
  tree.add("/hidden", {"/ghost"}, {});
  tree.add("/ghost", {}, {AtspiState::visible, AtspiState::focused});
  tree.add("/shown", {"/field"});
  tree.add("/field", {}, {AtspiState::visible, AtspiState::focused});
  const auto found = tree.walk();
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value.path, "/field");
  for (const std::string& call : tree.calls) {
    EXPECT_NE(call, "children /w1");
    EXPECT_NE(call, "children /hidden");
  }
  // The windows' states, asked to find the active one, are not asked again.
  EXPECT_EQ(std::count(tree.calls.begin(), tree.calls.end(), "states /w2"), 1);
}

// Neither window has the active state here. The walk must then search all of them, and the focus
// is in the second.
TEST(AtspiFocusWalk, WithoutAnActiveWindowLooksIntoEvery) {
  FakeTree tree;
  tree.add(kRootPath, {"/w1", "/w2"});
  tree.add("/w1", {"/a"});
  tree.add("/a");
  tree.add("/w2", {"/field"});
  tree.add("/field", {}, {AtspiState::visible, AtspiState::focused});
  const auto found = tree.walk();
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value.path, "/field");
}

// An ordinary miss, including one caused by the limit, answers "no value"; an application that has
// gone answers "cannot complete", so a caller can tell the two apart.
TEST(AtspiFocusWalk, EndsWithoutTheFocus) {
  struct Case {
    const char* what;
    bool gone;
    int limit;
    ax::AXError expected;
  };
  const Case cases[] = {
      {"nothing focused", false, 400, ax::kAXErrorNoValue},
      {"application gone", true, 400, ax::kAXErrorCannotComplete},
      {"limit reached before the field", false, 3, ax::kAXErrorNoValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTree tree;
    tree.add(kRootPath, {"/w"});
    tree.add("/w", {"/a", "/b", "/c"});
    tree.add("/a");
    tree.add("/b");
    // Only the limit case has a focused node, to prove that the walk stopped short of it. Naming
    // `visible` twice in the other cases is harmless, since states are combined as bits.
    tree.add("/c", {}, {AtspiState::visible, c.limit < 400 ? AtspiState::focused : AtspiState::visible});
    if (c.gone) {
      // Adding "/a" again keeps its states and only sets the error. The failing answer goes
      // together with `gone`, which turns a skipped node into the end of the walk.
      tree.add("/a").error = ax::kAXErrorCannotComplete;
      tree.gone = true;
    }
    const auto found = tree.walk(c.limit);
    EXPECT_FALSE(found.ok());
    EXPECT_EQ(found.error, c.expected);
  }
}

// "/broken" fails for good and is skipped along with its focused child "/inner". "/field" is busy
// once, so its states are asked for twice, and the second answer shows the focus.
TEST(AtspiFocusWalk, AsksABusyAccessibleOnceMoreAndSkipsOneThatFails) {
  FakeTree tree;
  tree.add(kRootPath, {"/w"});
  tree.add("/w", {"/broken", "/field"});
  tree.add("/broken", {"/inner"}).error = ax::kAXErrorFailure;
  tree.add("/inner", {}, {AtspiState::visible, AtspiState::focused});
  tree.add("/field", {}, {AtspiState::visible, AtspiState::focused}).busyAnswers = 1;
  const auto found = tree.walk();
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value.path, "/field");
  EXPECT_EQ(std::count(tree.calls.begin(), tree.calls.end(), "states /field"), 2);
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
