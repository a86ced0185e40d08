#!/usr/bin/env bash
# Which accessibility-bus calls each element command makes on each toolkit,
# counted on the wire (dbus-monitor; the session bus's GetAddress is not on
# it). VERBOSE=1 lists every call in order. Starts its own desktop.
#
#   [VERBOSE=1] bench/desktop_toolkit_calls.sh [TOOLKIT...]   (gtk3 gtk4 qt5 qt6 firefox chromium)
set -euo pipefail
# shellcheck source=bench/desktop_common.sh
source "$(dirname "$0")/desktop_common.sh"
"$python" "$root/bench/desktop_toolkit_calls.py" "$caretaker" "$@"
