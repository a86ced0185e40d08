#!/usr/bin/env bash
# Which accessibility-bus calls one helper run makes: dbus-monitor on the
# accessibility bus while one command runs against a zenity entry holding
# "Hello world"; method calls sent by the helper, counted by interface.member.
#
#   bench/desktop_call_breakdown.sh [COMMAND [PAYLOAD]]   (default get-focused-element)
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
command=${1:-get-focused-element}
payload=${2:-}
start_entry Breakdown
"$python" "$probe" set "$entry_pid" "Hello world"
a11y=$(sed -n 's/^# a11y-bus=//p' "$CARETAKER_DESKTOP_DIR/env")
log=$(mktemp /tmp/caretaker-breakdown-XXXXXX)
dbus-monitor --address "$a11y" >"$log" 2>/dev/null &
monitor=$!
desktop_apps+=("$monitor")
sleep 0.5
"$caretaker" "$command" ${payload:+"$payload"} >/dev/null
sleep 0.5
kill "$monitor"
wait "$monitor" 2>/dev/null || true
# Nothing else calls while the helper runs: the sender with the most method
# calls is the helper. Properties.Get is counted per property too.
"$python" - "$log" <<'PY'
import collections, re, sys
calls, current = [], None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if line.startswith("method call "):
        fields = dict(re.findall(r"(\w+)=(\S+?)(?:;|\s|$)", line))
        current = {"sender": fields.get("sender"), "name": f"{fields.get('interface')}.{fields.get('member')}", "args": []}
        calls.append(current)
    elif line.startswith("   ") and current is not None:
        found = re.match(r'\s+string "(.*)"', line)
        if found:
            current["args"].append(found.group(1))
    else:
        current = None
senders = collections.Counter(c["sender"] for c in calls)
helper = senders.most_common(1)[0][0]
mine = [c for c in calls if c["sender"] == helper]
print(f"{len(mine)} method calls from {helper} (all senders: {dict(senders)})")
for name, n in collections.Counter(c["name"] for c in mine).most_common():
    print(f"{n:4d}  {name}")
print("Properties.Get by property:")
props = collections.Counter(".".join(c["args"][-2:]) for c in mine if c["name"].endswith("Properties.Get"))
for name, n in props.most_common():
    print(f"{n:4d}  {name}")
PY
rm -f "$log"
stop_entry
