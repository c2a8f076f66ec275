# shellcheck shell=bash
# The wl_ variables are read by the scripts that source this file.
# shellcheck disable=SC2034
# Helpers for tests that run a program on a Wayland compositor: Debian's
# weston, nested on the test's own Xvfb through its X11 backend, so that it
# has a seat whose keyboard is the X server's (xdotool's keys, sent to
# weston's window, reach the Wayland client). Source it after lib.sh and
# call wt_start_x first; everything started here ends with lib.sh's trap.
#
# There is no frame count on Wayland (it is an X window property), so a test
# waits here for what the pictures show, with deadlines.

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wt_require weston

wl_socket=
wl_wid=        # weston's own window on the Xvfb
wl_weston_pid=
# The desktop's background, neither black nor white, so that the page stands
# out against it.
wl_background=336699

# wl_start_weston WIDTHxHEIGHT [headless]: starts weston with an output of
# that size in a runtime folder of the test's own, and waits until it
# answers. With headless, on weston's headless backend (no seat, no X).
wl_start_weston() {
  local size=$1 backend=${2:-x11} args=()
  export XDG_RUNTIME_DIR=$wt_dir/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  wl_socket=wayland-test-$$-$RANDOM
  cat >"$wt_dir/weston.ini" <<INI
[core]
idle-time=0
[shell]
background-image=$wt_dir/no-background.png
background-color=0xff$wl_background
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
INI
  if [[ $backend == headless ]]; then
    args=(--backend=headless-backend.so)
  else
    args=(--backend=x11-backend.so --use-pixman)
  fi
  weston "${args[@]}" --config="$wt_dir/weston.ini" --socket="$wl_socket" \
    --width="${size%x*}" --height="${size#*x}" >"$wt_dir/weston.log" 2>&1 </dev/null &
  wl_weston_pid=$!
  wt_pids+=("$wl_weston_pid")
  local deadline=$((SECONDS + wt_slack_s))
  until [[ -S $XDG_RUNTIME_DIR/$wl_socket ]]; do
    if ((SECONDS >= deadline)) || ! wt_is_running "$wl_weston_pid"; then
      wt_log "weston did not start:"
      cat "$wt_dir/weston.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  if [[ $backend != headless ]]; then
    deadline=$((SECONDS + wt_slack_s))
    # Its title is only in _NET_WM_NAME, which xdotool's name search misses.
    until wl_wid=$(xdotool search --onlyvisible --class '^Weston Compositor$' 2>/dev/null | head -n1) &&
      [[ -n $wl_wid ]]; do
      ((SECONDS < deadline)) || break
      sleep 0.05
    done
    if [[ -z $wl_wid ]]; then
      wt_log "weston's window did not appear:"
      cat "$wt_dir/weston.log" >&2
      exit 1
    fi
    # weston takes its keyboard from its window: give it the X focus.
    timeout 5 xdotool windowfocus --sync "$wl_wid" >/dev/null 2>&1
    # It draws its pointer into its output, where it stays once moved there,
    # so every picture holds it: in the output's bottom-right corner, with
    # the arrow's tip on the last pixel and the rest beyond the edge.
    xdotool mousemove --window "$wl_wid" $((${size%x*} - 1)) $((${size#*x} - 1))
  fi
}

# wl_open PROGRAM [ARGS...]: starts the program on the compositor alone,
# with no X display to fall back on. In the sanitizer build its leaks go
# unchecked here: SDL's Wayland driver leaves what libdecor, its cairo
# plugin, fontconfig and Mesa allocated, and unloads some of them before the
# leak check, which then cannot even name them to be let off. The program's
# own Wayland code runs leak-checked in the refusals of
# display_gone_test.sh, and everything else in the X11 tests.
wl_open() {
  wt_start_program env -u DISPLAY WAYLAND_DISPLAY="$wl_socket" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
}

# wl_shot FILE: weston's output as the X server shows it.
wl_shot() {
  local full=$wt_dir/wl-full.png
  wt_shot "$full" || return 1
  wt_geometry "$wl_wid" || return 1
  convert "$full" -crop "${wt_w}x${wt_h}+${wt_x}+${wt_y}" +repage "$1" 2>/dev/null
}

# wl_find_page FILE: prints "X Y", where the page's top-left corner lies in
# the picture, found by the compass cross: a row of exactly 61 white pixels
# whose middle has a column of 61 white pixels through it, centred on the
# page's (80, 80). Only a page shown 1:1 has that cross. Fails when none is.
wl_find_page() {
  local width
  width=$(identify -format %w "$1" 2>/dev/null) || return 1
  convert "$1" -depth 8 rgb:- 2>/dev/null | od -An -v -tx1 -w3 |
    awk -v w="$width" '
      $0 == " ff ff ff" { i = NR - 1; white[i % w, int(i / w)] = 1; n++; xs[n] = i % w; ys[n] = int(i / w) }
      END {
        for (k = 1; k <= n; k++) {
          x = xs[k]; y = ys[k]
          # The left end of a run of 61, with no white just outside it.
          if ((x - 1, y) in white || (x + 61, y) in white) continue
          run = 1
          for (d = 1; d < 61 && run; d++) if (!((x + d, y) in white)) run = 0
          if (!run) continue
          cx = x + 30
          if ((cx, y - 31) in white || (cx, y + 31) in white) continue
          for (d = -30; d <= 30 && run; d++) if (!((cx, y + d) in white)) run = 0
          if (run) { print cx - 80, y - 80; exit 0 }
        }
        exit 1
      }'
}

# wl_page_shot FILE: a picture of the compositor's output and, cut out of it
# into FILE, the 640 x 480 page; sets wl_px wl_py (where the page lies on the
# output) and wl_mask: empty, or the page's box under the pointer ("X0,Y0
# X1,Y1", its last 8 x 8 pixels, where the pointer's tip is) when the page
# lies under it, which FILE then shows black. Fails when no page is shown 1:1.
wl_page_shot() {
  local whole=$wt_dir/wl-output.png at
  wl_shot "$whole" || return 1
  at=$(wl_find_page "$whole") || return 1
  read -r wl_px wl_py <<<"$at"
  wl_mask=
  if ((wl_px + 640 == wt_w && wl_py + 480 == wt_h)); then
    wl_mask="632,472 639,479"
  fi
  local draw=()
  [[ -z $wl_mask ]] || draw=(-fill black -draw "rectangle $wl_mask")
  convert "$whole" -crop "640x480+${wl_px}+${wl_py}" +repage "${draw[@]}" "$1" 2>/dev/null
}

# wl_wait_page FILE [TIMEOUT]: waits until the output shows the page.
wl_wait_page() {
  local deadline=$((SECONDS + ${2:-$wt_slack_s}))
  until wl_page_shot "$1"; do
    if ((SECONDS >= deadline)); then
      return 1
    fi
    sleep 0.05
  done
}

# wl_rgb_sum FILE: a digest of the picture's pixels alone, those under the
# pointer (wl_mask) taken as black.
wl_rgb_sum() {
  local draw=()
  [[ -z ${wl_mask:-} ]] || draw=(-fill black -draw "rectangle $wl_mask")
  convert "$1" "${draw[@]}" -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}
