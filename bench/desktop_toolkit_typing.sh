#!/usr/bin/env bash
# Typing of a hard phrase into each toolkit's test window (GTK 4, Qt 5, Qt 6,
# Firefox ESR, Chromium): how many of RUNS arrive intact. Starts its own
# desktop; CARETAKER=path measures another binary.
#
#   bench/desktop_toolkit_typing.sh [RUNS]   (default 10)
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
"$python" "$root/bench/desktop_toolkit_typing.py" "$caretaker" "${1:-10}"
