#!/usr/bin/env bash
# The one-off cost of the five title patterns: the first normalize() call of
# a fresh process (which compiles them) against later calls, with the first
# use of the character break iterator and of the NFD normalizer beside them.
# Medians over RUNS fresh processes. Prints a Markdown table.
#   usage: bench/title_patterns_first_use.sh [build dir]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${RUNS:-31}
samples=$(mktemp)
trap 'rm -f "$samples"' EXIT
for ((i = 0; i < runs; i++)); do "$build/bench/title_patterns_first_use"; done >"$samples"
python3 - "$samples" <<'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
m = {k: statistics.median(r[k] for r in rows) for k in rows[0]}
print(f"{len(rows)} fresh processes, medians\n")
print("| first use of | wall time |")
print("|---|---|")
print(f"| character break iterator (graphemeClusters on non-ASCII text) | {m['breakIteratorFirstUse']:.0f} µs |")
print(f"| NFD normalizer (canonicallyEqual on non-ASCII text) | {m['nfdFirstUse']:.0f} µs |")
print(f"| first normalize(): compiles the five patterns | {m['normalizeFirst']:.0f} µs |")
print(f"| later normalize() of the same title | {m['normalizeLater']:.2f} µs |")
print(f"| **pattern compilation (first − later)** | **{m['normalizeFirst'] - m['normalizeLater']:.0f} µs** |")
PY
