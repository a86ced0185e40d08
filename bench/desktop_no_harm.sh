#!/usr/bin/env bash
# The application's health after many helper runs against it: GetText latency
# (one long-lived accessibility-bus client) and RSS of a zenity entry, fresh
# and after RUNS `caretaker get-focused-element`; for contrast a second zenity
# after 250 and 500 short-lived pyatspi clients.
#
#   bench/desktop_no_harm.sh [RUNS]   (default 1000)
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
runs=${1:-1000}
# C and B first, in the background (A ends up focused and active: caretaker
# asks for the focused element).
start_entry NoHarmC
pid_c=$entry_pid
start_entry NoHarmB
pid_b=$entry_pid
start_entry NoHarmA
pid_a=$entry_pid
"$python" "$root/bench/desktop_no_harm.py" "$caretaker" "$pid_a" "$pid_b" "$pid_c" "$runs"
