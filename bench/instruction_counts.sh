#!/usr/bin/env bash
# Exact instruction counts (callgrind) of the small cases: repeatable to the
# instruction, unlike wall time on a shared machine. Each case runs in its
# own process under valgrind with collection on only around the measured
# calls (bench/instruction_counts.cc). The calls into the simulated platform
# (caretaker::platform::sim) are summed from the call graph, so the helper's
# own share shows apart from the simulator's bookkeeping. Prints a Markdown table.
#   usage: bench/instruction_counts.sh [build dir]   (default build-bench)
#   environment: CASES (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
driver=$build/bench/instruction_counts
cases=${CASES:-fingerprint-ascii fingerprint-decorated title-first-use title-later describe resolve resolve-lookalike \
  insert-100 insert-100000 insert-10000000 type-1000 type-5000 type-10000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for c in $cases; do
  calls=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$tmp/$c.out" "$driver" "$c" 2>/dev/null)
  echo "$c $calls $tmp/$c.out"
done >"$tmp/list"

python3 - "$tmp/list" <<'PY'
import re, sys

def costs(path):
    """Total instructions, and those spent in calls from helper code into the sim."""
    names, fn, cfn, arc, total, in_sim = {}, None, None, False, 0, 0
    sim = re.compile(r"caretaker::platform::sim::")
    def name(tok):
        m = re.match(r"\((\d+)\)(?: (.*))?", tok)
        if not m: return tok
        if m.group(2) is not None: names[m.group(1)] = m.group(2)
        return names.get(m.group(1), "?")
    for line in open(path):
        if line.startswith(("summary:", "totals:")) and not total: total = int(line.split()[1])
        elif line.startswith("fn="): fn = name(line[3:].rstrip("\n"))
        elif line.startswith("cfn="): cfn = name(line[4:].rstrip("\n"))
        elif line.startswith("calls="): arc = True
        elif arc:
            arc = False
            if cfn and sim.search(cfn) and not (fn and sim.search(fn)): in_sim += int(line.split()[1])
    return total, in_sim

print("| case | measured calls | instructions per call | of which in the simulated platform | helper's own | per unit (helper's own) |")
print("|---|---|---|---|---|---|")
previous_insert = None
for line in open(sys.argv[1]):
    case, calls, path = line.split()
    calls = int(calls)
    total, in_sim = costs(path)
    per, sim_per = total / calls, in_sim / calls
    own = per - sim_per
    unit = "-"
    if case.startswith("insert-"):
        size = int(case[7:])
        if previous_insert:
            unit = f"{(own - previous_insert[1]) / (size - previous_insert[0]):,.2f} per added byte of value"
        previous_insert = (size, own)
    elif case.startswith("type-"): unit = f"{own / int(case[5:]):,.0f} per character"
    print(f"| {case} | {calls} | {per:,.0f} | {sim_per:,.0f} ({100 * sim_per / per:.0f}%) | {own:,.0f} | {unit} |")
PY
