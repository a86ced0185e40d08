#!/usr/bin/env bash
# Whole-process start-up cost: `caretaker permission-status` and an
# "invalid_json" run, against /bin/true in the same hyperfine run, plus peak
# resident memory and, from `perf stat`, task-clock and page faults.
# Hyperfine runs one command's samples after the other, so the three run in
# ROUNDS rounds of RUNS samples, the order rotated every round, and each
# median is taken over all of a command's samples. Prints Markdown tables.
#   usage: bench/startup.sh [path/to/caretaker]   (default build/release/caretaker)
#   environment: ROUNDS (default 5), RUNS per round (default 200), PERF_RUNS (default 200)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/caretaker}
rounds=${ROUNDS:-5}
runs=${RUNS:-200}
perf_runs=${PERF_RUNS:-200}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

commands=('/bin/true' "$bin permission-status" "$bin insert-text {")
for ((r = 0; r < rounds; r++)); do
  order=()
  for ((i = 0; i < ${#commands[@]}; i++)); do order+=("${commands[(i + r) % ${#commands[@]}]}"); done
  hyperfine -N --warmup 50 --runs "$runs" --export-json "$tmp/round$r.json" "${order[@]}" >/dev/null 2>&1
done

# Peak RSS: the largest of five runs (it hardly varies).
rss() {
  local max=0 v
  for _ in 1 2 3 4 5; do
    v=$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n1)
    ((v > max)) && max=$v
  done
  echo "$max"
}
# perf stat: task-clock (ms), page faults and elapsed time (ms), each the mean of PERF_RUNS runs.
perfstat() {
  if ! perf stat -x, -r "$perf_runs" -e task-clock,page-faults -o "$tmp/perf" "$@" >/dev/null 2>&1; then
    echo "n/a,n/a"
    return
  fi
  awk -F, '/task-clock/ {t=$1} /page-faults/ {p=$1} END {printf "%.2f,%.0f\n", t, p}' "$tmp/perf"
}

{
  echo "true|$(rss /bin/true)|$(perfstat /bin/true)"
  echo "$bin permission-status|$(rss "$bin" permission-status)|$(perfstat "$bin" permission-status)"
  echo "$bin insert-text {|$(rss "$bin" insert-text '{')|$(perfstat "$bin" insert-text '{')"
} >"$tmp/extra"

python3 - "$tmp" "$rounds" "$runs" "${commands[@]}" <<'PY'
import glob, json, statistics, sys
tmp, rounds, runs, commands = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
times = {c: [] for c in commands}
for path in sorted(glob.glob(f"{tmp}/round*.json")):
    for r in json.load(open(path))["results"]:
        times[r["command"]].extend(r["times"])
extra = [line.rstrip("\n").split("|") for line in open(f"{tmp}/extra")]
base = statistics.median(times[commands[0]])
print(f"{rounds} rounds x {runs} runs per command (order rotated per round); medians over all samples\n")
print("| command | median | mean ± σ | × /bin/true (median) | peak RSS | task-clock | page faults |")
print("|---|---|---|---|---|---|---|")
for c, (_, rss, perf) in zip(commands, extra):
    t = times[c]
    task, faults = perf.split(",")
    name = c.replace("|", "\\|")
    print(f"| `{name}` | {statistics.median(t)*1000:.2f} ms | {statistics.mean(t)*1000:.2f} ± "
          f"{statistics.stdev(t)*1000:.2f} ms | {statistics.median(t)/base:.2f} | {int(rss)/1024:.1f} MB | "
          f"{task} ms | {faults} |")
PY
