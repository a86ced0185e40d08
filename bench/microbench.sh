#!/usr/bin/env bash
# Runs the Google Benchmark binary (every bench/*_bench.cc) with repetitions
# and prints the medians as Markdown tables, one per measured behaviour, with
# the platform calls of one element description.
#   usage: bench/microbench.sh [build dir]   (default build-bench)
#   environment: REPETITIONS (default 7), FILTER (a --benchmark_filter regex, default all),
#                MIN_TIME (seconds per repetition, default 0.3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/caretaker_bench" --benchmark_repetitions="${REPETITIONS:-7}" --benchmark_report_aggregates_only=true \
  --benchmark_min_time="${MIN_TIME:-0.3}" --benchmark_filter="${FILTER:-.}" \
  --benchmark_out="$tmp/out.json" --benchmark_out_format=json >/dev/null 2>"$tmp/err"
grep -h "platform calls" "$tmp/err" || true
python3 - "$tmp/out.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
ctx = data["context"]
print(f"\nGoogle Benchmark: {ctx['num_cpus']} CPUs, load average at start "
      f"{', '.join(f'{x:.2f}' for x in ctx.get('load_avg', []))}; medians of "
      f"{data['benchmarks'][0].get('repetitions', '?')} repetitions")
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
rows = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    ns = b["real_time"] * scale[b["time_unit"]]
    rows[b["run_name"]] = (ns, b)

def show(ns):
    if ns >= 1e6: return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3: return f"{ns / 1e3:.1f} µs"
    return f"{ns:.0f} ns"

def table(title, header, lines):
    if not lines: return
    print(f"\n{title}\n\n| {' | '.join(header)} |\n|{'---|' * len(header)}")
    for line in lines: print(f"| {' | '.join(line)} |")

table("Fingerprint comparison (validateExpectedTarget, same window, both sides strongly normalised)",
      ["titles", "median per comparison"],
      [[b.get("label", name), show(ns)] for name, (ns, b) in rows.items() if "Fingerprint" in name])
table("describeElement (examples/textedit.json, focused field)", ["median", "platform calls"],
      [[show(ns), f"{b['platformCalls']:.0f}"] for name, (ns, b) in rows.items() if "Describe" in name])
table("resolveInsertionTarget (focused AXScrollArea, 8 groups × 25 elements, full 96-pop search)",
      ["tree", "median", "platform calls", "candidates considered"],
      [[b.get("label", ""), show(ns), f"{b['platformCalls']:.0f}", f"{b['candidates']:.0f}"]
       for name, (ns, b) in rows.items() if "Resolve" in name])
inserts = [(b["valueBytes"], ns, b) for name, (ns, b) in rows.items() if "InsertText" in name]
inserts.sort(key=lambda r: r[0])
lines = []
for i, (size, ns, b) in enumerate(inserts):
    marginal = "-" if i == 0 else f"{(ns - inserts[i-1][1]) / (size - inserts[i-1][0]):.2f} ns/B"
    lines.append([f"{size:,.0f} B", show(ns), f"{b['axValueReads']:.0f}", marginal])
table("insert-text in-process (runCommand on a fresh SimPlatform, scene file I/O excluded)",
      ["field value", "median per command", "AXValue reads", "marginal cost vs previous size"], lines)
table("Equality test of two equal 10,000,000-unit texts (distinct buffers)", ["function", "median"],
      [[("text::canonicallyEqual" if "Canonically" in name else "memcmp (floor)"), show(ns)]
       for name, (ns, b) in rows.items() if "Canonically" in name or "Memcmp" in name])
types = [(b["characters"], b.get("label", ""), ns) for name, (ns, b) in rows.items() if "TypeText" in name]
types.sort(key=lambda r: (r[1], r[0]))
table("type-text in-process (charDelayMs 0: pauses recorded, not taken)",
      ["text", "characters", "median per command", "per character"],
      [[label, f"{chars:,.0f}", show(ns), f"{ns / chars / 1e3:.2f} µs"] for chars, label, ns in types])
PY
