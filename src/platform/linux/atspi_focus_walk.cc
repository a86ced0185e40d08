/*
 * Searches a tree of accessibles for the focused one, reading it through the caller's callbacks.
 * Two lists alternate: `expand` holds the parents, `level` the children that addChildren gathers
 * from them. States already read to pick the active window travel along in Visit, so they are not
 * asked for twice.
 */
#include "platform/linux/atspi_focus_walk.h"

#include <optional>
#include <utility>

#include "platform/linux/atspi_element.h"

namespace caretaker::platform::linux_desktop {
namespace {

struct Visit {
  ObjectRef ref;
  std::optional<StateSet> states;
};

void addChildren(const ObjectRef& at, const FocusWalkReads& reads, std::vector<Visit>& into) {
  const auto kids = reads.children(at);
  if (!kids.ok()) return;
  std::vector<Visit> next;
  for (const ObjectRef& k : kids.value) {
    if (!k.isNull()) next.push_back({k, std::nullopt});
  }
  // A single window needs no choosing. When none says it is active, all of them stay in `next`,
  // and one whose states could not be read is asked again by the walk.
  if (AtspiElement::kindOf(at) == AtspiElement::Kind::application && next.size() > 1) {
    std::vector<Visit> active;
    for (Visit& v : next) {
      const auto s = reads.states(v.ref);
      if (!s.ok()) continue;
      v.states = s.value;
      if (s.value.has(AtspiState::active)) active.push_back(v);
    }
    if (!active.empty()) next = std::move(active);
  }
  into.insert(into.end(), next.begin(), next.end());
}

}  // namespace

Answer<ObjectRef> walkForFocus(const ObjectRef& root, const FocusWalkReads& reads, int limit) {
  int visited = 1;  // the root
  std::vector<ObjectRef> expand{root};
  while (!expand.empty()) {
    std::vector<Visit> level;
    for (const ObjectRef& at : expand) addChildren(at, reads, level);
    expand.clear();
    for (const Visit& v : level) {
      if (visited >= limit) {
        // An empty `expand` ends the outer loop too. With a limit of 3, two accessibles below the
        // root are asked.
        expand.clear();
        break;
      }
      ++visited;
      StateSet states;
      if (v.states) {
        states = *v.states;
      } else {
        auto s = reads.states(v.ref);
        // An application busy for a moment answers the next call.
        if (s.error == ax::kAXErrorCannotComplete && !reads.gone()) s = reads.states(v.ref);
        if (!s.ok()) {
          // Only the loss of the whole application ends the walk; one accessible that fails is
          // skipped with its subtree.
          if (reads.gone()) return Answer<ObjectRef>::fail(ax::kAXErrorCannotComplete);
          continue;
        }
        states = s.value;
      }
      if (states.has(AtspiState::focused)) return Answer<ObjectRef>::of(v.ref);
      // Nothing hidden holds the keyboard focus.
      if (states.has(AtspiState::visible) || states.has(AtspiState::showing)) expand.push_back(v.ref);
    }
  }
  return Answer<ObjectRef>::fail(reads.gone() ? ax::kAXErrorCannotComplete : ax::kAXErrorNoValue);
}

}  // namespace caretaker::platform::linux_desktop
