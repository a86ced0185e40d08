#!/usr/bin/env bash
# A private headless Wayland session for running the helper against native
# Wayland applications: its own runtime folder, D-Bus session bus and
# accessibility bus, and a compositor with a headless output.
#
#   scripts/desktop/wayland_session.sh start [sway|sway-xwayland|weston]
#                                      starts it; prints `export` lines for eval
#   scripts/desktop/wayland_session.sh env     the `export` lines of the running one
#   scripts/desktop/wayland_session.sh stop    ends everything it started (idempotent)
#
# Kinds:
#   sway            sway with its headless backend, no Xwayland: offers the
#                   virtual-keyboard and data-control protocols
#   sway-xwayland   the same with Xwayland started at once and DISPLAY set
#   weston          weston (kiosk shell) nested in a headless sway, clients on
#                   weston: a compositor without either protocol. Weston's own
#                   headless backend has no seat, so no window there ever has
#                   the keyboard focus; nested, its seat follows sway's.
#
# A headless seat has no keyboard, and GTK takes a window's activation away
# when the seat loses its last keyboard: with CARETAKER_WAYLAND_KEEPER naming
# the seat keeper (tests/desktop/wayland/seat_keeper.c, built with the tests),
# the session keeps one virtual keyboard on sway's seat for its whole life
# and leaves the keeper's command pipe at $CARETAKER_WAYLAND_SESSION/keeper.in.
#
# sway refuses to run as root; as root, the compositors run in a user
# namespace that maps root to an unprivileged id. Every other process runs
# as the caller. The state folder (default /tmp/caretaker-wayland-<uid>, or
# $CARETAKER_WAYLAND_DIR) holds the environment file, the logs and the
# runtime folder; every process carries CARETAKER_DESKTOP_SESSION=<folder>,
# and `stop` ends exactly those. Every wait is bounded.

_cwl_dir() {
  printf '%s' "${CARETAKER_WAYLAND_DIR:-/tmp/caretaker-wayland-$(id -u)}"
}

_cwl_log() { printf 'wayland: %s\n' "$*" >&2; }

_cwl_wait_for() {
  local seconds=$1 tries
  shift
  tries=$((seconds * 10))
  while ((tries-- > 0)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

_cwl_session_pids() {
  local dir=$1 pid self=${BASHPID:-$$} p
  local -A spare=()
  p=$self
  while [[ -n $p && $p != 0 && $p != 1 ]]; do
    spare[$p]=1
    p=$(awk '{print $4}' "/proc/$p/stat" 2>/dev/null) || break
  done
  grep -lzxF "CARETAKER_DESKTOP_SESSION=$dir" /proc/[0-9]*/environ 2>/dev/null |
    while IFS=/ read -r _ _ pid _; do
      [[ -z ${spare[$pid]:-} ]] && printf '%s\n' "$pid"
    done
}

_cwl_running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ -n $state && $state != Z && $state != X ]]
}

_cwl_alive() {
  local env_file=$1/env pid
  [[ -f $env_file ]] || return 1
  pid=$(sed -n 's/^# compositor-pid=//p' "$env_file")
  [[ -n $pid ]] && _cwl_running "$pid"
}

_cwl_stop() {
  local dir pids pid left tries
  dir=$(_cwl_dir)
  [[ -d $dir ]] || return 0
  pids=$( { sed -n 's/^# [a-z-]*-pid=//p' "$dir/env" 2>/dev/null; _cwl_session_pids "$dir"; } | sort -un)
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null || true; done
  tries=50
  while ((tries-- > 0)); do
    left=""
    for pid in $pids; do _cwl_running "$pid" && left+=" $pid"; done
    [[ -z $left ]] && break
    sleep 0.1
  done
  for pid in $left; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in $(_cwl_session_pids "$dir"); do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
  return 0
}

# Runs a compositor: as root inside a user namespace mapping root to an
# unprivileged id (sway refuses root; the sockets it makes are still root's).
_cwl_compositor() {
  if [[ $(id -u) -eq 0 ]]; then
    exec unshare --user --map-user=1000 --map-group=1000 "$@"
  fi
  exec "$@"
}

