#!/usr/bin/env bash
# Whole-process time of inserting a 100-character phrase into a GTK entry
# (zenity --entry) on a private headless desktop, three ways, with hyperfine:
#   caretaker insert-text (focus lookup, target checks, spacing, read-back)
#   a bare pyatspi script (find the focused entry, insertText; no checks)
#   xdotool type at its default delay (12 ms per key)
# and, for scale, caretaker get-focused-element on the same field.
# Before every run the field is emptied through the accessibility bus
# (EditableText.SetTextContents "" by bench/desktop_probe.py, untimed), so
# each run inserts at offset 0 of an empty field. Each contender gets a fresh
# zenity. Afterwards the field is read back to check the phrase arrived.
#
#   [BEFORE=older/caretaker] bench/desktop_insert_speed.sh [RUNS]     (default 30)
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
runs=${1:-30}
out=${OUT:-/tmp/caretaker-desktop-insert-speed}
mkdir -p "$out"
phrase=$("$python" -c 'print(("Please send the quarterly report to Maria before Friday, and copy the whole team on it as usual. "*2)[:100])')
[[ ${#phrase} -eq 100 ]]

bench() { # name, command
  local name=$1 cmd=$2
  start_entry "$name"
  echo "== $name (load $(load))"
  hyperfine -N --warmup 3 --runs "$runs" --prepare "$python $probe clear $entry_pid" \
    --export-json "$out/$name.json" --command-name "$name" "$cmd"
  # The last run's outcome, once the application has settled.
  sleep 0.5
  local got
  got=$("$python" "$probe" text "$entry_pid")
  # caretaker's spacing adds one space after a word at the caret.
  if [[ $name == get-focused-element || $name == permission-status ]]; then :
  elif [[ $got == "\"$phrase\"" || $got == "\"$phrase \"" ]]; then echo "$name: field holds the phrase"; else echo "$name: field holds $got"; fi
  stop_entry
}

bench caretaker "$caretaker insert-text '{\"text\":\"$phrase\"}'"
[[ -n ${BEFORE:-} ]] && bench caretaker-before "$BEFORE insert-text '{\"text\":\"$phrase\"}'"
bench pyatspi "$python $root/bench/desktop_pyatspi_insert.py '$phrase'"
bench xdotool "xdotool type '$phrase'"
# For scale: the read-only describe of the same field (focus lookup and the
# element's attributes, no write) that insert-text starts with.
bench get-focused-element "$caretaker get-focused-element"
# The helper's own start on this desktop (both connections, no element).
bench permission-status "$caretaker permission-status"

echo "== medians (ms), load now $(load)"
for name in caretaker ${BEFORE:+caretaker-before} pyatspi xdotool get-focused-element permission-status; do
  "$python" -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%-10s median %7.1f  mean %7.1f ± %.1f  min %.1f  max %.1f" % (sys.argv[2], r["median"]*1000, r["mean"]*1000, r["stddev"]*1000, r["min"]*1000, r["max"]*1000))' "$out/$name.json" "$name"
done
