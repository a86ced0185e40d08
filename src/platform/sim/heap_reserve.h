#pragma once

#include <cstddef>

namespace caretaker::platform::sim {

// Grows the heap by at least `bytes` at once and asks the kernel to back the
// new part with transparent huge pages. A run on a field value of megabytes
// touches several copies of it in fresh heap memory; faulted in 4 KiB at a
// time that costs more than everything else the run does. Only a hint: where
// huge pages are off, or the heap cannot grow, nothing changes.
void reserveHugePageHeap(std::size_t bytes);

}  // namespace caretaker::platform::sim
