#!/usr/bin/env bash
# A program on a Wayland compositor (weston nested on the test's Xvfb), with
# no X display to fall back on: on an output of another size it opens a
# window whose page is shown 1:1, on an output whose own mode is 640 x 480 it
# goes full screen; either way the pictures are the pages a headless run
# draws (tracking, with the replay tool), a key held turns the main object,
# and Esc ends the program with status 0 and nothing printed. With an X
# display as well, it opens there.
#
# Usage: wayland_window_test.sh PROGRAM_PATH [REPLAY_PATH]
# shellcheck disable=SC2016,SC2154,SC2034
set -uo pipefail

if (($# < 1 || $# > 2)) || [[ ! -x $1 ]] || [[ $# == 2 && ! -x $2 ]]; then
  echo "usage: $0 PROGRAM_PATH [REPLAY_PATH]" >&2
  exit 2
fi
program=$1
replay=${2:-}
name=$(basename "$program")

# shellcheck source=wayland.sh
source "$(dirname "${BASH_SOURCE[0]}")/wayland.sh"

case $name in
  tracking) readout_colour=0275F0 ;;
  pursuit) readout_colour=0275BE ;;
  *) readout_colour=0275F0 ;;
esac

# main_heading FILE: the number the main object's read-out shows, or nothing.
main_heading() {
  local lit=$wt_dir/heading.lit text
  wt_lit_pixels "$1" >"$lit"
  text=$(wt_read_text "$lit" 320 10 "$readout_colour" 24)
  [[ $text =~ ^"Main object's angle:"([0-9]{1,3})$ ]] && printf '%s\n' "${BASH_REMATCH[1]}"
}

