#!/usr/bin/env bash
# Whole-process time of inserting a 100-character phrase into a GTK entry
# (zenity --entry) on a private headless desktop, three ways, with hyperfine:
#   caretaker insert-text (focus lookup, target checks, spacing, read-back)
#   a bare pyatspi script (find the focused entry, insertText; no checks)
#   xdotool type at its default delay (12 ms per key)
# and, for scale, caretaker get-focused-element on the same field and
# caretaker permission-status (the helper's start on this desktop).
# Before every run the field is emptied through the accessibility bus
# (EditableText.SetTextContents "" by bench/desktop_probe.py, untimed), so
# each run inserts at offset 0 of an empty field. Each contender gets a fresh
# zenity (a pyatspi client leaves a connection behind in the application).
# Afterwards the field is read back to check the phrase arrived.
# The contenders run in ROUNDS rounds of RUNS runs each, the order rotated
# every round, and each median is taken over all of a contender's runs: a
# machine whose speed drifts while the script runs then weighs on every
# contender alike. The ratios the goals name are printed at the end.
#
#   [BEFORE=older/caretaker] [ROUNDS=3] bench/desktop_insert_speed.sh [RUNS]     (default 10)
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
runs=${1:-10}
rounds=${ROUNDS:-3}
out=${OUT:-/tmp/caretaker-desktop-insert-speed}
rm -rf "$out"
mkdir -p "$out"
phrase=$("$python" -c 'print(("Please send the quarterly report to Maria before Friday, and copy the whole team on it as usual. "*2)[:100])')
[[ ${#phrase} -eq 100 ]]

bench() { # name, command, round
  local name=$1 cmd=$2 round=$3
  start_entry "$name"
  echo "== $name, round $round (load $(load))"
  hyperfine -N --warmup 3 --runs "$runs" --prepare "$python $probe clear $entry_pid" \
    --export-json "$out/$name.$round.json" --command-name "$name" "$cmd" | grep -E "Time|Range"
  # The last run's outcome, once the application has settled.
  sleep 0.5
  local got
  got=$("$python" "$probe" text "$entry_pid")
  # caretaker's spacing adds one space after a word at the caret.
  if [[ $name == get-focused-element || $name == permission-status ]]; then :
  elif [[ $got == "\"$phrase\"" || $got == "\"$phrase \"" ]]; then echo "$name: field holds the phrase"; else echo "$name: field holds $got"; fi
  stop_entry
}

names=(caretaker ${BEFORE:+caretaker-before} pyatspi xdotool get-focused-element permission-status)
declare -A commands=(
  [caretaker]="$caretaker insert-text '{\"text\":\"$phrase\"}'"
  [caretaker-before]="${BEFORE:-} insert-text '{\"text\":\"$phrase\"}'"
  [pyatspi]="$python $root/bench/desktop_pyatspi_insert.py '$phrase'"
  [xdotool]="xdotool type '$phrase'"
  # For scale: the read-only describe of the same field (focus lookup and
  # the element's attributes, no write) that insert-text starts with.
  [get-focused-element]="$caretaker get-focused-element"
  # The helper's own start on this desktop (both connections, no element).
  [permission-status]="$caretaker permission-status"
)
for ((r = 0; r < rounds; r++)); do
  for ((i = 0; i < ${#names[@]}; i++)); do
    name=${names[(i + r) % ${#names[@]}]}
    bench "$name" "${commands[$name]}" "$r"
  done
done

echo "== medians over $rounds rounds of $runs runs (ms), load now $(load)"
"$python" - "$out" "${names[@]}" <<'PY'
import glob, json, statistics, sys
out, names = sys.argv[1], sys.argv[2:]
times = {}
for name in names:
    for path in glob.glob(f"{out}/{name}.*.json"):
        times.setdefault(name, []).extend(json.load(open(path))["results"][0]["times"])
median = {}
for name in names:
    t = [x * 1000 for x in times[name]]
    median[name] = statistics.median(t)
    print("%-20s median %7.1f  mean %7.1f ± %.1f  min %.1f  max %.1f  (%d runs)"
          % (name, median[name], statistics.mean(t), statistics.stdev(t), min(t), max(t), len(t)))
insert = median["caretaker"]
print("insert / permission-status %.2f (goal 1.5), insert / pyatspi %.3f (goal 0.15), insert / xdotool %.3f (goal 0.05)"
      % (insert / median["permission-status"], insert / median["pyatspi"], insert / median["xdotool"]))
PY
