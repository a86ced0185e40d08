#!/usr/bin/env bash
# D-Bus round trips of each element command against a zenity entry holding
# "Hello world" (caret at the end), each command in a fresh process as the
# helper runs: bench/desktop_round_trips (build-bench) runs the command
# in-process exactly as caretaker does and prints AtspiAccessibility::roundTrips().
#
#   bench/desktop_round_trips.sh
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
driver=${DRIVER:-$root/build-bench/bench/desktop_round_trips}
if [[ ! -x $driver ]]; then
  cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCARETAKER_BUILD_BENCH=ON >/dev/null
  ninja -C "$root/build-bench" -j2 desktop_round_trips >/dev/null
fi
start_entry RoundTrips
reset() { "$python" "$probe" set "$entry_pid" "Hello world"; }

measure() { # command, payload
  local err response ok
  reset
  err=$(mktemp)
  response=$("$driver" "$1" ${2:+"$2"} 2>"$err")
  ok=$(grep -o '"success":[a-z]*' <<<"$response" | head -1)
  printf '| %-26s | %-58s | %3s | %s |\n' "$1" "${2:-}" "$(sed -n 's/^roundTrips=//p' "$err")" "$ok"
  rm -f "$err"
}
target=$("$caretaker" get-focused-element | "$python" -c 'import json,sys
info = json.load(sys.stdin)["targetInfo"]
print(json.dumps({k: info[k] for k in ("pid", "bundleIdentifier", "windowId", "fingerprint")}, separators=(",", ":")))')
echo "| command | payload | round trips | outcome |"
echo "|---|---|---|---|"
measure permission-status
measure get-focused-element
measure get-focused-element '{"focusLookup":"single"}'
measure describe-focused-element
measure get-selection
measure set-selection '{"range":{"location":0,"length":5}}'
measure insert-text '{"text":"again"}'
measure insert-text "{\"text\":\"again\",\"expectedTarget\":$target}"
measure replace-selection '{"text":"Howdy","range":{"location":0,"length":5}}'
measure replace-selection '{"text":"Howdy"}'
stop_entry
