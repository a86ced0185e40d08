#!/usr/bin/env bash
# Where one caretaker-sim insert-text run spends its time: the binary's own
# load / command / save sequence, each sample in a fresh process
# (bench/insert_text_breakdown.cc), on the scenes bench/insert_process.sh
# times with the value inline in the scene (bench/make_field_scene.py), RUNS
# samples per field size, medians.
# Prints a Markdown table per size.
#   usage: bench/insert_breakdown.sh [build dir]   (default build-bench)
#   environment: RUNS (default 5), SIZES (default "100 100000 10000000")
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${RUNS:-5}
sizes=${SIZES:-100 100000 10000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in $sizes; do
  python3 bench/make_field_scene.py "$size" "$tmp/scene-$size.json" inline
  for ((i = 0; i < runs; i++)); do "$build/bench/insert_text_breakdown" "$tmp/scene-$size.json"; done
done >"$tmp/samples"
python3 - "$tmp/samples" <<'PY'
import json, statistics, sys
from collections import defaultdict
samples = defaultdict(list)
for line in open(sys.argv[1]):
    row = json.loads(line)
    samples[row["fieldUnits"]].append(row)
for size, rows in samples.items():
    ok = all(r["success"] for r in rows)
    total = statistics.median(sum(p["ms"] for p in r["phases"][:3]) for r in rows)
    print(f"\n**{size:,} B field value** ({len(rows)} fresh processes, medians; load + command + save "
          f"{total:.2f} ms; AXValue reads by the command: {rows[0]['axValueReads']}; every run succeeded: {ok})\n")
    print("| phase | wall time | page faults | allocations ≥ 1 MiB (MiB each) |")
    print("|---|---|---|---|")
    for i, phase in enumerate(rows[0]["phases"]):
        name = phase["name"]
        ms = statistics.median(r["phases"][i]["ms"] for r in rows)
        faults = statistics.median(r["phases"][i]["pageFaults"] for r in rows)
        large = rows[-1]["phases"][i]["largeAllocationsMiB"]
        listed = f"{len(large)}: " + ", ".join(f"{x:g}" for x in large) if large else "none"
        label = name if not name.startswith("warm") else "&nbsp;&nbsp;" + name
        print(f"| {label} | {ms:.2f} ms | {faults:.0f} | {listed} |")
PY
