// What one first-touch page fault costs on this machine: the figure that
// decides every large-memory measurement here. Maps 100 MiB of fresh
// anonymous memory, writes one byte per 4 KiB page, and prints the time per
// page; then the same memory again, now mapped, for comparison.
//   usage: page_fault_cost       (one line)
#include <sys/mman.h>

#include <chrono>
#include <cstddef>
#include <cstdio>

int main() {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kPages = 25'600;
  auto* memory = static_cast<volatile char*>(
      mmap(nullptr, kPage * kPages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (memory == MAP_FAILED) return 1;
  const auto pass = [&](char value) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kPages; ++i) memory[i * kPage] = value;
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kPages;
  };
  const double first = pass(1);
  const double again = pass(2);
  std::printf("first touch: %.2f us per 4 KiB page; touching the same page again: %.3f us\n", first, again);
  return 0;
}