# The name of the Wayland socket a compositor made in the runtime folder,
# other than the ones listed.
_cwl_new_socket() {
  local runtime=$1 known=$2 s
  for s in "$runtime"/wayland-*; do
    [[ -S $s ]] || continue
    s=${s##*/}
    [[ " $known " == *" $s "* ]] && continue
    printf '%s' "$s"
    return 0
  done
  return 1
}

_cwl_start() {
  local kind=${1:-sway} dir
  case $kind in
    sway | sway-xwayland | weston) ;;
    *) _cwl_log "unknown kind $kind"; return 2 ;;
  esac
  dir=$(_cwl_dir)
  if _cwl_alive "$dir"; then
    _cwl_log "already running ($dir)"
    return 0
  fi
  _cwl_stop
  local tools=(sway dbus-daemon dbus-send gdbus /usr/libexec/at-spi-bus-launcher)
  [[ $kind == weston ]] && tools+=(weston)
  [[ $kind == sway-xwayland ]] && tools+=(Xwayland)
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { _cwl_log "missing $tool (Debian: sway weston xwayland dbus libglib2.0-bin at-spi2-core)"; return 1; }
  done
  mkdir -m 700 "$dir" || return 1
  [[ -O $dir && ! -L $dir ]] || { _cwl_log "$dir is not ours"; return 1; }
  mkdir -m 700 "$dir/runtime" "$dir/config" "$dir/cache" "$dir/data"

  export CARETAKER_DESKTOP_SESSION=$dir
  unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS NO_AT_BRIDGE SESSION_MANAGER DBUS_SESSION_BUS_PID \
    SWAYSOCK XAUTHORITY
  export XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache \
    XDG_DATA_HOME=$dir/data XDG_SESSION_TYPE=wayland GSETTINGS_BACKEND=memory GDK_BACKEND=wayland \
    QT_QPA_PLATFORM=wayland ACCESSIBILITY_ENABLED=1 LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
  : >"$dir/env"

  # 1. Session bus and accessibility bus.
  local bus_out
  if ! bus_out=$(timeout 10 dbus-daemon --session --fork --nosyslog --address="unix:dir=$dir/runtime" \
    --print-address=1 --print-pid=1 </dev/null 2>"$dir/dbus.log"); then
    _cwl_log "session bus did not start (see $dir/dbus.log)"
    return 1
  fi
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_out")
  printf '# dbus-pid=%s\n' "$(sed -n 2p <<<"$bus_out")" >>"$dir/env"
  /usr/libexec/at-spi-bus-launcher --launch-immediately </dev/null >"$dir/at-spi.log" 2>&1 &
  printf '# atspi-pid=%s\n' "$!" >>"$dir/env"
  local a11y_address="" tries=100
  while ((tries-- > 0)); do
    a11y_address=$(timeout 2 dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' \n') && [[ -n $a11y_address ]] && break
    a11y_address=""
    sleep 0.1
  done
  [[ -n $a11y_address ]] || { _cwl_log "accessibility bus did not come up (see $dir/at-spi.log)"; return 1; }
  timeout 5 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1
  if ! _cwl_wait_for 10 timeout 2 gdbus call --address "$a11y_address" \
    --dest org.a11y.atspi.Registry --object-path /org/a11y/atspi/accessible/root \
    --method org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible ChildCount; then
    _cwl_log "accessibility registry does not answer"
    return 1
  fi

  # 2. sway, headless. New windows take the focus; no bar, no idle.
  local xwayland=disable
  [[ $kind == sway-xwayland ]] && xwayland=enable
  cat >"$dir/sway.conf" <<CONF
