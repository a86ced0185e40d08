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
