#!/usr/bin/env bash
# Keys in flight at a focus change: RUNS times, caretaker type-text into the
# user field of a zenity form while a Tab moves the focus to its password
# field; prints how many characters reached the password field per run.
#
#   bench/desktop_keys_in_flight.sh [RUNS]   (default 20; CARETAKER=path for another binary)
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
runs=${1:-20}
echo "load $(load)"
"$python" "$root/bench/desktop_keys_in_flight.py" "$caretaker" "$runs"
echo "load $(load)"
