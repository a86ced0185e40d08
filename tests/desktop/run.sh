#!/usr/bin/env bash
# Runs the helper against real applications on a private headless desktop.
#
#   tests/desktop/run.sh <path-to-caretaker> [scenario ...]
#
# Starts a fresh desktop (scripts/desktop/session.sh, in its own state folder,
# so runs do not share anything), runs the scenarios of
# tests/desktop/scenarios.py (all, or the ones named), and stops the desktop
# whatever happens. Exits non-zero on any failure. CARETAKER_DESKTOP_VERBOSE=1
# prints every helper command and response.
set -uo pipefail

if (($# < 1)); then
  echo "usage: $0 <path-to-caretaker> [scenario ...]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
caretaker=$(realpath -e "$1" 2>/dev/null) || { echo "FAIL: no helper binary at $1" >&2; exit 2; }
shift
python=/usr/bin/python3 # the system one: pyatspi is a Debian package
"$python" -c 'import pyatspi' 2>/dev/null || { echo "FAIL: python3-pyatspi is not installed" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "FAIL: xdotool is not installed" >&2; exit 2; }

CARETAKER_DESKTOP_DIR=$(mktemp -u /tmp/caretaker-desktop-test-XXXXXX)
export CARETAKER_DESKTOP_DIR
session=$root/scripts/desktop/session.sh
trap 'bash "$session" stop' EXIT
trap 'exit 130' INT TERM # until the scenarios start

started=$EPOCHREALTIME
if ! env_lines=$(bash "$session" start); then
  echo "FAIL: the private desktop did not start" >&2
  exit 1
fi
eval "$env_lines"
awk -v a="$started" -v b="$EPOCHREALTIME" -v d="$DISPLAY" 'BEGIN { printf "desktop up in %.1f s on DISPLAY=%s\n", b - a, d }'

# In the background, so that a signal to this script stops the run at once
# (bash runs traps only between foreground commands).
timeout 900 "$python" "$root/tests/desktop/scenarios.py" "$caretaker" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; exit 130' INT TERM
wait "$child"
status=$?
((status == 124)) && echo "FAIL: the scenarios did not finish within 900 s"
exit "$status"
