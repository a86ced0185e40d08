#!/usr/bin/env bash
# A private headless desktop for running the helper against real applications:
# an Xvfb display, its own D-Bus session bus, the accessibility bus with its
# registry, and a small EWMH window manager (openbox) so that focus and
# _NET_ACTIVE_WINDOW behave as on a real desktop. It never touches the
# caller's own display, session bus or settings.
#
#   scripts/desktop/session.sh start   starts it (reuses one already running);
#                                      prints `export` lines for eval
#   scripts/desktop/session.sh env     prints the `export` lines of the running one
#   scripts/desktop/session.sh stop    ends everything it started (idempotent)
#
# Sourced (`. scripts/desktop/session.sh start`), it also exports the variables
# into the calling shell.
#
# The state folder (default /tmp/caretaker-desktop-<uid>, or
# $CARETAKER_DESKTOP_DIR) holds the environment file, the logs and the private
# XDG_RUNTIME_DIR. Every process of the session carries
# CARETAKER_DESKTOP_SESSION=<state folder> in its environment; `stop` ends
# exactly those processes (found by their ids), so that nothing the session
# started, or that was activated on its buses, outlives it.
#
# Every wait is bounded; a step that does not come up in time fails `start`,
# which then stops what it had started.

_ctd_dir() {
  printf '%s' "${CARETAKER_DESKTOP_DIR:-/tmp/caretaker-desktop-$(id -u)}"
}

_ctd_log() { printf 'desktop: %s\n' "$*" >&2; }

# A part that did not come up, with the end of its log: `start` removes the
# state folder, and the log with it, when it gives up.
_ctd_fail() {
  local log=$2
  _ctd_log "$1"
  if [[ -s $log ]]; then
    _ctd_log "the last lines of ${log##*/}:"
    tail -n 20 "$log" | sed 's/^/  | /' >&2
  else
    _ctd_log "${log##*/} is empty"
  fi
}

# Polls a command until it succeeds, at most $1 seconds (10 tries a second).
_ctd_wait_for() {
  local seconds=$1 tries
  shift
  tries=$((seconds * 10))
  while ((tries-- > 0)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Ids of the processes whose environment names this session, except the
# caller and its ancestors (a shell that sourced the environment carries it).
_ctd_session_pids() {
  local dir=$1 pid self=${BASHPID:-$$} p
  local -A spare=()
  p=$self
  while [[ -n $p && $p != 0 && $p != 1 ]]; do
    spare[$p]=1
    p=$(awk '{print $4}' "/proc/$p/stat" 2>/dev/null) || break
  done
  # One grep over every environment (NUL-separated entries, whole-entry match).
  grep -lzxF "CARETAKER_DESKTOP_SESSION=$dir" /proc/[0-9]*/environ 2>/dev/null |
    while IFS=/ read -r _ _ pid _; do
      [[ -z ${spare[$pid]:-} ]] && printf '%s\n' "$pid"
    done
}

# A live process; a zombie (ended, not yet reaped) counts as gone.
_ctd_running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ -n $state && $state != Z && $state != X ]]
}

_ctd_alive() {
  local env_file=$1/env
  [[ -f $env_file ]] || return 1
  local xvfb_pid
  xvfb_pid=$(sed -n 's/^# xvfb-pid=//p' "$env_file")
  [[ -n $xvfb_pid ]] && _ctd_running "$xvfb_pid"
}

_ctd_stop() {
  local dir pids pid left tries
  dir=$(_ctd_dir)
  [[ -d $dir ]] || return 0
  # Recorded ids first (Xvfb may have been started before the marker was
  # readable), then every process that carries the marker.
  pids=$( { sed -n 's/^# [a-z-]*-pid=//p' "$dir/env" 2>/dev/null; _ctd_session_pids "$dir"; } | sort -un)
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null || true; done
  tries=50
  while ((tries-- > 0)); do
    left=""
    for pid in $pids; do _ctd_running "$pid" && left+=" $pid"; done
    [[ -z $left ]] && break
    sleep 0.1
  done
  for pid in $left; do kill -KILL "$pid" 2>/dev/null || true; done
  # Late children (activated while we were stopping) carry the marker too.
  for pid in $(_ctd_session_pids "$dir"); do kill -KILL "$pid" 2>/dev/null || true; done
  local display
  display=$(sed -n "s/^export DISPLAY=':\([0-9]*\)'$/\1/p" "$dir/env" 2>/dev/null)
  if [[ -n $display ]]; then
    # Xvfb removes these itself on a clean exit; a killed one leaves them.
    local lock=/tmp/.X$display-lock
    if [[ -f $lock ]] && ! _ctd_running "$(tr -d ' ' <"$lock")"; then
      rm -f "$lock" "/tmp/.X11-unix/X$display"
    fi
  fi
  rm -rf "$dir"
  return 0
}

