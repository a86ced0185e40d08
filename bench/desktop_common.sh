# shellcheck shell=bash
# Shared by bench/desktop_*.sh (sourced): a private headless desktop of the
# script's own, stopped with everything started in it when the script exits,
# and small helpers to start and read a zenity entry.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
caretaker=${CARETAKER:-$root/build/release/caretaker}
python=/usr/bin/python3 # the system one: pyatspi and gi
probe=$root/bench/desktop_probe.py
[[ -x $caretaker ]] || ninja -C "$root/build/release" -j2 caretaker >/dev/null
CARETAKER_DESKTOP_DIR=$(mktemp -u /tmp/caretaker-desktop-bench-XXXXXX)
export CARETAKER_DESKTOP_DIR
desktop_apps=()
desktop_cleanup() {
  local pid
  for pid in "${desktop_apps[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash "$root/scripts/desktop/session.sh" stop
}
trap desktop_cleanup EXIT
eval "$(bash "$root/scripts/desktop/session.sh" start 2>/dev/null)"

# Starts a zenity entry and waits until its field has the focus; sets
# entry_pid and entry_window.
start_entry() {
  zenity --entry --title="${1:-Bench}" --text=Name >/dev/null 2>&1 &
  entry_pid=$!
  desktop_apps+=("$entry_pid")
  # Through xdotool and the bus prober, not pyatspi: a pyatspi client leaves
  # a connection behind in the application (see desktop_no_harm.sh).
  local tries=200
  entry_window=""
  while ((tries-- > 0)); do
    entry_window=$(xdotool getactivewindow 2>/dev/null) &&
      [[ $(xdotool getwindowpid "$entry_window" 2>/dev/null) == "$entry_pid" ]] && break
    entry_window=""
    sleep 0.1
  done
  [[ -n $entry_window ]] || { echo "zenity did not become active" >&2; return 1; }
  "$python" "$probe" text "$entry_pid" >/dev/null
}

stop_entry() {
  kill "$entry_pid" 2>/dev/null || true
  wait "$entry_pid" 2>/dev/null || true
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
