#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each one for a bounded time against a
# copy of its seed corpus. Fails when a target crashes, breaks a checked rule
# or runs out of time or memory on an input.
#
#   bash fuzz/run.sh [seconds per target, default 60]
#
# FUZZ_BUILD_DIR (default build/fuzz) and FUZZ_JOBS (default: all cores) set
# where and how wide it builds; FUZZ_TARGETS (space-separated) runs only some
# targets, so that long runs can be split across cores; FUZZ_TIMEOUT (default
# 10) is the wall-clock seconds one input may take before it counts as a hang
# (raise it on a machine busy with other work, where a starved process would
# otherwise be taken for a hung one). Logs, working corpora and any crashing
# input stay in the build directory; the committed corpus is never written to.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build/fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
timeout=${FUZZ_TIMEOUT:-10}
read -r -a targets <<<"${FUZZ_TARGETS:-run_fuzzer writer_fuzzer title_fuzzer spacing_fuzzer scene_fuzzer}"

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "fuzz: clang is missing (Debian packages: clang libclang-rt-14-dev)" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
ninja -C "$build" -j"$jobs" "${targets[@]}"

status=0
for target in "${targets[@]}"; do
  work="$build/work/$target"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  log="$work/$target.log"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$build/$target" "$work/corpus" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$work/artifacts/" >"$log" 2>&1; then
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
    echo "fuzz: $target passed (${seconds}s): ${done_line:-no summary}"
  else
    status=1
    echo "fuzz: $target FAILED; log: $log" >&2
    tail -n 40 "$log" >&2
    ls "$work/artifacts/" >&2 || true
  fi
done
exit "$status"
