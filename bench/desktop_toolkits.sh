#!/usr/bin/env bash
# Element commands on each toolkit (GTK 3, GTK 4, Qt 5, Qt 6, Firefox ESR,
# Chromium): median wall time of RUNS fresh helper processes and the D-Bus
# round trips of one; then the first command against a freshly started
# Firefox. Starts its own desktop.
#
#   bench/desktop_toolkits.sh [RUNS]
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
driver=${DRIVER:-$root/build-bench/bench/desktop_round_trips}
if [[ ! -x $driver ]]; then
  cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCARETAKER_BUILD_BENCH=ON >/dev/null
  ninja -C "$root/build-bench" -j2 desktop_round_trips >/dev/null
fi
"$python" "$root/bench/desktop_toolkits.py" "$caretaker" "$driver" "${1:-10}"
