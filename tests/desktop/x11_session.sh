# Driving the real program on an X display with xdotool, as a person would: sourced by the real-display
# test and by scripts/screenshots.sh. start_temp_session sets `app_log` (the program's output, shown on failure).

# Re-runs the calling script inside its own Xvfb and D-Bus session (once).
run_in_x_session() {
  if [ -z "${BREZO_IN_SESSION:-}" ]; then
    local tool
    for tool in xvfb-run xauth dbus-run-session xdotool; do
      command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/setup.sh installs it)" >&2; exit 1; }
    done
    export BREZO_IN_SESSION=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$0" "$@"
  fi
}

# A temporary folder for the run (settings, runtime files, the program's output and its working folder
# $tmp/work), removed at exit together with the program and the window manager if they still run. Sets
# tmp, app_log, app_pid, wm_pid.
# The session's programs go, a database server started for it (session_server: its folder) stops, and
# the folder is removed.
end_temp_session() {
  local p
  for p in "$app_pid" "$wm_pid"; do if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then kill "$p"; fi; done
  if [ -n "$session_server" ]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/pg_server.sh" stop "$session_server" >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}

start_temp_session() {
  tmp=$(mktemp -d)
  app_log=$tmp/app.log
  app_pid=""
  wm_pid=""
  session_server=""
  trap end_temp_session EXIT
  export XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run
  mkdir -p "$XDG_CONFIG_HOME/Inmobiliaria BREZO" "$XDG_RUNTIME_DIR" "$tmp/work"
  chmod 700 "$XDG_RUNTIME_DIR"
  # The day's automatic copy, made at the first login, goes to the session's folder, not the user's.
  printf '[copiasDeSeguridad]\ncarpeta=%s\n' "$tmp/copias" >"$XDG_CONFIG_HOME/Inmobiliaria BREZO/Brezo98.conf"
}

fail() {
  echo "FAIL: $*" >&2
  echo "--- windows on the display:" >&2
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    echo "  $w '$(xdotool getwindowname "$w")'" >&2
  done
  echo "--- program output:" >&2
  cat "${app_log:-/dev/null}" >&2 || true
  exit 1
}

# Polls `cmd...` until it succeeds, for at most 30 seconds.
wait_for() {
  local what=$1 _
  shift
  for _ in $(seq 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

# The id of the visible window titled exactly $1 (empty when there is none). Titles are compared as
# text: a pattern would meet the program's legacy title property, whose encoding follows its locale.
window_id() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
      echo "$w"
      return 0
    fi
  done
}
# The display answers: a first Xvfb start can take a moment after xvfb-run returns control.
display_up() { xdotool getdisplaygeometry >/dev/null 2>&1; }
shown() { [ -n "$(window_id "$1")" ]; }
gone() { [ -z "$(window_id "$1")" ]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# Waits for a window and for the keyboard focus in it (the program activates the windows it shows);
# prints its id.
wait_window() {
  local id
  wait_for "window '$1'" shown "$1"
  id=$(window_id "$1")
  wait_for "focus in '$1'" has_focus "$id"
  echo "$id"
}

# A click at a control's centre; its rectangle in twips inside the window, as designed (15 per pixel).
click_tw() {
  local win=$1 left=$2 top=$3 width=$4 height=$5
  xdotool mousemove --window "$win" $(((left + width / 2) / 15)) $(((top + height / 2) / 15)) click 1
}

# A click on the menu's option N: its rectangle inside its frames (Frame1 at 480,840; Frame2 at
# 3120,840, holding Frame3 at 480,960 and Frame4 at 480,2880).
click_menu_option() {
  local win=$1 rect
  case $2 in
    1) rect="720 1200 1335 375" ;;
    2) rect="720 1800 1335 375" ;;
    3) rect="720 2280 1335 375" ;;
    4) rect="720 2880 1335 375" ;;
    5) rect="3360 1200 2415 255" ;;
    6) rect="3360 1560 2295 255" ;;
    7) rect="3840 1980 1935 255" ;;
    8) rect="3840 2280 1935 255" ;;
    9) rect="3360 2760 2535 255" ;;
    10) rect="3360 3120 2535 255" ;;
    11) rect="3360 3480 2535 255" ;;
    12) rect="3840 3840 1935 255" ;;
    13) rect="3840 4200 1935 255" ;;
    14) rect="3360 4680 2535 255" ;;
    *) fail "no menu option $2" ;;
  esac
  # shellcheck disable=SC2086
  click_tw "$win" $rect
}

# Types text with the keys of the keyboard. Only letters that have a key of their own (ASCII): for any
# other, xdotool remaps a spare key for a moment, and a program under load may read the key after the
# mapping is gone, losing the letter (seen with ñ).
type_text() { xdotool type --delay 15 "$1"; }

# A stacking window manager on the display, as on a desktop: it frames, stacks and raises the windows.
# Sets wm_pid; returns once it manages the screen (it names itself on the root window).
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# Under a loaded machine openbox now and then ends at start before managing the screen: started again.
start_openbox() {
  local attempt _
  for attempt in 1 2 3; do
    openbox --sm-disable >>"$tmp/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 300); do
      if wm_running; then return 0; fi
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$wm_pid" 2>/dev/null || true
    echo "openbox did not manage the screen (attempt $attempt):" >&2
    cat "$tmp/openbox.log" >&2 || true
  done
  fail "timed out waiting for the window manager"
}

# The program's windows from the bottom of the stack to the top, as decimal ids. A window manager keeps
# the list on the root window; without one the server's own order of the top-level windows is it.
stacking() {
  local ids
  if wm_running; then
    ids=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/^[^#]*#//' | grep -oE '0x[0-9a-f]+')
  else
    ids=$(xwininfo -root -children | grep -oE '^ +0x[0-9a-f]+' | tac)  # it lists the top first
  fi
  local id
  for id in $ids; do echo $((id)); done
}
# Whether window $1 stands in front of window $2.
in_front_of() {
  local i=0 front=-1 back=-1 id
  for id in $(stacking); do
    [ "$id" != "$1" ] || front=$i
    [ "$id" != "$2" ] || back=$i
    i=$((i + 1))
  done
  [ "$back" -ge 0 ] && [ "$front" -gt "$back" ]
}

# Whether the window asks for no minimise and no maximise box or function (the Motif hints a toolkit
# sets: flags, functions, decorations; no hints means everything).
asks_no_min_max() {
  local flags functions decorations
  read -r flags functions decorations _ < <(xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null |
                                            grep -oE '0x[0-9a-f]+' | tr '\n' ' '; echo)
  [ -n "$flags" ] || return 1
  (( (flags & 1) && !(functions & (1 | 8 | 16)) && (flags & 2) && !(decorations & (1 | 32 | 64)) ))
}
# Whether the window manager offers minimising or maximising the window.
wm_offers_min_max() {
  xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -qE '_NET_WM_ACTION_(MINIMIZE|MAXIMIZE)'
}
