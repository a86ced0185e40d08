#!/usr/bin/env bash
# Builds the Release bench tree and runs every benchmark, printing the
# Markdown tables docs/performance.md is made from. Takes several minutes
# (the 10 MB cases and callgrind dominate).
#   usage: bench/run_all.sh [build dir]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

bash scripts/install-deps.sh --bench
command -v valgrind >/dev/null && command -v perf >/dev/null ||
  echo "note: valgrind and perf (Debian: valgrind, linux-perf) are needed for the instruction counts and perf stat figures" >&2
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCARETAKER_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j2 caretaker caretaker-sim caretaker_bench title_patterns_first_use instruction_counts \
  insert_text_breakdown page_fault_cost >/dev/null

section() { printf '\n## %s\n\nload: %s\n\n' "$1" "$(uptime | sed 's/.*load average: //')"; }

echo "# caretaker benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "- CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), nproc $(nproc)"
echo "- kernel: $(uname -r); compiler: $(c++ --version | head -n1)"
echo "- sources: sha256 of src/ $(find src -type f | LC_ALL=C sort | xargs cat | sha256sum | cut -c1-16)"
echo "- memory: $(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo); page faults: $("$build/bench/page_fault_cost")"
echo "- ldd $build/caretaker: $(ldd "$build/caretaker" | awk '{print $1}' | tr '\n' ' ')"

section "1. Start-up (bench/startup.sh $build/caretaker)"
bash bench/startup.sh "$build/caretaker"

section "1b. Start-up of other link variants (bench/startup_link_variants.sh $build)"
bash bench/startup_link_variants.sh "$build"

section "2-6. Microbenchmarks (bench/microbench.sh $build)"
bash bench/microbench.sh "$build"

section "2. Title patterns, first use (bench/title_patterns_first_use.sh $build)"
bash bench/title_patterns_first_use.sh "$build"

section "5b. insert-text, whole process (bench/insert_process.sh $build/caretaker-sim)"
bash bench/insert_process.sh "$build/caretaker-sim"

section "5c. insert-text, phases of one run (bench/insert_breakdown.sh $build)"
bash bench/insert_breakdown.sh "$build"

if command -v valgrind >/dev/null; then
  section "Instruction counts (bench/instruction_counts.sh $build)"
  bash bench/instruction_counts.sh "$build"
fi
