#!/usr/bin/env bash
# What tracking's window shows while the backend presents only what changed
# between pages: after pages have changed, after another window covered part
# of it and went away (an expose), after a change of focus and after it was
# minimised and restored, the client area is, pixel for pixel, a page that a
# headless run of the same frames draws. The compass and the key help never
# change, so they are never presented again by a partial present: they come
# back after an expose or a restore only if the whole page is shown again.
#
# Usage: present_test.sh TRACKING_PATH REPLAY_PATH
# shellcheck disable=SC2016,SC2154
set -uo pipefail

if (($# != 2)) || [[ ! -x $1 || ! -x $2 ]]; then
  echo "usage: $0 TRACKING_PATH REPLAY_PATH" >&2
  exit 2
fi
program=$1
replay=$2

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readout_colour=0275F0
pursuer_colour=0275F0

# The headless run that every picture is matched against: far more frames
# than the test lets the program run, even on a fast machine.
"$replay" tracking --frames 20000 --trace "$wt_dir/trace.jsonl" >/dev/null 2>&1 || {
  wt_log "replay could not write the trace"
  exit 1
}

# frame_of_shot FILE [AFTER_FRAME]: prints a frame later than AFTER_FRAME of
# the headless run whose page equals the picture pixel for pixel, or nothing.
# The pursuer's place, its heading read-out and the bearing read-out pick the
# candidates from the trace. Once the pursuer circles through the main object
# the scene repeats every 120 frames, so the earliest frames that match are
# often ones the window showed long ago: only later ones are candidates.
frame_of_shot() {
  local file=$1 after=${2:-0} lit=$1.lit text heading bearing centres px py candidates frame sum
  wt_lit_pixels "$file" >"$lit" || return 0
  text=$(wt_read_text "$lit" 320 20 "$readout_colour" 40)
  [[ $text =~ ^"Computer controlled object's angle:"([0-9]{1,3})$ ]] || return 0
  heading=${BASH_REMATCH[1]}
  text=$(wt_read_text "$lit" 320 30 "$readout_colour" 30)
  [[ $text =~ ^"Angle between objects:"([0-9]{1,3})$ ]] || return 0
  bearing=${BASH_REMATCH[1]}
  # Below the read-outs and right of the key help, where no text is.
  centres=$(wt_circles "$lit" "$pursuer_colour" 100 45 639 479)
  [[ -n $centres && $(wc -l <<<"$centres") == 1 ]] || return 0
  read -r px py <<<"$centres"
  candidates=$(awk -v after="$after" -v px="$px" -v py="$py" -v ph="$heading" -v b="$bearing" '
    function round(v) { return v > 0 ? int(v + 0.5) : -int(-v + 0.5) }
    match($0, /"pursuer":\{"x":[^,]*,"y":[^,]*,"heading":[0-9]+/) {
      p = substr($0, RSTART, RLENGTH); gsub(/[^0-9.,-]/, "", p); split(p, f, ",")
      frame = $0; sub(/^\{"frame":/, "", frame); sub(/,.*/, "", frame)
      bearing = $0; sub(/.*"bearing":/, "", bearing); sub(/,.*/, "", bearing)
      if (frame + 0 > after + 0 && round(f[1]) == px && round(f[2]) == py && f[3] == ph && bearing == b) print frame
    }' "$wt_dir/trace.jsonl" | head -n 3)
  sum=$(convert "$file" -depth 8 rgb:- | md5sum)
  for frame in $candidates; do
    if [[ ! -e $wt_dir/page-$frame.png ]]; then
      "$replay" tracking --frames "$frame" --png "$frame:$wt_dir/page-$frame.png" >/dev/null 2>&1
    fi
    if [[ $(convert "$wt_dir/page-$frame.png" -depth 8 rgb:- | md5sum) == "$sum" ]]; then
      printf '%s\n' "$frame"
      return 0
    fi
  done
}

# shows_a_page WHAT [AFTER_FRAME]: waits until a picture of the client area is
# a page of the headless run (later than AFTER_FRAME), and records the check.
# A picture may catch the window between the rectangles of one present, so
# a few are taken; a part of the window that is never shown again stays
# wrong in every one of them.
shows_a_page() {
  local what=$1 after=${2:-0} deadline=$((SECONDS + 15)) shots=0 frame=
  while ((SECONDS < deadline)); do
    shots=$((shots + 1))
    if wt_client_shot "$wid" "$wt_dir/shot.png"; then
      frame=$(frame_of_shot "$wt_dir/shot.png" "$after")
      if [[ -n $frame ]] && ((frame > after)); then
        break
      fi
      frame=
    fi
  done
  [[ -n $frame ]] || cp "$wt_dir/shot.png" "$wt_dir/unmatched.png"
  wt_check "$what: the window shows, pixel for pixel, the page of frame ${frame:-?} of a headless run ($shots pictures)" \
    eval '[[ -n $frame ]]'
  shown_frame=${frame:-$after}
}

# cover X Y W H: maps another window over that part of the screen and waits
# until it is on the screen; uncover takes it away again.
cover() {
  xmessage -geometry "$3x$4+$1+$2" -name wt-cover -title wt-cover -bg '#808080' \
    'covering the window' >/dev/null 2>&1 </dev/null &
  cover_pid=$!
  wt_pids+=("$cover_pid")
  cover_id=$(wt_wait_window wt-cover 10) || return 1
  local deadline=$((SECONDS + 10))
  until wt_shot "$wt_dir/covered.png" &&
    [[ $(wt_pixel "$wt_dir/covered.png" $(($1 + 2)) $(($2 + 2))) != FFFFFF &&
       $(wt_pixel "$wt_dir/covered.png" $(($1 + $3 / 2)) $(($2 + $4 / 2))) == 808080 ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}

uncover() {
  kill "$cover_pid" 2>/dev/null
  wait "$cover_pid" 2>/dev/null
  local deadline=$((SECONDS + 10))
  while xwininfo -id "$cover_id" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}

# --- without a window manager: pages changing, an expose -----------------------------
wt_start_x 1024x768x24
wt_start_program "$program"
if ! wid=$(wt_wait_window tracking 10); then
  wt_fail "a window titled \"tracking\" appears"
  wt_program_output >&2
  wt_finish
fi
shows_a_page "once the first pages are shown"
shows_a_page "after more pages have changed" "$shown_frame"
first_frame=$shown_frame

wt_geometry "$wid"
# Over the compass and the key help, which every frame draws the same.
if cover $((wt_x + 40)) $((wt_y + 30)) 200 220; then
  wt_check "another window covers the compass" true
  uncover
  shows_a_page "after the window over it went away (an expose)" "$shown_frame"
else
  wt_fail "another window covers the compass"
fi
# Over the read-outs and the moving pursuer.
if cover $((wt_x + 200)) $((wt_y + 0)) 440 480; then
  uncover
  shows_a_page "after a window over the read-outs went away" "$shown_frame"
else
  wt_fail "another window covers the read-outs"
fi
wt_check "frames ran between the pictures (frame $first_frame, then $shown_frame)" \
  eval '((shown_frame > first_frame))'
wt_check "nothing was printed while the program ran" eval '[[ -z $(wt_program_output) ]]'
wt_stop_all

# --- under openbox: a change of focus, minimised and restored -----------------------
wt_start_x 1024x768x24
wt_start_wm
wt_start_program "$program"
if ! wid=$(wt_wait_window tracking 10); then
  wt_fail "a window titled \"tracking\" appears under openbox"
  wt_finish
fi
wt_focus "$wid"
shows_a_page "under openbox, with the focus"

if cover 700 600 200 100; then
  xdotool windowactivate --sync "$cover_id" >/dev/null 2>&1
  wt_focus "$wid"
  shows_a_page "after the focus went to another window and came back" "$shown_frame"
  uncover
else
  wt_fail "another window appears to take the focus"
fi

before_minimise=$shown_frame
xdotool windowminimize --sync "$wid" >/dev/null 2>&1
deadline=$((SECONDS + 10))
until wt_geometry "$wid" && [[ $wt_map_state != IsViewable ]]; do
  ((SECONDS < deadline)) || break
  sleep 0.02
done
wt_check "the window can be minimised (map state $wt_map_state)" eval '[[ $wt_map_state != IsViewable ]]'
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
deadline=$((SECONDS + 10))
until wt_is_viewable "$wid"; do
  ((SECONDS < deadline)) || break
  sleep 0.02
done
wt_check "... and restored" wt_is_viewable "$wid"
shows_a_page "after it was minimised and restored" "$before_minimise"
wt_check "... and its world went on moving meanwhile (frame $before_minimise, then $shown_frame)" \
  eval '((shown_frame > before_minimise))'

wt_focus "$wid"
wt_check "Esc ends it" wt_press_until_exit Escape "$wt_program_pid" "$wid"
wt_check "... with exit status 0 (got ${wt_status:-none})" eval '[[ $wt_status == 0 ]]'

wt_finish
