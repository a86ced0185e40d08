#!/usr/bin/env bash
# The helper doing real work on a real Linux desktop, with no display needed:
# a private headless desktop (scripts/desktop/session.sh) with a GTK entry
# (zenity) and, later, a password dialog. Every command line and its response
# is printed, then the text the application itself reports when it closes.
#
#   scripts/demo-desktop.sh [path-to-caretaker]   (default build/release/caretaker)
set -euo pipefail
cd "$(dirname "$0")/.."

caretaker=${1:-build/release/caretaker}
bash scripts/install-deps.sh
if [[ ! -x $caretaker ]]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C build/release caretaker >/dev/null
  caretaker=build/release/caretaker
fi
caretaker=$(realpath "$caretaker")
python=/usr/bin/python3 # the system one, with pyatspi
lib=tests/desktop/desktop_lib.py

# A desktop of our own, ended whatever happens.
CARETAKER_DESKTOP_DIR=$(mktemp -u /tmp/caretaker-desktop-demo-XXXXXX)
export CARETAKER_DESKTOP_DIR
last=$(mktemp /tmp/caretaker-demo-desktop-XXXXXX.json)
apps=()
cleanup() {
  local pid
  for pid in "${apps[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash scripts/desktop/session.sh stop
  rm -f "$last"
}
trap cleanup EXIT
eval "$(bash scripts/desktop/session.sh start 2>/dev/null)"

source scripts/demo_output.sh
run() {
  printf '$ caretaker %s\n' "$(quote "$@")"
  "$caretaker" "$@" | tee "$last"
}
# The payload on standard input, as an integrator sends dictated text.
run_stdin() {
  local payload
  payload=$(cat)
  printf '$ caretaker %s --payload-stdin <<< %s\n' "$1" "$payload"
  "$caretaker" "$1" --payload-stdin <<<"$payload" | tee "$last"
}
# expectedTarget from the last response's targetInfo.
expected_target() {
  "$python" -c 'import json,sys
info = json.load(open(sys.argv[1])).get("targetInfo", {})
print(json.dumps({k: info[k] for k in ("pid", "bundleIdentifier", "windowId", "fingerprint") if k in info}))' "$last"
}
start_app() { # name, then the command; sets app_pid and app_window
  local name=$1
  shift
  "$@" >"$CARETAKER_DESKTOP_DIR/$name.out" 2>/dev/null &
  app_pid=$!
  apps+=("$app_pid")
  app_window=$("$python" "$lib" wait-ready "$app_pid" 20)
}
field() { "$python" "$lib" field "$1"; }

say "A headless desktop of our own: DISPLAY=$DISPLAY, its own session and accessibility buses, openbox."
run permission-status
run secure-input-status

say "A mail subject field (a GTK entry) holding \"Lunch\" has the focus."
start_app entry zenity --entry --title="New Message" --text=Subject --entry-text=Lunch
entry_pid=$app_pid entry_window=$app_window
run describe-frontmost-application
run get-focused-element '{"focusLookup":"single"}'
expected=$(expected_target)

say "Put the caret at the end and dictate \"with Sam\": spaced, verified by reading the field back."
run set-selection '{"range":{"location":5,"length":0}}'
run_stdin insert-text <<<"{\"text\":\"with Sam\",\"expectedTarget\":$expected}"

say "Select \"Lunch\" and replace it."
run set-selection '{"range":{"location":0,"length":5}}'
run replace-selection '{"text":"Dinner"}'
run get-selection

say "Or type, one key event per character, stopping if the focus moves."
run set-selection '{"range":{"location":16,"length":0}}'
run_stdin type-text <<<"{\"text\":\"at 8 😀\",\"expectedTarget\":{\"pid\":$entry_pid,\"windowId\":$entry_window}}"

say "Pasteboard, marked concealed for clipboard histories."
run write-pasteboard '{"text":"See you at eight.","sourceBundleIdentifier":"org.example.Dictation"}'

say "A password dialog takes the focus. The old target no longer matches..."
start_app password zenity --password --title=Login
password_pid=$app_pid
run_stdin insert-text <<<"{\"text\":\"hunter2\",\"expectedTarget\":$expected}"
say "...and a password field is never written."
run insert-text '{"text":"hunter2"}'
kill "$password_pid" 2>/dev/null || true
xdotool windowactivate "$entry_window" 2>/dev/null || true
"$python" "$lib" wait-ready "$entry_pid" 10 >/dev/null

say "Caps lock (the X server's keyboard state)."
run get-caps-lock-state
run set-caps-lock-state '{"capsLockEnabled":true}'
run set-caps-lock-state '{"capsLockEnabled":false}'

say "What the application holds:"
printf 'the subject field, read through the accessibility tree: %s\n' "$(field "$entry_pid" || echo '(unreadable)')"
xdotool key Return
for _ in $(seq 50); do kill -0 "$entry_pid" 2>/dev/null || break; sleep 0.1; done
printf 'zenity printed on Return: %s\n' "$("$python" -c 'import json,sys; print(json.dumps(open(sys.argv[1], encoding="utf-8").read().rstrip("\n"), ensure_ascii=False))' "$CARETAKER_DESKTOP_DIR/entry.out")"
