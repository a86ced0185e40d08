#!/usr/bin/env bash
# Two or more caretaker builds side by side on one zenity entry, their runs
# alternating: every round empties the field (untimed, through the bus
# prober) before each build's run, and the builds' order flips every round,
# so that a machine whose speed drifts weighs on each build alike. Prints
# each build's median, mean and minimum whole-process time in ms.
#
#   bench/desktop_alternating.sh [-n ROUNDS] [-c COMMAND] LABEL=BINARY...
#     COMMAND: insert-text (default; a 100-character phrase), or any command
#     without a payload (get-focused-element, permission-status, ...)
set -euo pipefail
rounds=40
command=insert-text
while getopts "n:c:" option; do
  case $option in
    n) rounds=$OPTARG ;;
    c) command=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
(($# > 0)) || { echo "usage: $0 [-n ROUNDS] [-c COMMAND] LABEL=BINARY..." >&2; exit 2; }
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
start_entry Alternating
echo "load before: $(load)"
"$python" - "$probe" "$entry_pid" "$rounds" "$command" "$@" <<'PY'
import statistics, subprocess, sys, time
probe, pid, rounds, command = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
builds = [(label, binary, []) for label, _, binary in (v.partition("=") for v in sys.argv[5:])]
phrase = ("Please send the quarterly report to Maria before Friday, and copy the whole team on it as usual. " * 2)[:100]
arguments = ['{"text":"%s"}' % phrase] if command == "insert-text" else []
warmup = 3
for index in range(rounds + warmup):
    for label, binary, times in (builds if index % 2 == 0 else builds[::-1]):
        subprocess.run([sys.executable, probe, "clear", pid], stdout=subprocess.DEVNULL, check=True)
        start = time.perf_counter()
        answer = subprocess.run([binary, command] + arguments, stdout=subprocess.PIPE).stdout
        elapsed = (time.perf_counter() - start) * 1000
        if b'"success":true' not in answer:
            sys.exit(f"{label}: {answer[:300]!r}")
        if index >= warmup:
            times.append(elapsed)
print(f"{command}, {rounds} rounds (ms, whole process as a Python caller sees it)")
for label, binary, times in builds:
    print("%-12s median %6.2f  mean %6.2f  min %6.2f" % (label, statistics.median(times), statistics.mean(times), min(times)))
PY
echo "load after: $(load)"
