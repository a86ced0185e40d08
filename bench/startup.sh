#!/usr/bin/env bash
# Whole-process start-up cost: `caretaker permission-status` and an
# "invalid_json" run, against /bin/true in the same hyperfine run, plus peak
# resident memory. Prints a Markdown table.
#   usage: bench/startup.sh [path/to/caretaker]   (default build/release/caretaker)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/caretaker}
runs=${RUNS:-1000}
json=$(mktemp)
hyperfine -N --warmup 100 --runs "$runs" --export-json "$json" \
  '/bin/true' "$bin permission-status" "$bin insert-text {" >/dev/null 2>&1
rss() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n1; }
python3 - "$json" "$(rss "$bin" permission-status)" "$(rss "$bin" insert-text '{')" "$(rss /bin/true)" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["results"]
rss = {0: sys.argv[4], 1: sys.argv[2], 2: sys.argv[3]}
base = data[0]["median"]
print("| command | median | mean ± σ | × /bin/true (median) | peak RSS |")
print("|---|---|---|---|---|")
for i, r in enumerate(data):
    cmd = r["command"].replace("|", "\\|")
    print(f"| `{cmd}` | {r['median']*1000:.2f} ms | {r['mean']*1000:.2f} ± {r['stddev']*1000:.2f} ms | "
          f"{r['median']/base:.2f} | {int(rss[i])/1024:.1f} MB |")
PY
rm -f "$json"
