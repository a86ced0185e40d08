#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks what it holds and what
# it depends on, installs it on this machine (apt-get, as root or through
# sudo) and runs what it installed: --version, one command, and the example
# client against the simulated desktop.
#
#   scripts/check-package.sh [--no-install] [build-folder]   (default build/release)
#
# The build folder is configured and built already. With --no-install the
# package is built and checked, and the build folder's own binaries are run
# instead of installed ones. Depends is read from the
# binaries: for the default static build the C library alone; with
# CARETAKER_SYSTEM_LIBS=ON also ICU, libdbus, the X11 libraries and the C++
# runtime.
set -euo pipefail
cd "$(dirname "$0")/.."
install=1
if [[ ${1:-} == --no-install ]]; then
  install=0
  shift
fi
build=${1:-build/release}
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack could not build the package"
debs=("$build"/package/caretaker_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one package in $build/package, found: ${debs[*]}"
deb=$(realpath "${debs[0]}")
echo "package: ${deb#"$PWD"/}"

info=$(dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Section)
printf '%s\n' "$info" | sed 's/^/  /'
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == *libc6* ]] || fail "Depends does not name the C library: '$depends'"
if grep -q '^CARETAKER_SYSTEM_LIBS:BOOL=ON' "$build/CMakeCache.txt"; then
  for library in libicu libdbus-1-3 libx11-6 libxtst6 libstdc++6; do
    if [[ $depends != *$library* ]]; then fail "a build on the system's libraries must depend on $library: '$depends'"; fi
  done
else
  for library in libicu libdbus libx11 libstdc++; do
    if [[ $depends == *$library* ]]; then fail "the static build must not depend on $library: '$depends'"; fi
  done
fi

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/caretaker ./usr/bin/caretaker-sim ./usr/share/man/man1/caretaker.1.gz \
  ./usr/share/man/man1/caretaker-sim.1.gz ./usr/share/doc/caretaker/protocol.md \
  ./usr/share/doc/caretaker/README.md ./usr/share/doc/caretaker/examples/dictate.py \
  ./usr/share/doc/caretaker/examples/dictation-desk.json; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done

if ((install)); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  # Other runs on this machine may hold the package database for a while.
  apt_log=$(mktemp /tmp/caretaker-package-apt-XXXXXX.log)
  if ! DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 --reinstall --allow-downgrades "$deb" >"$apt_log" 2>&1; then
    cat "$apt_log" >&2
    fail "apt-get could not install $deb"
  fi
  rm -f "$apt_log"
  echo "installed: $(dpkg-query -W -f='${Package} ${Version} ${Status}' caretaker)"
  bin=/usr/bin
  examples=/usr/share/doc/caretaker/examples
  [[ -f $examples/dictate.py ]] || examples=examples # a system that leaves documentation out
else
  bin=$(realpath "$build")
  examples=examples
fi

version=$("$bin/caretaker" --version)
[[ $version == "$("$build/caretaker" --version)" ]] || fail "$bin/caretaker --version printed '$version'"
echo "$bin/caretaker --version: $version"

# Outside any desktop the helper answers as a machine without one.
answer=$(env -i "$bin/caretaker" permission-status)
[[ $answer == '{"accessibilityPermission":"denied",'*'"reason":"accessibility_denied","success":false,"usedMethod":"permission-status"}' ]] ||
  fail "$bin/caretaker permission-status answered '$answer'"
echo "$bin/caretaker permission-status (no desktop): accessibility_denied, as it should"

# The example client delivers a phrase into the example scene through
# caretaker-sim.
scene=$(mktemp /tmp/caretaker-package-XXXXXX.json)
trap 'rm -f "$scene"' EXIT
cp "$examples/dictation-desk.json" "$scene"
delivered=$(CARETAKER_SCENE=$scene python3 "$examples/dictate.py" --helper "$bin/caretaker-sim" "with Sam")
[[ $delivered == inserted ]] || fail "the example client printed '$delivered'"
grep -q '"Lunch with Sam "' "$scene" || fail "the scene's subject field does not hold the phrase"
echo "$examples/dictate.py --helper $bin/caretaker-sim: $delivered"
