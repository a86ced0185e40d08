#!/usr/bin/env bash
# Parallel runs on one scene: N `caretaker-sim insert-text` processes started
# at once on the example desktop's focused field, each inserting its own word.
# Prints how many runs answered success, how many words the field holds
# afterwards, the writes logged in the scene, and the wall time of the batch;
# repeated ROUNDS times on a fresh scene each.
#   usage: bench/sim_parallel_runs.sh [path/to/caretaker-sim]   (default build/release/caretaker-sim)
#   environment: RUNS (parallel runs per round, default 16), ROUNDS (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
sim=${1:-build/release/caretaker-sim}
runs=${RUNS:-16}
rounds=${ROUNDS:-5}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "| round | runs | answered success | words in the field | writes logged | wall |"
echo "|---|---|---|---|---|---|"
for ((round = 1; round <= rounds; round++)); do
  rm -rf "$tmp/scene" && mkdir "$tmp/scene"
  scene=$tmp/scene/scene.json
  cp examples/desktop.json "$scene"
  start=$(date +%s.%N)
  for ((i = 0; i < runs; i++)); do
    CARETAKER_SCENE=$scene "$sim" insert-text "{\"text\":\"word$i\"}" >"$tmp/out$i" &
  done
  wait
  end=$(date +%s.%N)
  python3 - "$scene" "$tmp" "$runs" "$round" "$start" "$end" <<'PY'
import json, pathlib, sys
scene, tmp, runs, round_, start, end = sys.argv[1], pathlib.Path(sys.argv[2]), int(sys.argv[3]), sys.argv[4], float(sys.argv[5]), float(sys.argv[6])
succeeded = sum(json.loads((tmp / f"out{i}").read_text()).get("success") is True for i in range(runs))
doc = json.loads(pathlib.Path(scene).read_text())
focused = doc["elements"]["systemWide"]["attributes"]["AXFocusedUIElement"]["element"]
value = doc["elements"][focused]["text"]["value"]
words = sum(f"word{i} " in value or value.endswith(f"word{i}") for i in range(runs))
writes = len(doc.get("log", {}).get("writes", []))
print(f"| {round_} | {runs} | {succeeded} | {words} | {writes} | {end - start:.2f} s |")
PY
done
