#!/usr/bin/env bash
# Typing reliability: caretaker type-text (default 4 ms pause, and 0 ms)
# against xdotool type (--delay 4, 1, 0) of a hard phrase into a zenity entry;
# the field is emptied before each run and read back after it through the
# accessibility bus. Prints how many runs arrived intact.
#
#   bench/desktop_typing.sh [RUNS]   (default 20)
#
# CARETAKER_TYPING_PHRASE=text types another phrase; CARETAKER_TYPING_MODES
# picks the typists (default: caretaker caretaker:0 xdotool:4 xdotool:1
# xdotool:0).
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
runs=${1:-20}
start_entry Typing
echo "load $(load)"
# shellcheck disable=SC2086 # the modes are words
"$python" "$root/bench/desktop_typing.py" "$caretaker" "$entry_pid" "$entry_window" "$runs" \
  ${CARETAKER_TYPING_MODES:-caretaker caretaker:0 xdotool:4 xdotool:1 xdotool:0}
echo "load $(load)"
stop_entry
