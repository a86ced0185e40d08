# Sourced by the demo scripts: how a session is printed.

# A comment line before a step.
say() { printf '\n# %s\n' "$*"; }

# The arguments as a shell would need them: plain words bare, the rest in
# single quotes.
quote() {
  local out=() a
  for a in "$@"; do
    if [[ $a =~ ^[A-Za-z0-9._-]+$ ]]; then out+=("$a"); else out+=("'$a'"); fi
  done
  printf '%s' "${out[*]}"
}

# A response line (standard input) shown for a reader: one field a line, a
# nested object spread over lines when it is long. The helper itself always
# writes one line; anything that is not a JSON object is shown as it came.
show_response() {
  python3 -c '
import json, sys

raw = sys.stdin.read()
try:
    response = json.loads(raw)
except ValueError:
    response = None
if not isinstance(response, dict):
    sys.stdout.write(raw)
    sys.exit(0)

def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))

def field(key, value, indent):
    text = compact(value)
    if isinstance(value, dict) and value and len(text) + len(key) + indent > 100:
        print(" " * indent + key + ":")
        for inner, item in value.items():
            field(inner, item, indent + 4)
    else:
        print(" " * indent + key + ": " + text)

# The verdict first, then the rest in the order of the line.
first = ("success", "reason", "message", "usedMethod")
for key in first + tuple(k for k in response if k not in first):
    if key in response:
        field(key, response[key], 4)
'
}