_ctd_start() {
  local dir
  dir=$(_ctd_dir)
  if _ctd_alive "$dir"; then
    _ctd_log "already running ($dir)"
    return 0
  fi
  _ctd_stop
  for tool in Xvfb dbus-daemon dbus-send gdbus xprop openbox /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { _ctd_log "missing $tool (Debian: xvfb dbus libglib2.0-bin x11-utils openbox at-spi2-core)"; return 1; }
  done
  # A private folder: refuse one that someone else made or that is a link.
  mkdir -m 700 "$dir" || return 1
  [[ -O $dir && ! -L $dir ]] || { _ctd_log "$dir is not ours"; return 1; }
  mkdir -m 700 "$dir/runtime" "$dir/config" "$dir/cache" "$dir/data"

  export CARETAKER_DESKTOP_SESSION=$dir
  # Keep every toolkit on this X display and away from the caller's Wayland,
  # settings store and runtime folder.
  unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS NO_AT_BRIDGE SESSION_MANAGER DBUS_SESSION_BUS_PID
  export XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache \
    XDG_DATA_HOME=$dir/data GSETTINGS_BACKEND=memory GDK_BACKEND=x11 QT_QPA_PLATFORM=xcb \
    ACCESSIBILITY_ENABLED=1 LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_SESSION_TYPE=x11

  # 1. X server on the first free display; it writes the number once listening.
  local fifo=$dir/displayfd
  : >"$fifo"
  Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -noreset +extension XTEST \
    9>"$fifo" </dev/null >"$dir/xvfb.log" 2>&1 &
  local xvfb_pid=$!
  if ! _ctd_wait_for 15 grep -q '^[0-9][0-9]*$' "$fifo"; then
    _ctd_fail "the X server (Xvfb) did not come up" "$dir/xvfb.log"
    kill "$xvfb_pid" 2>/dev/null
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fifo")"
  printf '# xvfb-pid=%s\n' "$xvfb_pid" >"$dir/env"

  # 2. Session bus, forked; it prints its address and id.
  local bus_out
  if ! bus_out=$(timeout 10 dbus-daemon --session --fork --nosyslog --address="unix:dir=$dir/runtime" --print-address=1 --print-pid=1 </dev/null 2>"$dir/dbus.log"); then
    _ctd_fail "the session bus (dbus-daemon) did not start" "$dir/dbus.log"
    return 1
  fi
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_out")
  printf '# dbus-pid=%s\n' "$(sed -n 2p <<<"$bus_out")" >>"$dir/env"

  # 3. Accessibility bus; the registry is activated on it.
  /usr/libexec/at-spi-bus-launcher --launch-immediately </dev/null >"$dir/at-spi.log" 2>&1 &
  printf '# atspi-pid=%s\n' "$!" >>"$dir/env"
  local a11y_address=""
  local tries=100
  while ((tries-- > 0)); do
    a11y_address=$(timeout 2 dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' \n') && [[ -n $a11y_address ]] && break
    a11y_address=""
    sleep 0.1
  done
  if [[ -z $a11y_address ]]; then
    _ctd_fail "the accessibility bus (at-spi-bus-launcher) did not come up" "$dir/at-spi.log"
    return 1
  fi
  # Toolkits that load their bridge only on demand (Chromium, Qt) read this.
  timeout 5 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1
  if ! timeout 5 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:IsEnabled 2>/dev/null | grep -Eq 'boolean +true'; then
    _ctd_fail "the accessibility bus did not take org.a11y.Status IsEnabled" "$dir/at-spi.log"
    return 1
  fi
  # The registry answers once activated; applications register with it.
  # (gdbus, not dbus-send: dbus-send --address does not register on the bus,
  # so an activated service's reply never reaches it.)
  if ! _ctd_wait_for 10 timeout 2 gdbus call --address "$a11y_address" \
    --dest org.a11y.atspi.Registry --object-path /org/a11y/atspi/accessible/root \
    --method org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible ChildCount; then
    _ctd_fail "the accessibility registry does not answer" "$dir/at-spi.log"
    return 1
  fi

  # 4. Window manager: focus follows new windows and _NET_ACTIVE_WINDOW is kept.
  openbox --sm-disable </dev/null >"$dir/openbox.log" 2>&1 &
  printf '# openbox-pid=%s\n' "$!" >>"$dir/env"
  if ! _ctd_wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
    _ctd_fail "the window manager (openbox) did not come up" "$dir/openbox.log"
    return 1
  fi

  local name
  {
    for name in CARETAKER_DESKTOP_SESSION DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR \
      XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME GSETTINGS_BACKEND GDK_BACKEND QT_QPA_PLATFORM \
      ACCESSIBILITY_ENABLED LANG LC_ALL XDG_SESSION_TYPE; do
      printf "export %s='%s'\n" "$name" "${!name}"
    done
    printf 'unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS NO_AT_BRIDGE SESSION_MANAGER\n'
    # For diagnostics only: clients find the bus through the session bus.
    printf "# a11y-bus=%s\n" "$a11y_address"
  } >>"$dir/env"
  _ctd_log "started on DISPLAY=$DISPLAY ($dir)"
}

_ctd_print_env() {
  local dir
  dir=$(_ctd_dir)
  _ctd_alive "$dir" || { _ctd_log "not running"; return 1; }
  grep -v '^#' "$dir/env"
}

_ctd_main() {
  case "${1:-}" in
    start)
      # In a subshell: its exports and failures stay there; the caller gets
      # the environment file.
      if ! (_ctd_start); then
        _ctd_stop
        return 1
      fi
      _ctd_print_env
      ;;
    stop) _ctd_stop ;;
    env) _ctd_print_env ;;
    *)
      printf 'usage: %s start|stop|env\n' "${0##*/}" >&2
      return 2
      ;;
  esac
}

if [[ ${BASH_SOURCE[0]} != "$0" ]]; then
  # Sourced: apply the environment to the calling shell.
  if [[ -z ${1:-} ]]; then
    : # only the functions
  elif [[ $1 == start || $1 == env ]]; then
    _ctd_env_lines=$(_ctd_main "$@") && eval "$_ctd_env_lines"
    unset _ctd_env_lines
  else
    _ctd_main "$@"
  fi
else
  _ctd_main "$@"
  exit $?
fi
