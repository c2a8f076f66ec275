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
#
# Frames, not the clock. A test never sleeps for a time and then asserts what
# the frames in it must have done: a loaded machine, two cores or the
# sanitizer build run the programs at a fraction of 60 frames a second, and a
# stalled program would pass every check that something stays put. The
# desktop backend keeps the number of pages it has presented (one a frame,
# plus the first black page) in the CARDINAL property _FRAMES_PRESENTED of
# the program's own window, once a client has asked for it by setting the
# property _FRAMES_PRESENTED_WANTED there; wt_frames asks, reads it with
# xprop, and
# wt_wait_frames N waits until N more frames have really run, or fails at a
# deadline. Everything else a test waits for is something it can see (a
# window, a pixel, a picture), also with a deadline. Deadlines allow
# WT_FRAME_MS (250) milliseconds a frame and WT_SLACK_S (20) seconds more:
# long enough for about 4 frames a second, so they only end a test that
# has really stalled. A short sleep between two looks is a polling interval,
# never a frame.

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
wt_wid=          # the program's window, once wt_open has found it
wt_frame_ms=${WT_FRAME_MS:-250}
wt_slack_s=${WT_SLACK_S:-20}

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

# wt_program_argument ARGS...: for a script whose one argument is the path of
# the program under test: sets program and name (the window's title: the
# file name without its extension), or ends the script with its usage.
wt_program_argument() {
  if (($# != 1)) || [[ ! -x $1 ]]; then
    echo "usage: $0 PROGRAM_PATH" >&2
    exit 2
  fi
  program=$1
  name=$(basename "$program")
  name=${name%.*}
}

# wt_start_x [WIDTHxHEIGHTxDEPTH [XVFB_ARGS...]]: starts Xvfb on a free
# display (with the further arguments, such as -extension MIT-SHM) and exports
# DISPLAY. The root is white, so whatever a program paints black stands out,
# and the default screen is deliberately not 640 x 480.
wt_start_x() {
  local screen=${1:-1024x768x24}
  shift $(($# > 0))
  local fd_file="$wt_dir/displayfd.$RANDOM"
  : >"$fd_file"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -wr "$@" \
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
  wt_require openbox xmessage
  openbox --sm-disable >"$wt_dir/openbox.log" 2>&1 </dev/null &
  wt_wm_pid=$!
  wt_pids+=("$wt_wm_pid")
  local deadline=$((SECONDS + 10)) probe_pid
  while ((SECONDS < deadline)); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      break
    fi
    sleep 0.05
  done
  # openbox announces itself before it handles map requests: a window that
  # asks to be mapped in between stays unmapped for good. Once a probe window
  # has been mapped, later windows will be too.
  while ((SECONDS < deadline)); do
    xmessage -name wt-probe -title wt-probe probe >/dev/null 2>&1 </dev/null &
    probe_pid=$!
    if wt_wait_window wt-probe 1 >/dev/null; then
      kill "$probe_pid" 2>/dev/null
      wait "$probe_pid" 2>/dev/null
      return 0
    fi
    kill "$probe_pid" 2>/dev/null
    wait "$probe_pid" 2>/dev/null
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

# Everything a running program wrote: it must write nothing.
wt_output_is_empty() { [[ -z $(wt_program_output) ]]; }

# wt_open NAME PROGRAM [ARGS...]: starts the program and waits for its window
# titled NAME, whose id goes to wt_wid; a test that gets no window ends here,
# with what the program printed.
wt_open() {
  local name=$1
  shift
  wt_start_program "$@"
  if ! wt_wid=$(wt_wait_window "$name"); then
    wt_wid=
    wt_fail "a window titled \"$name\" appears"
    wt_program_output >&2
    wt_finish
  fi
}

# wt_wait_window NAME [TIMEOUT]: prints the id of the visible window whose
# title is exactly NAME, waiting for it to appear. Polled here rather than
# with xdotool's --sync, which looks only every half second: a test that
# wants the first frames on the screen cannot wait that long.
wt_wait_window() {
  local name=$1 limit_ms id deadline
  limit_ms=$(awk -v s="${2:-$wt_slack_s}" 'BEGIN { printf "%d", s * 1000 }')
  deadline=$(($(wt_now_ms) + limit_ms))
  while :; do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1)
    if [[ -n $id ]]; then
      printf '%s\n' "$id"
      return 0
    fi
    if (($(wt_now_ms) >= deadline)); then
      return 1
    fi
    sleep 0.02
  done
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

# --- frames --------------------------------------------------------------------

# wt_frames [WID]: how many pages the program has presented so far; fails
# when the window (and with it the program) is gone, and while the count is
# not published yet: the first call asks for it, and it comes with the next
# page.
wt_frames() {
  local wid=${1:-$wt_wid} line
  line=$(xprop -id "$wid" -notype _FRAMES_PRESENTED 2>/dev/null) || return 1
  if [[ $line =~ ^_FRAMES_PRESENTED\ =\ ([0-9]+)$ ]]; then
    printf '%s\n' "${BASH_REMATCH[1]}"
    return 0
  fi
  xprop -id "$wid" -f _FRAMES_PRESENTED_WANTED 32c -set _FRAMES_PRESENTED_WANTED 1 \
    >/dev/null 2>&1
  return 1
}

# wt_frame_deadline_ms N: how long N frames may take before a wait gives up.
wt_frame_deadline_ms() { echo $((wt_slack_s * 1000 + $1 * wt_frame_ms)); }

# wt_wait_frames N [WID [DEADLINE_MS]]: waits until the program has run N
# more frames than when called. A window can be on the screen a while before
# its first page (SDL waits for the window manager while it opens), so a
# count not there yet is waited for too. Returns 1, with a line on stderr,
# when the deadline passes first or the window goes.
wt_wait_frames() {
  local n=$1 wid=${2:-$wt_wid} base= now= got deadline
  deadline=$(($(wt_now_ms) + ${3:-$(wt_frame_deadline_ms "$n")}))
  while :; do
    if got=$(wt_frames "$wid"); then
      now=$got
      [[ -n $base ]] || base=$now
      ((now - base >= n)) && return 0
    elif ! xwininfo -id "$wid" >/dev/null 2>&1; then
      wt_log "     window ${wid:-?} went away while waiting for $n frames"
      return 1
    fi
    if (($(wt_now_ms) >= deadline)); then
      if [[ -n $base ]]; then
        wt_log "     $((now - base)) of $n frames ran before the deadline"
      else
        wt_log "     no frame count on window $wid before the deadline"
      fi
      return 1
    fi
    sleep 0.01
  done
}

# wt_run_frames N [WID]: wt_wait_frames, recorded as a failed check when the
# frames did not run: whatever the test looks at next would not show them.
wt_run_frames() {
  wt_wait_frames "$1" "${2:-$wt_wid}" && return 0
  wt_fail "the program runs $1 more frames (it stalled or ended)"
  return 1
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
  local deadline=$((SECONDS + ${5:-$wt_slack_s}))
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

# wt_first_picture FILE [WID]: waits until the client area shows the first
# page drawn, the one with the compass cross on it (white at (80, 80)), and
# keeps it in FILE.
wt_first_picture() {
  local wid=${2:-$wt_wid} deadline=$((SECONDS + wt_slack_s))
  until wt_client_shot "$wid" "$1" && [[ $(wt_pixel "$1" 80 80) == FFFFFF ]]; do
    if ((SECONDS >= deadline)); then
      wt_fail "a picture with the compass cross appears"
      return 1
    fi
    sleep 0.01
  done
}

# wt_colour_count FILE RRGGBB: how many pixels of the image have that colour.
wt_colour_count() {
  local want
  want=$(tr a-f A-F <<<"$2")
  convert "$1" -depth 8 -format %c histogram:info:- 2>/dev/null |
    awk -v want="#$want" '{ n = $1; sub(":", "", n); if (toupper($3) == want) c += n } END { print c + 0 }'
}

# --- reading the picture ----------------------------------------------------------

# The programs' own screen font, so that a test can read their texts back
# off the screen.
wt_font_file=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/display/font8x8.cpp

# wt_lit_pixels IMAGE: every pixel of the image that is not black, as lines
# "X Y RRGGBB" in row order. The programs draw a few thousand pixels on a
# black page, so this is the whole picture in a form awk can take apart.
wt_lit_pixels() {
  local width
  width=$(identify -format %w "$1" 2>/dev/null) || return 1
  convert "$1" -depth 8 rgb:- 2>/dev/null | od -An -v -tx1 -w3 |
    awk -v w="$width" '$0 != " 00 00 00" {
      i = NR - 1
      printf "%d %d %s\n", i % w, int(i / w), toupper($1 $2 $3)
    }'
}

# wt_read_text LIT X Y RRGGBB CELLS: the text in that colour whose first
# 8 x 8 cell has its top-left pixel at (X, Y), read cell by cell against the
# screen font from a wt_lit_pixels list. A cell whose dots match no printable
# character reads as "?"; trailing blank cells are dropped. Pixels of other
# colours are ignored, as the text's own background is transparent.
wt_read_text() {
  awk -v X="$2" -v Y="$3" -v want="$4" -v cells="$5" '
    function hexval(h,   i, v) {
      v = 0
      for (i = 1; i <= length(h); i++) v = v * 16 + index("0123456789ABCDEF", substr(h, i, 1)) - 1
      return v
    }
    FNR == NR {
      if ($0 ~ /^ *\{0x/ && $0 ~ /\/\/ 0x/) {
        dots = $0; sub(/\}.*/, "", dots); sub(/^ *\{/, "", dots); gsub(/0x|[ ,]/, "", dots)
        code = $0; sub(/.*\/\/ 0x/, "", code); code = hexval(substr(code, 1, 2))
        if (code >= 32 && code <= 126 && !(dots in glyph)) glyph[dots] = sprintf("%c", code)
      }
      next
    }
    $3 == want {
      dx = $1 - X; dy = $2 - Y
      if (dx >= 0 && dy >= 0 && dy < 8 && dx < 8 * cells) {
        cell = int(dx / 8)
        row[cell, dy] += 2 ^ (7 - dx % 8)
      }
    }
    END {
      text = ""
      for (c = 0; c < cells; c++) {
        dots = ""
        for (r = 0; r < 8; r++) dots = dots sprintf("%02X", row[c, r] + 0)
        text = text ((dots in glyph) ? glyph[dots] : "?")
      }
      sub(/ +$/, "", text)
      print text
    }' "$wt_font_file" "$1"
}

# wt_circles LIT RRGGBB [X0 Y0 X1 Y1]: the centre "X Y" of every radius-3
# outline in that colour, that is every pixel around which all 16 pixels of
# the outline are lit in the colour (the centre itself may be anything),
# optionally only centres inside the box from (X0, Y0) to (X1, Y1). Some
# glyphs (o, 0) hold such an outline too: keep the box clear of texts.
wt_circles() {
  awk -v want="$2" -v x0="${3:--100000}" -v y0="${4:--100000}" -v x1="${5:-100000}" -v y1="${6:-100000}" '
    $3 == want { lit[$1, $2] = 1; n++; xs[n] = $1; ys[n] = $2 }
    END {
      split("-1 0 1 -2 2 -3 3 -3 3 -3 3 -2 2 -1 0 1", ox, " ")
      split("-3 -3 -3 -2 -2 -1 -1 0 0 1 1 2 2 3 3 3", oy, " ")
      for (i = 1; i <= n; i++) {
        # Each outline has one top-middle pixel: try it as that.
        cx = xs[i]; cy = ys[i] + 3
        if (cx < x0 || cx > x1 || cy < y0 || cy > y1) continue
        whole = 1
        for (k = 1; k <= 16 && whole; k++) if (!((cx + ox[k], cy + oy[k]) in lit)) whole = 0
        if (whole) print cx, cy
      }
    }' "$1"
}

# wt_colour_pixels LIT RRGGBB [X0 Y0 X1 Y1]: the "X Y" of every pixel of that
# colour, optionally only inside the box from (X0, Y0) to (X1, Y1) inclusive.
wt_colour_pixels() {
  awk -v want="$2" -v x0="${3:--1}" -v y0="${4:--1}" -v x1="${5:-100000}" -v y1="${6:-100000}" \
    '$3 == want && $1 >= x0 && $1 <= x1 && $2 >= y0 && $2 <= y1 { print $1, $2 }' "$1"
}

# wt_line_heading LIT RRGGBB X Y: the direction, in whole degrees from
# straight up and clockwise, from (X, Y) to the pixel of that colour farthest
# from it within 25 pixels, followed by that distance: where a heading line of
# 20 pixels drawn from (X, Y) points.
wt_line_heading() {
  awk -v want="$2" -v X="$3" -v Y="$4" '
    $3 == want {
      dx = $1 - X; dy = $2 - Y; d = dx * dx + dy * dy
      if (d <= 625 && d > best) { best = d; bx = dx; by = dy }
    }
    END {
      if (best == 0) exit 1
      a = atan2(bx, -by) * 180 / 3.14159265358979
      if (a < 0) a += 360
      printf "%d %.1f\n", int(a + 0.5) % 360, sqrt(best)
    }' "$1"
}

# wt_angle_gap A B: how far apart two directions in degrees are, 0 to 180.
wt_angle_gap() {
  local d=$((($1 - $2) % 360))
  ((d < 0)) && d=$((d + 360))
  ((d > 180)) && d=$((360 - d))
  echo "$d"
}

# wt_rss_kib PID: the process's own resident memory in KiB: anonymous and
# shared memory (RssAnon + RssShmem). The pages of its executable and
# libraries (RssFile) are left out: how many of them are mapped depends on
# what the page cache holds at the time, which other processes decide, and
# says nothing about what the program allocates.
wt_rss_kib() {
  awk '/^RssAnon:|^RssShmem:/ { kib += $2; n++ } END { if (n == 2) print kib }' "/proc/$1/status" 2>/dev/null
}

# --- keyboard ---------------------------------------------------------------------

# wt_hold_key KEY [FRAMES [WID]]: presses a key (an X keysym name, or
# several separated by spaces, which go down a moment apart), waits until
# the program has run FRAMES (3) frames with it down, and lets go. Fails when
# the frames did not run; the key is released either way.
wt_hold_key() {
  local status=0
  # shellcheck disable=SC2086
  xdotool keydown $1 || return 1
  # The frame that was running when the key went down may have sampled the
  # keyboard already: it does not count.
  wt_run_frames $((${2:-3} + 1)) "${3:-$wt_wid}" || status=1
  # shellcheck disable=SC2086
  xdotool keyup $1
  return $status
}

# wt_press_until_exit KEY [PID [WID]]: holds the key down until the program
# ends, or fails at the deadline of a few frames; sets wt_status and
# wt_exit_frames, the most frames seen to run after the press (at least 0).
wt_press_until_exit() {
  local key=$1 pid=${2:-$wt_program_pid} wid=${3:-$wt_wid} base now deadline
  base=$(wt_frames "$wid")
  wt_exit_frames=0 wt_status=
  xdotool keydown "$key" || return 1
  deadline=$(($(wt_now_ms) + $(wt_frame_deadline_ms 3)))
  while wt_is_running "$pid"; do
    now=$(wt_frames "$wid") && [[ -n $base ]] && ((now - base > wt_exit_frames)) &&
      wt_exit_frames=$((now - base))
    if (($(wt_now_ms) >= deadline)); then
      xdotool keyup "$key"
      return 1
    fi
    sleep 0.01
  done
  xdotool keyup "$key"
  wait "$pid"
  wt_status=$?
  return 0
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

# The overlay is drawn whole in both programs: the white pixels of a picture's
# lit list are exactly the compass cross, and every label reads back at its
# place in 0x00B0D6.
# The compass cross's and the key help's labels, one "x|y|text" a line.
wt_overlay_labels='77|40|0
69|114|180
114|76|90
23|76|270
12|200|1 - AI On
12|210|2 - AI Off'

wt_check_overlay() {
  local lit=$1 label=00B0D6 white cross x y text got
  white=$(wt_colour_pixels "$lit" FFFFFF | sort)
  cross=$( (
    for ((x = 50; x <= 110; x++)); do echo "$x 80"; done
    for ((y = 50; y <= 110; y++)); do [[ $y == 80 ]] || echo "80 $y"; done
  ) | sort)
  wt_check "the white pixels are exactly the cross of two 61-pixel lines centred on (80, 80) ($(wc -l <<<"$white") white)" \
    eval '[[ $white == "$cross" ]]'
  while IFS='|' read -r x y text; do
    got=$(wt_read_text "$lit" "$x" "$y" "$label" $((${#text} + 2)))
    wt_check "\"$text\" stands at ($x, $y) in 0x$label (reads \"$got\")" eval '[[ $got == "$text" ]]'
  done <<<"$wt_overlay_labels"
}