# headless_frame FILE: the frame of a headless run of tracking whose page is,
# pixel for pixel, the picture. The pursuer's place and its two numbers pick
# the candidates. Fails with 2 when the picture names no candidate (the
# pursuer hidden under the main object as it passes through it), with 1
# when none of them is the picture.
headless_frame() {
  local lit=$wt_dir/match.lit heading bearing centre px py candidates frame sum
  wt_lit_pixels "$1" >"$lit"
  heading=$(wt_read_text "$lit" 320 20 "$readout_colour" 40)
  [[ $heading =~ ^"Computer controlled object's angle:"([0-9]{1,3})$ ]] || return 2
  heading=${BASH_REMATCH[1]}
  bearing=$(wt_read_text "$lit" 320 30 "$readout_colour" 30)
  [[ $bearing =~ ^"Angle between objects:"([0-9]{1,3})$ ]] || return 2
  bearing=${BASH_REMATCH[1]}
  centre=$(wt_circles "$lit" 0275F0 100 45 639 479)
  [[ -n $centre && $(wc -l <<<"$centre") == 1 ]] || return 2
  read -r px py <<<"$centre"
  [[ -s $wt_dir/trace.jsonl ]] || "$replay" tracking --frames 3000 --trace "$wt_dir/trace.jsonl" >/dev/null 2>&1
  candidates=$(awk -v px="$px" -v py="$py" -v ph="$heading" -v b="$bearing" '
    function round(v) { return v > 0 ? int(v + 0.5) : -int(-v + 0.5) }
    match($0, /"pursuer":\{"x":[^,]*,"y":[^,]*,"heading":[0-9]+/) {
      p = substr($0, RSTART, RLENGTH); gsub(/[^0-9.,-]/, "", p); split(p, f, ",")
      frame = $0; sub(/^\{"frame":/, "", frame); sub(/,.*/, "", frame)
      b2 = $0; sub(/.*"bearing":/, "", b2); sub(/,.*/, "", b2)
      if (round(f[1]) == px && round(f[2]) == py && f[3] == ph && b2 == b) print frame
    }' "$wt_dir/trace.jsonl" | head -n 5)
  [[ -n $candidates ]] || return 2
  sum=$(wl_rgb_sum "$1")
  for frame in $candidates; do
    "$replay" tracking --frames "$frame" --png "$frame:$wt_dir/page-$frame.png" >/dev/null 2>&1
    if [[ $(wl_rgb_sum "$wt_dir/page-$frame.png") == "$sum" ]]; then
      printf '%s\n' "$frame"
      return 0
    fi
  done
  return 1
}

# output size | what the program must open on it
while IFS='|' read -r output shown; do
  wt_log "# on a ${output} output: $shown"
  wt_start_x 1280x1024x24
  wl_start_weston "$output"
  wl_open "$program"

  if ! wl_wait_page "$wt_dir/first.png"; then
    wt_fail "the page appears 1:1 on the ${output} output"
    wt_program_output >&2
    wt_stop_x
    continue
  fi
  first_x=$wl_px first_y=$wl_py
  wt_geometry "$wl_wid"
  # The top-right corner: the pointer rests in the bottom-right one.
  corner=$(wt_pixel "$wt_dir/wl-output.png" $((wt_w - 1)) 0)
  if [[ $shown == window ]]; then
    wt_check "the page is shown 1:1 in a window, not over the whole output (at $first_x,$first_y)" \
      eval '[[ "$first_x $first_y" != "0 0" ]]'
    wt_check "... with the desktop around it (corner $corner)" eval '[[ $corner == "$wl_background" ]]'
  else
    wt_check "the page covers the whole output, from its corner (at $first_x,$first_y)" \
      eval '[[ "$first_x $first_y" == "0 0" && $wt_w == 640 && $wt_h == 480 ]]'
  fi
  wt_lit_pixels "$wt_dir/first.png" >"$wt_dir/first.lit"
  wt_check_overlay "$wt_dir/first.lit"
  heading=$(main_heading "$wt_dir/first.png")
  wt_check "the main object's read-out reads 0 (${heading:-nothing})" eval '[[ $heading == 0 ]]'

  if [[ -n $replay && $name == tracking ]]; then
    # The first picture and a later one that the headless run can place,
    # each the page of its frame: frames ran, and every page arrives whole.
    # A picture whose numbers name frames none of whose pages it is counts
    # against the program; one that names none is passed over.
    first_frame='' later_frame='' strangers=0 picture=$wt_dir/first.png
    deadline=$((SECONDS + wt_slack_s))
    while [[ -z $later_frame ]] && ((SECONDS < deadline)); do
      if [[ $picture == "$wt_dir/first.png" ]] || wl_page_shot "$wt_dir/later.png"; then
        frame=$(headless_frame "$picture")
        case $? in
          0) if [[ -z $first_frame ]]; then first_frame=$frame; elif ((frame > first_frame)); then later_frame=$frame; fi ;;
          1) strangers=$((strangers + 1)) ;;
        esac
      fi
      picture=$wt_dir/later.png
      sleep 0.05
    done
    wt_check "a picture is, pixel for pixel${wl_mask:+ but under the pointer ($wl_mask)}, the page of frame ${first_frame:-?} of a headless run" \
      eval '[[ -n $first_frame ]]'
    wt_check "a later picture is the page of a later frame (${later_frame:-?} after ${first_frame:-?})" \
      eval '[[ -n $later_frame ]]'
    wt_check "no picture is other than the pages its numbers name ($strangers are)" \
      eval '((strangers == 0))'
  fi

  # Left held, from the X keyboard through weston: the heading turns by 3 a
  # frame (anticlockwise from 0: 357, 354, ..., once round while a slow
  # picture is taken).
  xdotool keydown Left
  deadline=$((SECONDS + wt_slack_s)) turned=
  while ((SECONDS < deadline)); do
    if wl_page_shot "$wt_dir/left.png"; then
      turned=$(main_heading "$wt_dir/left.png")
      [[ -n $turned && $turned != 0 ]] && break
    fi
    sleep 0.05
  done
  xdotool keyup Left
  wt_check "Left held turns the main object (its read-out reads ${turned:-nothing})" \
    eval '[[ -n $turned ]] && ((turned != 0 && turned % 3 == 0))'

  wt_check "no key leaves the window's position unchanged ($wl_px,$wl_py)" \
    eval '[[ "$wl_px $wl_py" == "$first_x $first_y" ]]'

  xdotool keydown Escape
  if wt_wait_exit "$wt_program_pid" $((wt_slack_s + 10)); then
    wt_check "Esc ends the program with status 0 (got $wt_status)" eval '[[ $wt_status == 0 ]]'
  else
    wt_fail "Esc ends the program"
  fi
  xdotool keyup Escape
  wt_check "the program printed nothing" wt_output_is_empty
  wt_program_output >&2
  wt_stop_x
done <<'CASES'
1024x768|window
640x480|full screen
CASES

# With an X display as well, the program opens on it (under a Wayland
# desktop, Xwayland), as it always has: its window is an X window that
# counts its frames.
wt_log "# with both DISPLAY and WAYLAND_DISPLAY"
wt_start_x 1280x1024x24
wl_start_weston 1024x768
wt_start_program env WAYLAND_DISPLAY="$wl_socket" "$program"
if wt_wid=$(wt_wait_window "$name"); then
  wt_check "the program opens an X window, which runs frames" wt_wait_frames 3
  if wt_press_until_exit Escape; then
    wt_check "Esc ends it with status 0 (got $wt_status)" eval '[[ $wt_status == 0 ]]'
  else
    wt_fail "Esc ends it"
  fi
  wt_check "it printed nothing" wt_output_is_empty
else
  wt_fail "the program opens an X window"
  wt_program_output >&2
fi
wt_stop_x

wt_finish
