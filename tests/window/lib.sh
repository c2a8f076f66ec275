# shellcheck shell=bash
# The wt_ variables are read by the scripts that source this file.
# shellcheck disable=SC2034
# Helpers for tests that drive a program's real window on a private X server
# (Xvfb), optionally under a window manager (openbox). Source this file from a
# bash test script. It installs an EXIT trap that ends everything started
# through it and removes its scratch directory.
#
# Results: wt_check records one check; wt_finish exits 0 when every check
# passed and 1 otherwise, after printing the failures.

if [[ -n ${WT_LIB_LOADED:-} ]]; then
  return 0
fi
WT_LIB_LOADED=1

wt_dir=$(mktemp -d "${TMPDIR:-/tmp}/window-test.XXXXXX") || exit 1
wt_pids=()       # everything we started, ended again by wt_cleanup
wt_xvfb_pid=
wt_wm_pid=
wt_program_pid=
wt_status=       # exit status from the last wt_wait_exit
wt_screen_w=
wt_screen_h=
wt_checks=0
wt_failures=0

wt_log() { printf '%s\n' "$*" >&2; }

# Under the sanitizers, the one allocation that libdbus (which SDL starts
# for itself) never frees would turn every clean exit into a leak report.
printf 'leak:libdbus-1.so\n' >"$wt_dir/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$wt_dir/lsan.supp:print_suppressions=0"

