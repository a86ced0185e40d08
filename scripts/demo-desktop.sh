#!/usr/bin/env bash
# The helper doing real work on a real Linux desktop, with no display needed:
# a private headless desktop (scripts/desktop/session.sh) with GTK applications
# from Debian (zenity). Three roads into a field, as a dictation application
# takes them: direct insertion into a single-line entry, the guarded paste into
# a multi-line text view, and typing; then a password dialog that nothing is
# written into, caps lock, and the example client doing the whole recipe. Every
# command line is printed with its response, then the text the applications
# themselves hold.
#
#   scripts/demo-desktop.sh [path-to-caretaker]   (default: built here)
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what the demo needs: the build tools and libraries, the headless
# desktop and its applications (not the test tools).
bash scripts/install-deps.sh --demo
if (($# > 0)); then
  caretaker=$1
else
  # The test build when there is one, else a build of the helper alone.
  build=build/release
  if [[ ! -f $build/build.ninja ]]; then
    build=build/demo
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCARETAKER_BUILD_TESTS=OFF >/dev/null
  fi
  echo "Building the helper in $build ..."
  ninja -C "$build" caretaker >/dev/null
  caretaker=$build/caretaker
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
if ! env_lines=$(bash scripts/desktop/session.sh start 2>"$last"); then
  # session.sh says which part failed and shows the end of its log.
  echo "The private desktop could not be started:" >&2
  cat "$last" >&2
  exit 1
fi
eval "$env_lines"

source scripts/demo_output.sh
show() { show_response <"$last"; }
run() {
  printf '\n$ caretaker %s\n' "$(quote "$@")"
  "$caretaker" "$@" >"$last"
  show
}
# The payload on standard input, as an integrator sends dictated text.
run_stdin() {
  local payload
  payload=$(cat)
  printf '\n$ caretaker %s --payload-stdin <<< %s\n' "$1" "$(quote "$payload")"
  "$caretaker" "$1" --payload-stdin <<<"$payload" >"$last"
  show
}
# The identity (pid, bundleIdentifier, windowId, fingerprint) of the last
# response's targetInfo: an expectedTarget, or a pasteGuard.
identity() {
  "$python" -c 'import json,sys
info = json.load(open(sys.argv[1])).get("targetInfo", {})
print(json.dumps({k: info[k] for k in ("pid", "bundleIdentifier", "windowId", "fingerprint") if k in info}, ensure_ascii=False))' "$last"
}
# Starts an application and waits until a text field of it has the focus
# (a dialog that opens with the focus on its buttons: the first element of
# the role given is focused). Sets app_pid and app_window.
start_app() { # name, role to focus or "", then the command
  local name=$1 role=$2
  shift 2
  "$@" >"$CARETAKER_DESKTOP_DIR/$name.out" 2>/dev/null &
  app_pid=$!
  apps+=("$app_pid")
  app_window=$("$python" "$lib" wait-ready "$app_pid" 20 $role)
}
# What an application's focused text element holds, read through the
# accessibility tree (not through the helper).
holds() { "$python" "$lib" field "$1" || echo '(unreadable)'; }
wait_for_text() { # pid, text: until the application's field holds it (5 s at most)
  local _
  for _ in $(seq 50); do
    [[ $(holds "$1") == *"$2"* ]] && return 0
    sleep 0.1
  done
}

say "A headless desktop of our own: DISPLAY=$DISPLAY, its own session and accessibility buses, openbox."
say "The helper writes one JSON line per run; below, each response is shown one field a line."
run permission-status
run secure-input-status

say "Road 1, direct insertion: a mail subject field (a GTK entry) holding \"Lunch\" has the focus."
start_app entry "" zenity --entry --title="New Message" --text=Subject --entry-text=Lunch
entry_pid=$app_pid entry_window=$app_window
run get-focused-element '{"focusLookup":"single"}'
expected=$(identity)
say "GTK selected the whole entry when it took the focus: a phrase would replace \"Lunch\". Put the caret at the end first."
run_stdin set-selection <<<"{\"range\":{\"location\":5,\"length\":0},\"expectedTarget\":$expected}"
say "Dictate \"with Sam\": inserted with a space before it, verified by reading the field back."
run_stdin insert-text <<<"{\"text\":\"with Sam\",\"expectedTarget\":$expected}"
say "Select \"Lunch\" and replace it."
run set-selection '{"range":{"location":0,"length":5}}'
run replace-selection '{"text":"Dinner"}'
run get-selection

say "Road 2, the guarded paste: a notes window (a multi-line GTK text view) takes the focus."
start_app notes text zenity --text-info --editable --title=Notes
notes_pid=$app_pid notes_window=$app_window
run describe-frontmost-application
guard=$(identity)
say "The paste guard is the application in front as a whole (describe-frontmost-application), never the element."
run_stdin insert-text <<<'{"text":"See you at eight."}'
say "A multi-line field is not written directly (formatting would be lost): the clipboard, then the paste."
run_stdin write-pasteboard <<<'{"text":"See you at eight.","sourceBundleIdentifier":"org.example.Dictation"}'
run_stdin trigger-paste-shortcut <<<"{\"text\":\"See you at eight.\",\"pasteGuard\":$guard}"
wait_for_text "$notes_pid" "See you at eight."
printf '\nthe text view, read through the accessibility tree: %s\n' "$(holds "$notes_pid")"
say "Posted is all the helper can say about a paste; the text view shows it landed."

say "Road 3, typing: one key press per character, stopping if the focus moves. Return starts a new line."
run_stdin type-text <<<"{\"text\":\"\\nThanks! 😀\",\"expectedTarget\":{\"pid\":$notes_pid,\"windowId\":$notes_window}}"
wait_for_text "$notes_pid" "Thanks!"
printf '\nthe text view, read through the accessibility tree: %s\n' "$(holds "$notes_pid")"

say "The guard names the notes window: with the mail entry in front again, nothing is pasted."
xdotool windowactivate "$entry_window" 2>/dev/null || true
"$python" "$lib" wait-ready "$entry_pid" 10 >/dev/null
run_stdin trigger-paste-shortcut <<<"{\"text\":\"See you at eight.\",\"pasteGuard\":$guard}"

say "A password dialog takes the focus. The old target no longer matches..."
start_app password "" zenity --password --title=Login
password_pid=$app_pid
run_stdin insert-text <<<"{\"text\":\"hunter2\",\"expectedTarget\":$expected}"
say "...and a password field is never written."
run_stdin insert-text <<<'{"text":"hunter2"}'
kill "$password_pid" 2>/dev/null || true
xdotool windowactivate "$entry_window" 2>/dev/null || true
"$python" "$lib" wait-ready "$entry_pid" 10 >/dev/null

say "Caps lock (the X server's keyboard state)."
run get-caps-lock-state
run set-caps-lock-state '{"capsLockEnabled":true}'
run set-caps-lock-state '{"capsLockEnabled":false}'

say "The example client (examples/dictate.py) takes the roads in order by itself: direct insertion here."
run_stdin set-selection <<<'{"range":{"location":16,"length":0}}'
printf '\n$ examples/dictate.py --helper caretaker "at eight"\n'
"$python" examples/dictate.py --helper "$caretaker" "at eight" | sed 's/^/    /'

say "What the applications hold, read through the accessibility tree:"
xdotool windowactivate "$notes_window" 2>/dev/null || true
"$python" "$lib" wait-ready "$notes_pid" 10 >/dev/null
printf 'the text view: %s\n' "$(holds "$notes_pid")"
xdotool windowactivate "$entry_window" 2>/dev/null || true
"$python" "$lib" wait-ready "$entry_pid" 10 >/dev/null
printf 'the subject field: %s\n' "$(holds "$entry_pid")"
xdotool key Return
for _ in $(seq 50); do kill -0 "$entry_pid" 2>/dev/null || break; sleep 0.1; done
printf 'zenity printed on Return: %s\n' "$("$python" -c 'import json,sys; print(json.dumps(open(sys.argv[1], encoding="utf-8").read().rstrip("\n"), ensure_ascii=False))' "$CARETAKER_DESKTOP_DIR/entry.out")"
