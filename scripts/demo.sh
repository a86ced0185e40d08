#!/usr/bin/env bash
# The helper doing real work on the simulated desktop: a mail window with a
# subject field and a message body, and a login window with a password field.
# Every command line and its response is printed, then what the fields hold.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
command -v python3 >/dev/null || { apt-get update -qq && apt-get install -y -qq python3 >/dev/null; }
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build/release caretaker caretaker-sim >/dev/null

export CARETAKER_SCENE
CARETAKER_SCENE=$(mktemp /tmp/caretaker-demo-XXXXXX.json)
trap 'rm -f "$CARETAKER_SCENE"' EXIT
cp examples/desktop.json "$CARETAKER_SCENE"
sim=build/release/caretaker-sim

source scripts/demo_output.sh
run() {
  printf '$ caretaker-sim %s\n' "$(quote "$@")"
  "$sim" "$@" | tee /tmp/caretaker-demo-last.json
}
# The payload on standard input, as an integrator would send dictated text.
run_stdin() {
  local payload
  payload=$(cat)
  printf '$ caretaker-sim %s --payload-stdin <<< %s\n' "$1" "$payload"
  "$sim" "$1" --payload-stdin <<<"$payload" | tee /tmp/caretaker-demo-last.json
}
scene() { python3 scripts/scene_tool.py "$CARETAKER_SCENE" "$@"; }

say "Is the helper trusted, and is secure keyboard input on?"
run permission-status
run secure-input-status

say "Which application is in front?"
run describe-frontmost-application

say "The user is in the Subject field of a new message. Describe it and keep its identity."
run get-focused-element '{"focusLookup":"single"}'
expected=$(scene expected-target /tmp/caretaker-demo-last.json)

say "Dictate \"with Sam\": inserted at the caret, spaced, verified by reading the field back."
run_stdin insert-text <<<"{\"text\":\"with Sam\",\"expectedTarget\":$expected}"

say "Select \"Lunch\" and replace it."
run set-selection '{"range":{"location":0,"length":5}}'
run replace-selection '{"text":"Dinner"}'

say "Read the field back."
run get-selection

say "The user clicks into the message body: a text view inside a scroll area."
scene focus mail body
run insert-text '{"text":"See you at eight."}'

say "Multi-line fields get the text by pasting: pasteboard first, then the guarded paste shortcut."
run write-pasteboard '{"text":"See you at eight.","sourceBundleIdentifier":"org.example.Dictation"}'
run describe-frontmost-application
guard=$(scene expected-target /tmp/caretaker-demo-last.json)
run_stdin trigger-paste-shortcut <<<"{\"text\":\"See you at eight.\",\"pasteGuard\":$guard}"

say "Or type it, one key event per character, stopping if the focus moves."
run_stdin type-text <<<"{\"text\":\" Thanks! 😀\",\"expectedTarget\":$guard,\"charDelayMs\":0}"

say "The user switches to the login window. The old target no longer matches..."
scene focus login password
run_stdin insert-text <<<"{\"text\":\"hunter2\",\"expectedTarget\":$expected}"
say "...and a password field is never written."
run insert-text '{"text":"hunter2"}'
run_stdin trigger-paste-shortcut <<<"{\"pasteGuard\":$guard}"

say "Caps lock."
run get-caps-lock-state
run set-caps-lock-state '{"capsLockEnabled":true}'

say "What the desktop holds now:"
scene show
