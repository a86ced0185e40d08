#include "platform/sim/heap_reserve.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace caretaker::platform::sim {

#if !defined(__GLIBC__)
// Other C libraries have neither the heap's top pad nor huge pages for it.
void reserveHugePageHeap(std::size_t) {}
#else
void reserveHugePageHeap(std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  // With the top pad raised, the next growth of the heap takes `bytes` more
  // than it needs; an allocation larger than any free block makes it grow
  // now. Freed again, the block stays in the heap (the trim threshold is
  // far above it), ready for the copies to come.
  ::mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(bytes, std::size_t{1} << 30)));
  if (void* grow = std::malloc(std::size_t{1} << 20)) std::free(grow);
  const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  const std::uintptr_t start = (before + kHugePage - 1) & ~(kHugePage - 1);
  if (before == static_cast<std::uintptr_t>(-1) || after <= start) return;
  ::madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
}

#endif

}  // namespace caretaker::platform::sim
