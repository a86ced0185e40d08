#!/usr/bin/env bash
# Builds the helper and runs every test through CTest, twice: a normal build,
# then a build under AddressSanitizer + UndefinedBehaviorSanitizer; builds the
# Debian package of the normal build, installs it and runs what it installed;
# then the fuzz targets for a minute each, and the scenarios on real
# applications on a private headless desktop with both builds' binaries.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --web
jobs=$(nproc)

echo "== build and test (release) =="
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

echo "== package: on the system's shared libraries (built and checked), then the default one (installed and run) =="
cmake -S . -B build/system -G Ninja -DCMAKE_BUILD_TYPE=Release -DCARETAKER_SYSTEM_LIBS=ON -DCARETAKER_BUILD_TESTS=OFF >/dev/null
ninja -C build/system -j"$jobs" caretaker caretaker-sim caretaker_man >/dev/null
bash scripts/check-package.sh --no-install build/system
bash scripts/check-package.sh build/release

echo "== build and test (AddressSanitizer + UndefinedBehaviorSanitizer) =="
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCARETAKER_SANITIZE=ON >/dev/null
ninja -C build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

echo "== fuzz (libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer, 60 s per target) =="
bash fuzz/run.sh 60

echo "== real applications on a private headless desktop (release, then sanitizers) =="
bash tests/desktop/run.sh build/release/caretaker
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  bash tests/desktop/run.sh build/asan/caretaker

echo "== native Wayland applications on private headless Wayland sessions (release, then sanitizers) =="
bash tests/desktop/wayland/run.sh build/release/caretaker
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  bash tests/desktop/wayland/run.sh build/asan/caretaker
