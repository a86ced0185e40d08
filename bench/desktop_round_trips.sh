#!/usr/bin/env bash
# What one run of each element command asks of the desktop, counted on the
# wire against a zenity entry holding "Hello world" (caret at the end), each
# command in a fresh process as the helper runs:
#   bus   method calls the helper sends on the accessibility bus (dbus-monitor)
#   uniq  how many of them are distinct (same object, method and arguments)
#   X11   requests the helper sends to the X server (bench/x11_request_counter.py,
#         a counting relay the helper's DISPLAY points at)
# BEFORE=path/to/an/older/caretaker puts that binary's counts beside; WINDOWS=n
# opens n more top-level windows (xmessage) first, to show whether the counts
# grow with the number of windows; WM=1 runs openbox as the window manager.
# OPCODES=file appends each run's X11 request opcodes to that file. With
# DRIVER (bench/desktop_round_trips, build-bench) also the in-process
# D-Bus round trips, both buses.
#
#   [BEFORE=...] [WINDOWS=n] [WM=1] bench/desktop_round_trips.sh
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
before=${BEFORE:-}
driver=${DRIVER:-}
a11y=$(sed -n 's/^# a11y-bus=//p' "$CARETAKER_DESKTOP_DIR/env")
real_display=${DISPLAY#:}
real_display=${real_display%%.*}

if [[ ${WM:-0} == 1 ]]; then
  openbox >/dev/null 2>&1 &
  desktop_apps+=("$!")
  sleep 1
fi
for ((i = 0; i < ${WINDOWS:-0}; i++)); do
  xmessage -geometry +$((i * 7))+$((i * 5)) "window $i" >/dev/null 2>&1 &
  desktop_apps+=("$!")
done

# The counting relay, as a free display number.
relay_display=$real_display
while [[ -e /tmp/.X11-unix/X$relay_display || -e /tmp/.X$relay_display-lock ]]; do relay_display=$((relay_display + 1)); done
relay_counts=$(mktemp /tmp/caretaker-xcount-XXXXXX)
"$python" "$root/bench/x11_request_counter.py" "$relay_display" "$real_display" "$relay_counts" &
relay=$!
desktop_apps+=("$relay")
cleanup_relay() { rm -f "/tmp/.X11-unix/X$relay_display" "$relay_counts"; }
for ((tries = 50; tries > 0; tries--)); do [[ -S /tmp/.X11-unix/X$relay_display ]] && break; sleep 0.1; done

start_entry RoundTrips
sleep 1 # the window manager's and the windows' own traffic settles
reset() { "$python" "$probe" set "$entry_pid" "Hello world"; }

# Prints "bus uniq x11 success" for one run of binary $1 with command $2 and payload $3.
count() {
  local binary=$1 log response x11 bus
  log=$(mktemp /tmp/caretaker-bus-XXXXXX)
  reset
  dbus-monitor --address "$a11y" "type='method_call'" >"$log" 2>/dev/null &
  local monitor=$!
  sleep 0.4
  : >"$relay_counts"
  response=$(DISPLAY=":$relay_display" "$binary" "$2" ${3:+"$3"})
  for ((tries = 50; tries > 0; tries--)); do [[ -s $relay_counts ]] && break; sleep 0.05; done
  x11=$(head -1 "$relay_counts" | cut -d' ' -f1)
  [[ -n ${OPCODES:-} ]] && echo "$2 $(basename "$binary") opcodes: $(head -1 "$relay_counts" | cut -d' ' -f2)" >>"$OPCODES"
  sleep 0.3
  kill "$monitor"
  wait "$monitor" 2>/dev/null || true
  bus=$("$python" - "$log" <<'PY'
import collections, re, sys
calls, current = [], None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if line.startswith("method call "):
        fields = dict(re.findall(r"(\w+)=(\S+?)(?:;|\s|$)", line))
        current = [fields.get("sender"), fields.get("destination"), fields.get("path"), fields.get("interface"), fields.get("member")]
        calls.append(current)
    elif line.startswith("   ") and current is not None:
        current.append(line.strip())
    else:
        current = None
senders = collections.Counter(c[0] for c in calls)
if not senders:
    print("0 0")
else:
    helper = senders.most_common(1)[0][0]
    mine = [tuple(c[1:]) for c in calls if c[0] == helper]
    print(len(mine), len(set(mine)))
PY
)
  rm -f "$log"
  echo "$bus ${x11:-?} $(grep -o '"success":[a-z]*' <<<"$response" | head -1 | cut -d: -f2)"
}

measure() { # command, payload
  local now old=""
  now=$(count "$caretaker" "$1" "${2:-}")
  [[ -n $before ]] && old=$(count "$before" "$1" "${2:-}")
  local rt=""
  if [[ -n $driver ]]; then
    reset
    rt=$("$driver" "$1" ${2:+"$2"} 2>&1 >/dev/null | sed -n 's/^roundTrips=//p')
  fi
  read -r b u x ok <<<"$now"
  if [[ -n $before ]]; then
    read -r ob ou ox ook <<<"$old"
    printf '| %-22s | %-44s | %3s / %3s | %3s / %3s | %4s / %4s | %s / %s |%s\n' "$1" "${2:-}" "$ob" "$b" "$ou" "$u" "$ox" "$x" "$ook" "$ok" "${rt:+ $rt |}"
  else
    printf '| %-22s | %-44s | %3s | %3s | %4s | %s |%s\n' "$1" "${2:-}" "$b" "$u" "$x" "$ok" "${rt:+ $rt |}"
  fi
}

target=$("$caretaker" get-focused-element | "$python" -c 'import json,sys
info = json.load(sys.stdin)["targetInfo"]
print(json.dumps({k: info[k] for k in ("pid", "bundleIdentifier", "windowId", "fingerprint")}, separators=(",", ":")))')
echo "load $(load); windows opened besides the entry: ${WINDOWS:-0}; window manager: $([[ ${WM:-0} == 1 ]] && echo openbox || echo none)"
if [[ -n $before ]]; then
  echo "| command | payload | bus calls (before / now) | distinct | X11 requests | success |${driver:+ round trips |}"
  echo "|---|---|---|---|---|---|${driver:+---|}"
else
  echo "| command | payload | bus calls | distinct | X11 requests | success |${driver:+ round trips |}"
  echo "|---|---|---|---|---|---|${driver:+---|}"
fi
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
kill "$relay" 2>/dev/null || true
cleanup_relay
