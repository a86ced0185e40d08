#!/usr/bin/env bash
# Runs the helper against native Wayland applications on private headless
# Wayland sessions, one session per kind:
#
#   tests/desktop/wayland/run.sh <path-to-caretaker> [kind[:scenario,...] ...]
#
# Kinds: sway (virtual keyboard and data control, no X), sway-xwayland (the
# same with Xwayland and DISPLAY set), weston (a compositor with neither
# protocol). Each kind gets a fresh session (scripts/desktop/wayland_session.sh)
# that is stopped whatever happens. The seat keeper is the test tool built
# next to the helper (tests/caretaker-seat-keeper), or $CARETAKER_WAYLAND_KEEPER.
set -uo pipefail

if (($# < 1)); then
  echo "usage: $0 <path-to-caretaker> [kind[:scenario,...] ...]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../../.." && pwd)
caretaker=$(realpath -e "$1" 2>/dev/null) || { echo "FAIL: no helper binary at $1" >&2; exit 2; }
shift
keeper=${CARETAKER_WAYLAND_KEEPER:-$(dirname "$caretaker")/tests/caretaker-seat-keeper}
[[ -x $keeper ]] || { echo "FAIL: no seat keeper at $keeper (build the tests)" >&2; exit 2; }
export CARETAKER_WAYLAND_KEEPER=$keeper
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || { echo "FAIL: python3-pyatspi is not installed" >&2; exit 2; }
for tool in sway weston Xwayland wl-paste wl-copy; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)" >&2; exit 2; }
done

runs=("$@")
((${#runs[@]})) || runs=(sway sway-xwayland weston)
session=$root/scripts/desktop/wayland_session.sh
status=0
for run in "${runs[@]}"; do
  kind=${run%%:*}
  names=()
  [[ $run == *:* ]] && IFS=, read -r -a names <<<"${run#*:}"
  CARETAKER_WAYLAND_DIR=$(mktemp -u /tmp/caretaker-wayland-test-XXXXXX)
  export CARETAKER_WAYLAND_DIR
  trap 'bash "$session" stop' EXIT
  trap 'exit 130' INT TERM
  started=$EPOCHREALTIME
  if ! env_lines=$(bash "$session" start "$kind"); then
    echo "FAIL: the $kind session did not start"
    status=1
    continue
  fi
  awk -v a="$started" -v b="$EPOCHREALTIME" -v k="$kind" 'BEGIN { printf "%s session up in %.1f s\n", k, b - a }'
  (
    eval "$env_lines"
    exec timeout 600 "$python" "$root/tests/desktop/wayland/wayland_scenarios.py" "$caretaker" "$kind" "${names[@]}"
  ) &
  child=$!
  trap 'kill -TERM "$child" 2>/dev/null; exit 130' INT TERM
  wait "$child"
  result=$?
  ((result == 124)) && echo "FAIL: the $kind scenarios did not finish within 600 s"
  ((result != 0)) && status=1
  bash "$session" stop
  trap - EXIT
done
exit "$status"
