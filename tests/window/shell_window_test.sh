#!/usr/bin/env bash
# The program's real window on a private X server: its title and size, what
# reaches the screen, and every way the program can (and cannot) be ended.
#
# Usage: shell_window_test.sh PROGRAM_PATH
#
# Checks given to eval are expanded when they run, with the wt_ variables
# that lib.sh sets.
# shellcheck disable=SC2016,SC2154,SC2034,SC2317
set -uo pipefail

if (($# != 1)) || [[ ! -x $1 ]]; then
  echo "usage: $0 PROGRAM_PATH (an executable)" >&2
  exit 2
fi
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$(basename "$program")
name=${name%.*}

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wt_require wmctrl xmessage

# --- a window on a screen without a 640 x 480 mode, no window manager -----------
wt_start_x 1024x768x24
wt_open "$name" "$program"
wid=$wt_wid
wt_check "a window titled \"$name\" appears" true
wt_check "WM_NAME and _NET_WM_NAME are exactly \"$name\"" \
  eval "[[ \$(xprop -id $wid WM_NAME) == 'WM_NAME(STRING) = \"$name\"' &&
           \$(xprop -id $wid _NET_WM_NAME) == '_NET_WM_NAME(UTF8_STRING) = \"$name\"' ]]"
wt_geometry "$wid"
wt_check "the client area is 640 x 480 (got ${wt_w} x ${wt_h})" \
  eval '[[ $wt_w == 640 && $wt_h == 480 ]]'
wt_check "the window is mapped" wt_is_viewable "$wid"
wt_check "the window is centred on the screen (at $wt_x,$wt_y)" \
  eval '[[ $wt_x == $(((wt_screen_w - 640) / 2)) && $wt_y == $(((wt_screen_h - 480) / 2)) ]]'
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
wt_check "the window cannot be resized (minimum and maximum size 640 x 480)" \
  eval '[[ $hints == *"minimum size: 640 by 480"* && $hints == *"maximum size: 640 by 480"* ]]'

wt_wait_pixel "$wid" 639 479 000000
wt_run_frames 10
shot="$wt_dir/first.png"
wt_shot "$shot"
wt_geometry "$wid"
corners_black=true
for corner in "0 0" "639 0" "0 479" "639 479"; do
  read -r cx cy <<<"$corner"
  [[ $(wt_pixel "$shot" $((wt_x + cx)) $((wt_y + cy))) == 000000 ]] || corners_black=false
done
wt_check "the client area's corners show the black background" $corners_black
# The root is white: one pixel outside the client area on every side proves
# the client area found above is where the program painted.
outside_white=true
for point in "-1 0" "640 0" "0 -1" "0 480"; do
  read -r px py <<<"$point"
  [[ $(wt_pixel "$shot" $((wt_x + px)) $((wt_y + py))) == FFFFFF ]] || outside_white=false
done
wt_check "the screen around the client area is untouched" $outside_white
wt_client_shot "$wid" "$wt_dir/client.png"
black=$(wt_colour_count "$wt_dir/client.png" 000000)
wt_check "the client area is black apart from what was drawn ($black of 307200 pixels black)" \
  eval '((black > 307200 * 9 / 10))'
wt_check "nothing was printed while the program ran" wt_output_is_empty

# The frame count that the tests wait on: it must stand still while the
# program does, or every wait for frames would prove nothing.
before=$(wt_frames)
wt_check "the window carries a frame count that frames advance (${before:-none} at first)" \
  eval '[[ -n $before ]] && wt_wait_frames 5 && (($(wt_frames) >= before + 5))'
kill -STOP "$wt_program_pid"
deadline=$((SECONDS + wt_slack_s))
until [[ $(awk '{ print $3 }' "/proc/$wt_program_pid/stat" 2>/dev/null) == [Tt] ]] ||
  ((SECONDS >= deadline)); do
  sleep 0.01
done
stopped_at=$(wt_frames)
timed_out=false
wt_wait_frames 2 "$wid" 2000 2>/dev/null || timed_out=true
# A page already on its way to the server when the stop came may still count.
wt_check "waiting for 2 frames of a stopped program fails at its deadline (count ${stopped_at:-?}, then $(wt_frames))" \
  eval '$timed_out && (($(wt_frames) <= stopped_at + 1))'
kill -CONT "$wt_program_pid"
wt_check "... and passes once it runs again" wt_wait_frames 2

wt_focus "$wid"
wt_run_frames 5
wt_check "the program is still running before Esc" wt_is_running "$wt_program_pid"
ended=false
wt_press_until_exit Escape && ended=true
wt_check "Esc ends the program within 3 frames (it ran $wt_exit_frames after the press)" \
  eval '$ended && ((wt_exit_frames <= 3))'
wt_check "... with exit status 0 (got ${wt_status:-none})" eval '[[ $wt_status == 0 ]]'
wt_check "... printing nothing" wt_output_is_empty
wt_check "... and its window is gone" eval '! xwininfo -id "$wid" >/dev/null 2>&1'

# Termination signals end it promptly, as the signal itself would. A shell
# starts background jobs with SIGINT ignored; Ctrl+C in a terminal finds it
# at its default, so the program is started that way here.
for signal in TERM INT; do
  wt_start_program env --default-signal="$signal" "$program"
  if wid=$(wt_wait_window "$name") && wt_run_frames 10 "$wid"; then
    kill -s "$signal" "$wt_program_pid"
    ended=false
    wt_wait_exit "$wt_program_pid" 0.5 && ended=true
    wt_check "SIG$signal ends the program within half a second" $ended
    number=$(kill -l "$signal")
    wt_check "... as ended by SIG$signal (status ${wt_status:-none})" \
      eval "[[ \$wt_status == $((128 + number)) ]]"
    wt_check "... and its window is gone" eval '! xwininfo -id "$wid" >/dev/null 2>&1'
  else
    wt_fail "a window appears for the SIG$signal check"
  fi
