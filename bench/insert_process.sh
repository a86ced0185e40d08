#!/usr/bin/env bash
# Whole-process cost of `caretaker-sim insert-text` on a single-line
# AXTextField (examples/desktop.json's subject field) holding 100 B, 100 KB
# and 10 MB of ASCII text, caret at the end, the text in a value file beside
# the scene: hyperfine wall time (scene and value file copied fresh before
# every run with --prepare), then perf stat task-clock and page faults (median
# of PERF_RUNS runs, each on a fresh copy) and peak RSS. The largest size runs
# once more with the text inline in the scene's JSON (what parsing and writing
# megabytes of JSON cost the simulated desktop) and, with HUGEPAGES=1, once
# with glibc's malloc asked for transparent huge pages
# (GLIBC_TUNABLES=glibc.malloc.hugetlb=1). Prints a Markdown table.
#   usage: bench/insert_process.sh [path/to/caretaker-sim]   (default build/release/caretaker-sim)
#   environment: RUNS (hyperfine runs per size, default 20), PERF_RUNS (default 10),
#                SIZES (default "100 100000 10000000"), HUGEPAGES (default 0; 1 adds that row)
set -euo pipefail
cd "$(dirname "$0")/.."
sim=$(realpath "${1:-build/release/caretaker-sim}")
runs=${RUNS:-20}
perf_runs=${PERF_RUNS:-10}
sizes=${SIZES:-100 100000 10000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
payload='{"text":"hello"}'

cases=()
for size in $sizes; do cases+=("$size"); done
cases+=("${cases[-1]}:inline")
[[ ${HUGEPAGES:-0} == 1 ]] && cases+=("${cases[-2]}:hugetlb")

for case in "${cases[@]}"; do
  size=${case%%:*}
  tunables=
  form=file
  [[ $case == *:hugetlb ]] && tunables=glibc.malloc.hugetlb=1
  [[ $case == *:inline ]] && form=inline
  # The pristine scene lives in its own folder; every run gets a fresh copy
  # of that folder's files in the work folder.
  mkdir -p "$tmp/$case" "$tmp/work"
  [[ -f $tmp/$case/scene.json ]] || python3 bench/make_field_scene.py "$size" "$tmp/$case/scene.json" "$form"
  prepare="cp $tmp/$case/. $tmp/work -r"
  export CARETAKER_SCENE=$tmp/work/scene.json GLIBC_TUNABLES=$tunables
  # The response must be a success, or the figures mean nothing.
  rm -rf "$tmp/work"/* && $prepare
  "$sim" insert-text "$payload" | grep -q '"success":true' || { echo "insert-text failed: $case" >&2; exit 1; }

  hyperfine -N --warmup 2 --runs "$runs" --prepare "$prepare" \
    --export-json "$tmp/hyperfine-$case.json" "$sim insert-text $payload" >/dev/null 2>&1

  : >"$tmp/perf-$case.csv"
  for ((i = 0; i < perf_runs; i++)); do
    $prepare
    perf stat -x, -e task-clock,page-faults -o "$tmp/perf" "$sim" insert-text "$payload" >/dev/null
    awk -F, '/task-clock/ {t=$1} /page-faults/ {p=$1} END {printf "%s,%s\n", t, p}' "$tmp/perf" >>"$tmp/perf-$case.csv"
  done
  $prepare
  /usr/bin/time -f '%M' -o "$tmp/rss-$case" "$sim" insert-text "$payload" >/dev/null
  rm -rf "$tmp/work"/*
  unset GLIBC_TUNABLES
done

python3 - "$tmp" "${cases[@]}" <<'PY'
import json, statistics, sys
tmp, cases = sys.argv[1], sys.argv[2:]
print("| field value | median wall | mean ± σ | min | task-clock (median) | page faults (median) | peak RSS | wall per MB of value |")
print("|---|---|---|---|---|---|---|---|")
for case in cases:
    size = int(case.split(":")[0])
    t = json.load(open(f"{tmp}/hyperfine-{case}.json"))["results"][0]["times"]
    rows = [line.strip().split(",") for line in open(f"{tmp}/perf-{case}.csv")]
    task = statistics.median(float(r[0]) for r in rows)
    faults = statistics.median(float(r[1]) for r in rows)
    rss = int(open(f"{tmp}/rss-{case}").read().split()[-1]) / 1024
    label = f"{size:,} B" + (" (glibc.malloc.hugetlb=1)" if case.endswith(":hugetlb") else "") \
        + (" inline in the scene's JSON" if case.endswith(":inline") else "")
    per_mb = f"{statistics.median(t) * 1000 / (size / 1e6):.1f} ms" if size >= 100000 else "-"
    print(f"| {label} | {statistics.median(t)*1000:.2f} ms | {statistics.mean(t)*1000:.2f} ± {statistics.stdev(t)*1000:.2f} ms | "
          f"{min(t)*1000:.2f} ms | {task:.2f} ms | {faults:.0f} | {rss:.1f} MB | {per_mb} |")
PY