output HEADLESS-1 resolution 1280x800
xwayland $xwayland
focus_on_window_activation focus
default_border none
CONF
  # sway names its Xwayland display in the environment of what it runs.
  [[ $kind == sway-xwayland ]] && printf 'exec printenv DISPLAY >%s/xwayland.display\n' "$dir" >>"$dir/sway.conf"
  (_cwl_compositor sway -c "$dir/sway.conf") </dev/null >"$dir/sway.log" 2>&1 &
  local sway_pid=$!
  printf '# compositor-pid=%s\n' "$sway_pid" >>"$dir/env"
  local sway_socket=""
  _cwl_wait_for 15 _cwl_new_socket "$dir/runtime" "" || { _cwl_log "sway did not come up (see $dir/sway.log)"; return 1; }
  sway_socket=$(_cwl_new_socket "$dir/runtime" "")
  export WAYLAND_DISPLAY=$sway_socket

  # 3. The seat keeper: one keyboard on the seat for the session's life.
  if [[ -n ${CARETAKER_WAYLAND_KEEPER:-} ]]; then
    mkfifo -m 600 "$dir/keeper.in"
    # Held open for writing by a sleeper, so the keeper sees no end of file
    # between two writers.
    (exec sleep infinity) >"$dir/keeper.in" &
    printf '# keeper-holder-pid=%s\n' "$!" >>"$dir/env"
    "$CARETAKER_WAYLAND_KEEPER" <"$dir/keeper.in" >"$dir/keeper.out" 2>"$dir/keeper.log" &
    printf '# keeper-pid=%s\n' "$!" >>"$dir/env"
    if ! _cwl_wait_for 10 grep -q '^ready' "$dir/keeper.out"; then
      _cwl_log "seat keeper did not come up (see $dir/keeper.log)"
      return 1
    fi
  fi

  # 4. Xwayland: sway starts it on demand; a first X client makes it start
  # now, and DISPLAY names it.
  if [[ $kind == sway-xwayland ]]; then
    local display=""
    tries=150
    while ((tries-- > 0)); do
      display=$(grep -o '^:[0-9][0-9]*$' "$dir/xwayland.display" 2>/dev/null)
      [[ -n $display ]] && break
      sleep 0.1
    done
    [[ -n $display ]] || { _cwl_log "sway named no Xwayland display (see $dir/sway.log)"; return 1; }
    export DISPLAY=$display
    _cwl_wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK || { _cwl_log "Xwayland does not answer on $DISPLAY"; return 1; }
  fi

  # 5. weston nested in sway, clients on weston.
  if [[ $kind == weston ]]; then
    local weston_socket=weston-caretaker
    (_cwl_compositor weston --backend=wayland-backend.so --shell=kiosk-shell.so --use-pixman \
      --socket=$weston_socket --width=1024 --height=700 --idle-time=0 --no-config) \
      </dev/null >"$dir/weston.log" 2>&1 &
    printf '# weston-pid=%s\n' "$!" >>"$dir/env"
    _cwl_wait_for 15 test -S "$dir/runtime/$weston_socket" || { _cwl_log "weston did not come up (see $dir/weston.log)"; return 1; }
    printf '# sway-display=%s\n' "$WAYLAND_DISPLAY" >>"$dir/env"
    export WAYLAND_DISPLAY=$weston_socket
  fi

  local name
  {
    for name in CARETAKER_DESKTOP_SESSION WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR \
      XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_SESSION_TYPE GSETTINGS_BACKEND GDK_BACKEND \
      QT_QPA_PLATFORM ACCESSIBILITY_ENABLED LANG LC_ALL; do
      printf "export %s='%s'\n" "$name" "${!name}"
    done
    if [[ -n ${DISPLAY:-} ]]; then
      printf "export DISPLAY='%s'\n" "$DISPLAY"
      printf 'unset AT_SPI_BUS_ADDRESS NO_AT_BRIDGE SESSION_MANAGER SWAYSOCK\n'
    else
      printf 'unset DISPLAY AT_SPI_BUS_ADDRESS NO_AT_BRIDGE SESSION_MANAGER SWAYSOCK\n'
    fi
    printf "# kind=%s\n" "$kind"
    printf "# a11y-bus=%s\n" "$a11y_address"
  } >>"$dir/env"
  _cwl_log "started $kind on WAYLAND_DISPLAY=$WAYLAND_DISPLAY${DISPLAY:+ DISPLAY=$DISPLAY} ($dir)"
}

_cwl_print_env() {
  local dir
  dir=$(_cwl_dir)
  _cwl_alive "$dir" || { _cwl_log "not running"; return 1; }
  grep -v '^#' "$dir/env"
}

_cwl_main() {
  case "${1:-}" in
    start)
      if ! (_cwl_start "${2:-sway}"); then
        _cwl_stop
        return 1
      fi
      _cwl_print_env
      ;;
    stop) _cwl_stop ;;
    env) _cwl_print_env ;;
    *)
      printf 'usage: %s start [sway|sway-xwayland|weston] | stop | env\n' "${0##*/}" >&2
      return 2
      ;;
  esac
}

if [[ ${BASH_SOURCE[0]} != "$0" ]]; then
  if [[ ${1:-} == start || ${1:-} == env ]]; then
    _cwl_env_lines=$(_cwl_main "$@") && eval "$_cwl_env_lines"
    unset _cwl_env_lines
  elif [[ -n ${1:-} ]]; then
    _cwl_main "$@"
  fi
else
  _cwl_main "$@"
  exit $?
fi
