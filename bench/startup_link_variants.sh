#!/usr/bin/env bash
# What other ways of linking the production binary would do to its start-up:
# relinks the Release tree's caretaker objects (nothing is rebuilt, the tree
# is left as it is) as it is linked now (PIE, libstdc++/libgcc static),
# without PIE, and fully static, into a temporary folder, then compares them
# with /bin/true: hyperfine medians (rounds with the order rotated, as
# bench/startup.sh does), instructions (callgrind), page faults and peak RSS.
#   usage: bench/startup_link_variants.sh [build dir]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-bench}")
rounds=${ROUNDS:-5}
runs=${RUNS:-200}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The link line ninja uses for caretaker, with its output renamed.
link=$(ninja -C "$build" -t commands caretaker | tail -n1 | sed -e 's/^: && //' -e 's/ && :$//')
(cd "$build" && eval "${link/-o caretaker/-o $tmp/caretaker-pie}")
(cd "$build" && eval "${link/-o caretaker/-no-pie -o $tmp/caretaker-nopie}")
(cd "$build" && eval "${link/-o caretaker/-static -o $tmp/caretaker-static}") 2>/dev/null

variants=(/bin/true "$tmp/caretaker-pie permission-status" "$tmp/caretaker-nopie permission-status"
  "$tmp/caretaker-static permission-status")
for ((r = 0; r < rounds; r++)); do
  order=()
  for ((i = 0; i < ${#variants[@]}; i++)); do order+=("${variants[(i + r) % ${#variants[@]}]}"); done
  hyperfine -N --warmup 50 --runs "$runs" --export-json "$tmp/round$r.json" "${order[@]}" >/dev/null 2>&1
done
for v in "${variants[@]}"; do
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" $v >/dev/null 2>&1
  ir=$(awk '/^(summary|totals):/ {print $2; exit}' "$tmp/cg.out")
  # shellcheck disable=SC2086
  faults=$(perf stat -x, -r 50 -e page-faults $v 2>&1 >/dev/null | awk -F, '/page-faults/ {print $1}')
  # shellcheck disable=SC2086
  rss=$(/usr/bin/time -f '%M' $v 2>&1 >/dev/null | tail -n1)
  echo "$v|$ir|$faults|$rss"
done >"$tmp/extra"
python3 - "$tmp" "${variants[@]}" <<'PY'
import glob, json, statistics, sys
tmp, variants = sys.argv[1], sys.argv[2:]
times = {v: [] for v in variants}
for path in glob.glob(f"{tmp}/round*.json"):
    for r in json.load(open(path))["results"]:
        times[r["command"]].extend(r["times"])
extra = {l.split("|")[0]: l.rstrip("\n").split("|")[1:] for l in open(f"{tmp}/extra")}
base = statistics.median(times[variants[0]])
print("| binary | median | × /bin/true | instructions | page faults | peak RSS |")
print("|---|---|---|---|---|---|")
for v in variants:
    ir, faults, rss = extra[v]
    label = v.split("/")[-1]
    print(f"| `{label}` | {statistics.median(times[v])*1000:.2f} ms | {statistics.median(times[v])/base:.2f} | "
          f"{int(ir):,} | {faults} | {int(rss)/1024:.1f} MB |")
PY
