#!/usr/bin/env bash
# Typing and insertion on a Wayland session: a private headless sway
# (scripts/desktop/wayland_session.sh, with the seat keeper built with the
# tests) and a native Wayland GTK 3 entry (zenity, GDK_BACKEND=wayland).
# Types the hard phrase RUNS times with caretaker type-text (default 4 ms
# pause, and 0 ms) and with wtype (no delay, and -d 4), emptying the field
# before each run and reading it back through the accessibility bus; then
# times caretaker insert-text of 100 characters into the emptied field.
#
#   bench/wayland_typing.sh [RUNS]   (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
caretaker=${CARETAKER:-$root/build/release/caretaker}
keeper=${CARETAKER_WAYLAND_KEEPER:-$(dirname "$caretaker")/tests/caretaker-seat-keeper}
[[ -x $caretaker && -x $keeper ]] || ninja -C "$root/build/release" -j2 caretaker caretaker-seat-keeper >/dev/null
command -v wtype >/dev/null || { echo "wtype is not installed (apt-get install wtype)" >&2; exit 1; }
runs=${1:-20}
export CARETAKER_WAYLAND_KEEPER=$keeper
CARETAKER_WAYLAND_DIR=$(mktemp -u /tmp/caretaker-wayland-bench-XXXXXX)
export CARETAKER_WAYLAND_DIR
trap 'bash "$root/scripts/desktop/wayland_session.sh" stop' EXIT
eval "$(bash "$root/scripts/desktop/wayland_session.sh" start sway 2>/dev/null)"
zenity --entry --title=Typing --text=Name >/dev/null 2>&1 &
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 "$root/bench/wayland_typing.py" "$caretaker" "$!" "$runs"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
