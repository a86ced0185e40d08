#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: asks apt only for what is missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libicu-dev nlohmann-json3-dev
  # the Linux desktop backend
  libdbus-1-dev libx11-dev libxtst-dev libxfixes-dev libxi-dev libxres-dev
  # Wayland sessions: headers and wayland-scanner at build time (the libraries are loaded at run time)
  libwayland-dev libwayland-bin libxkbcommon-dev
  # a private headless desktop with real applications, for the desktop tests and the demo
  xvfb dbus at-spi2-core zenity x11-utils openbox libglib2.0-bin xdotool python3-pyatspi)
# The tests only (left out with --demo, which installs what the desktop demo needs).
test_packages=(libgtest-dev libgmock-dev clang libclang-rt-14-dev dbus-x11 x11-xserver-utils python3-xlib xsel xclip
  # GTK 4 and Qt 5/6 test windows of the toolkit scenarios
  python3-gi gir1.2-gtk-4.0 python3-pyqt5 python3-pyqt6
  # Wayland sessions: private headless sessions (sway, weston, Xwayland) and the comparison
  # tools (wtype, wl-clipboard)
  sway weston xwayland wtype wl-clipboard
  # the package check: dependencies read from the binaries, the manual page linted
  dpkg-dev groff-base
  # applications without accessibility (xterm, Tk), for the paste and typing roads
  xterm python3-tk)
[[ " $* " == *" --demo "* ]] || packages+=("${test_packages[@]}")
for option in "$@"; do
  case $option in
    --bench) packages+=(libbenchmark-dev hyperfine time) ;;
    --web) packages+=(chromium firefox-esr) ;;  # the web-field scenarios of the desktop tests
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
