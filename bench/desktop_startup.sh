#!/usr/bin/env bash
# Start-up of the desktop-linked binary: `caretaker permission-status` with no
# display and no session bus (DISPLAY, DBUS_SESSION_BUS_ADDRESS and
# AT_SPI_BUS_ADDRESS unset) against /bin/true, then with the private headless
# desktop up (X display, session bus, accessibility bus and registry).
#
#   bench/desktop_startup.sh [RUNS]   (default 200)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
caretaker=${CARETAKER:-$root/build/release/caretaker}
runs=${1:-200}
out=$(mktemp -d /tmp/caretaker-desktop-startup-XXXXXX)
echo "== no display, no session bus (load $(cut -d' ' -f1-3 /proc/loadavg))"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS -u WAYLAND_DISPLAY \
  hyperfine -N --warmup 20 --runs "$runs" --export-json "$out/headless.json" \
  --command-name true /bin/true --command-name caretaker "$caretaker permission-status"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS "$caretaker" permission-status
# shellcheck source=bench/desktop_common.sh
source "$root/bench/desktop_common.sh"
echo "== headless desktop up on DISPLAY=$DISPLAY (load $(load))"
hyperfine -N --warmup 20 --runs "$runs" --export-json "$out/desktop.json" \
  --command-name true /bin/true --command-name caretaker "$caretaker permission-status"
"$caretaker" permission-status
for f in "$out"/headless.json "$out"/desktop.json; do
  "$python" -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("%-28s %-10s median %6.2f ms  mean %6.2f ± %.2f ms  min %.2f ms" % (sys.argv[1].rsplit("/",1)[1], r["command"], r["median"]*1000, r["mean"]*1000, r["stddev"]*1000, r["min"]*1000))' "$f"
done
rm -rf "$out"