done

# A SIGINT that the parent chose to ignore stays ignored.
wt_start_program env --ignore-signal=INT "$program"
if wid=$(wt_wait_window "$name") && wt_run_frames 10 "$wid"; then
  kill -s INT "$wt_program_pid"
  wt_check "SIGINT ignored by the parent leaves the program running its frames" \
    wt_wait_frames 20 "$wid"
  kill -s TERM "$wt_program_pid"
  wt_wait_exit "$wt_program_pid" 1
else
  wt_fail "a window appears for the ignored SIGINT check"
fi

# --- under a window manager --------------------------------------------------------
wt_start_wm
wt_start_program "$program"
if wid=$(wt_wait_window "$name") && wt_run_frames 10 "$wid"; then
  wt_wid=$wid
  wt_focus "$wid"
  wt_geometry "$wid"
  wt_check "under a window manager the client area is still 640 x 480" \
    eval '[[ $wt_w == 640 && $wt_h == 480 ]]'
  wt_check "... in a window, not full screen, on a display without 640 x 480" \
    eval '[[ $(xprop -id "$wid" _NET_WM_STATE) != *_NET_WM_STATE_FULLSCREEN* ]]'

  wmctrl -i -c "$wid"
  wt_check "a close request (WM_DELETE_WINDOW) leaves the program running its frames" \
    wt_wait_frames 20
  wt_check "... with its window open" wt_is_viewable "$wid"

  wt_focus "$wid"
  xdotool key alt+F4
  wt_check "Alt+F4 leaves the program running its frames" wt_wait_frames 20
  wt_check "... with its window open" wt_is_viewable "$wid"
  wt_check "... and still showing the black background" \
    eval '[[ $(wt_window_pixel "$wid" 0 479) == 000000 ]]'

  # Keys reach the program only while its window has the focus.
  xmessage -name other -title other "another window" >/dev/null 2>&1 &
  wt_pids+=("$!")
  if other=$(wt_wait_window other); then
    wt_focus "$other"
    wt_run_frames 2
    wt_hold_key Escape 10
    wt_check "Esc held for 10 frames in another window leaves the program running its frames" \
      wt_wait_frames 5
  else
    wt_fail "a second window appears for the focus check"
  fi

  # Nor while it is minimised.
  xdotool windowminimize --sync "$wid" >/dev/null 2>&1
  wt_run_frames 2
  wt_hold_key Escape 10
  wt_check "Esc held for 10 frames while the window is minimised leaves the program running its frames" \
    wt_wait_frames 5

  wt_focus "$wid"
  wt_run_frames 2
  ended=false
  wt_press_until_exit Escape && ended=true
  wt_check "Esc ends the program again once its window has the focus (it ran $wt_exit_frames frames after the press)" \
    eval '$ended && ((wt_exit_frames <= 3))'
  wt_check "... with exit status 0 (got ${wt_status:-none})" eval '[[ $wt_status == 0 ]]'
  wt_check "... printing nothing" wt_output_is_empty
else
  wt_fail "a window appears under the window manager"
fi
wt_stop_x

# --- full screen where the display has a 640 x 480 mode ----------------------------
wt_start_x 640x480x24
wt_start_wm
wt_start_program "$program"
if wid=$(wt_wait_window "$name") && wt_run_frames 20 "$wid"; then
  wt_wid=$wid
  wt_geometry "$wid"
  state=$(xprop -id "$wid" _NET_WM_STATE)
  wt_check "on a 640 x 480 display the program takes the whole screen" \
    eval '[[ $wt_x == 0 && $wt_y == 0 && $wt_w == 640 && $wt_h == 480 &&
             $state == *_NET_WM_STATE_FULLSCREEN* ]]'
  wt_shot "$wt_dir/full.png"
  wt_check "... showing the black background" \
    eval '[[ $(wt_pixel "$wt_dir/full.png" 639 479) == 000000 ]]'
  wt_focus "$wid"
  ended=false
  wt_press_until_exit Escape && ended=true
  wt_check "... and Esc ends it with exit status 0" eval '[[ $ended == true && $wt_status == 0 ]]'
else
  wt_fail "a window appears on the 640 x 480 display"
fi
wt_stop_x

# --- no X server at all ------------------------------------------------------------
nowhere=$(wt_unused_display)
start=$(wt_now_ms)
DISPLAY=$nowhere timeout 5 "$program" >"$wt_dir/none.out" 2>"$wt_dir/none.err" </dev/null
status=$?
took=$(($(wt_now_ms) - start))
wt_check "without an X server the program ends at once (${took} ms)" eval '((took < 1000))'
wt_check "... with a failure status (got $status)" eval '((status != 0 && status != 124))'
wt_check "... printing exactly one line on stderr" \
  eval '[[ $(wc -l <"$wt_dir/none.err") == 1 && $(wc -c <"$wt_dir/none.err") -gt 1 ]]'
wt_check "... that names the program: $(head -c 200 "$wt_dir/none.err")" \
  eval '[[ $(head -n1 "$wt_dir/none.err") == "$name: "* ]]'
wt_check "... and nothing on stdout" eval '[[ ! -s $wt_dir/none.out ]]'

wt_finish