# Ends what was started, newest first: programs before the window manager
# and both before the X server, so that no client sees its server vanish.
wt_stop_all() {
  local i pid deadline
  for ((i = ${#wt_pids[@]} - 1; i >= 0; i--)); do
    pid=${wt_pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    deadline=$((SECONDS + 3))
    while wt_is_running "$pid" && ((SECONDS < deadline)); do
      sleep 0.02
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  wt_pids=()
  wt_program_pid='' wt_wm_pid='' wt_xvfb_pid=''
}

wt_cleanup() {
  wt_stop_all
  rm -rf "$wt_dir"
}
trap wt_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Fails the test at once when a tool is missing: tools/setup.sh installs them,
# and a window test that quietly skips would hide that it never ran.
wt_require() {
  local tool missing=()
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if ((${#missing[@]})); then
    wt_log "missing tools: ${missing[*]} (run tools/setup.sh)"
    exit 1
  fi
}
wt_require Xvfb xdotool xwininfo xprop import convert

wt_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --- results -----------------------------------------------------------------

# wt_check DESCRIPTION COMMAND...: runs the command, records pass or fail.
wt_check() {
  local what=$1
  shift
  wt_checks=$((wt_checks + 1))
  if "$@"; then
    wt_log "ok   - $what"
  else
    wt_failures=$((wt_failures + 1))
    wt_log "FAIL - $what"
  fi
}

wt_fail() {
  wt_checks=$((wt_checks + 1))
  wt_failures=$((wt_failures + 1))
  wt_log "FAIL - $*"
}

wt_finish() {
  wt_log "$((wt_checks - wt_failures)) of $wt_checks checks passed"
  if ((wt_failures > 0)); then
    exit 1
  fi
  exit 0
}

# --- processes -----------------------------------------------------------------

wt_is_zombie() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} == Z ]]
}

# True while the process exists and has not ended (a zombie has ended).
wt_is_running() {
  kill -0 "$1" 2>/dev/null && ! wt_is_zombie "$1"
}

# wt_wait_exit PID TIMEOUT_SECONDS: waits for the process to end and sets
# wt_status (128 + N for a process ended by signal N). Returns 1 if it is
# still running when the time is up.
wt_wait_exit() {
  local pid=$1 limit_ms
  limit_ms=$(awk -v s="$2" 'BEGIN { printf "%d", s * 1000 }')
  local deadline=$(($(wt_now_ms) + limit_ms))
  wt_status=
  while wt_is_running "$pid"; do
    if (($(wt_now_ms) >= deadline)); then
      return 1
    fi
    sleep 0.02
  done
  wait "$pid"
  wt_status=$?
  return 0
}

# --- the X server and the window manager ------------------------------------------

# wt_start_x [WIDTHxHEIGHTxDEPTH]: starts Xvfb on a free display and exports
# DISPLAY. The root is white, so whatever a program paints black stands out,
# and the default screen is deliberately not 640 x 480.
wt_start_x() {
  local screen=${1:-1024x768x24}
  local fd_file="$wt_dir/displayfd.$RANDOM"
  : >"$fd_file"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -wr \
    3>"$fd_file" >"$wt_dir/xvfb.log" 2>&1 </dev/null &
  wt_xvfb_pid=$!
  wt_pids+=("$wt_xvfb_pid")
  local deadline=$((SECONDS + 15)) number=
  while ((SECONDS < deadline)); do
    # The number is complete once its newline is there.
    if (($(wc -l <"$fd_file") > 0)); then
      number=$(tr -dc '0-9' <"$fd_file")
      break
    fi
    if ! wt_is_running "$wt_xvfb_pid"; then
      break
    fi
    sleep 0.05
  done
  if [[ -z $number ]]; then
    wt_log "Xvfb did not start:"
    cat "$wt_dir/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$number"
  # Only X: a Wayland socket of the user's session must not be picked up.
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  wt_screen_w=${screen%%x*}
  local rest=${screen#*x}
  wt_screen_h=${rest%%x*}
}

# Ends the X server and everything started on it.
wt_stop_x() { wt_stop_all; }

# Starts openbox and waits until it manages the screen.
wt_start_wm() {
  wt_require openbox
  openbox --sm-disable >"$wt_dir/openbox.log" 2>&1 </dev/null &
  wt_wm_pid=$!
  wt_pids+=("$wt_wm_pid")
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      return 0
    fi
    sleep 0.05
  done
  wt_log "openbox did not start:"
  cat "$wt_dir/openbox.log" >&2
  exit 1
}

# --- the program -------------------------------------------------------------

# wt_start_program PATH [ARGS...]: starts it in the background with its
# output in $wt_dir/program.out and program.err; sets wt_program_pid.
wt_start_program() {
  "$@" >"$wt_dir/program.out" 2>"$wt_dir/program.err" </dev/null &
  wt_program_pid=$!
  wt_pids+=("$wt_program_pid")
}

wt_program_output() { cat "$wt_dir/program.out" "$wt_dir/program.err"; }

# wt_wait_window NAME [TIMEOUT]: prints the id of the visible window whose
# title is exactly NAME, waiting for it to appear.
wt_wait_window() {
  local name=$1 limit=${2:-10} id
  id=$(timeout "$limit" xdotool search --sync --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1)
  [[ -n $id ]] || return 1
  printf '%s\n' "$id"
}

# wt_geometry WID: sets wt_x, wt_y (the client area's top-left corner on the
# root), wt_w, wt_h and wt_map_state.
wt_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  wt_x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
  wt_y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
  wt_w=$(awk '/^ *Width:/ { print $2 }' <<<"$info")
  wt_h=$(awk '/^ *Height:/ { print $2 }' <<<"$info")
  wt_map_state=$(awk '/Map State:/ { print $3 }' <<<"$info")
}

wt_is_viewable() {
  wt_geometry "$1" && [[ $wt_map_state == IsViewable ]]
}

wt_focus() {
  if [[ -n $wt_wm_pid ]]; then
    timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1
  else
    timeout 5 xdotool windowfocus --sync "$1" >/dev/null 2>&1
  fi
}

# --- screenshots and pixels -------------------------------------------------------

# wt_shot FILE: the whole root window, as the user would see it.
wt_shot() {
  import -window root "$1" 2>/dev/null
}

# wt_pixel FILE X Y: the colour at a root position as RRGGBB.
wt_pixel() {
  local hex
  hex=$(convert "$1" -depth 8 -format "%[hex:p{$2,$3}]" info: 2>/dev/null) || return 1
  printf '%s\n' "${hex:0:6}" | tr a-f A-F
}

# wt_window_pixel WID X Y [FILE]: the colour at a position of the window's
# client area, from FILE or from a fresh screenshot.
wt_window_pixel() {
  local shot=${4:-$wt_dir/pixel.png}
  [[ -n ${4:-} ]] || wt_shot "$shot" || return 1
  wt_geometry "$1" || return 1
  wt_pixel "$shot" $((wt_x + $2)) $((wt_y + $3))
}

# wt_wait_pixel WID X Y RRGGBB [TIMEOUT]: waits until the screen shows that
# colour at a client-area position; a busy machine may take a while to map
# and paint a new window.
wt_wait_pixel() {
  local deadline=$((SECONDS + ${5:-10}))
  while ((SECONDS < deadline)); do
    [[ $(wt_window_pixel "$1" "$2" "$3") == "$4" ]] && return 0
    sleep 0.05
  done
  return 1
}

# wt_client_shot WID FILE: the window's client area cut out of a screenshot
# of the root, so it is what is on the screen, not what the program holds.
wt_client_shot() {
  local full="$wt_dir/client-full.png"
  wt_shot "$full" || return 1
  wt_geometry "$1" || return 1
  convert "$full" -crop "${wt_w}x${wt_h}+${wt_x}+${wt_y}" +repage "$2" 2>/dev/null
}

# wt_colour_count FILE RRGGBB: how many pixels of the image have that colour.
wt_colour_count() {
  local want
  want=$(tr a-f A-F <<<"$2")
  convert "$1" -depth 8 -format %c histogram:info:- 2>/dev/null |
    awk -v want="#$want" '{ n = $1; sub(":", "", n); if (toupper($3) == want) c += n } END { print c + 0 }'
}

# --- keyboard ---------------------------------------------------------------------

# wt_hold_key KEY [MILLISECONDS]: holds a key (an X keysym name) down for a
# few frames, long enough for a 60 Hz program to sample it, then lets go.
wt_hold_key() {
  local key=$1 ms=${2:-100}
  xdotool keydown "$key" || return 1
  sleep "$(awk -v ms="$ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
  xdotool keyup "$key"
}

# A display number on which no X server listens.
wt_unused_display() {
  local n
  for ((n = 4000; n < 5000; n++)); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      printf ':%s\n' "$n"
      return 0
    fi
  done
  return 1
}
