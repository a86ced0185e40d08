#!/usr/bin/env bash
# The longest run of the helper under each desktop fault: a display socket
# that never answers, the X server stopped (SIGSTOP), an application that
# answers one request every 180 ms, a clipboard owner that trickles its text,
# standard output closed or a pipe nobody reads. Each case runs RUNS times;
# a run still going after 20 s is killed and shown as "killed".
#
#   bench/fault_runs.sh [RUNS]   (default 3; CARETAKER=<binary> to measure another build)
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
runs=${1:-3}
start_entry Faults
xvfb=$(sed -n 's/^# xvfb-pid=//p' "$CARETAKER_DESKTOP_SESSION/env")
echo "load before: $(load)"
"$python" "$root/bench/fault_runs.py" "$caretaker" "$xvfb" "$entry_pid" "$runs"
echo "load after: $(load)"
