#!/usr/bin/env bash
# tracking in its real window: what the first pictures show, pixel for pixel
# against a headless run of the same frames, and what each key does when it
# comes from the X keyboard (the arrows, the keypad with Num Lock off and on,
# the AI switch and the keypad keys that must not count as 1 and 2).
#
# Usage: tracking_window_test.sh PROGRAM_PATH [REPLAY_PATH]
#
# With the replay tool the first picture is matched to the frame of a
# headless run that drew it; without it the pixel checks still run.
# shellcheck disable=SC2016,SC2154,SC2034,SC2317
set -uo pipefail

if (($# < 1 || $# > 2)) || [[ ! -x $1 ]] || [[ $# == 2 && ! -x $2 ]]; then
  echo "usage: $0 PROGRAM_PATH [REPLAY_PATH]" >&2
  exit 2
fi
program=$1
replay=${2:-}

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readout_colour=0275F0
pursuer_colour=0275F0
main_colour=C80000
label_colour=00B0D6


# snap NAME: a picture of the client area and what it shows: s_main, s_pursuer
# and s_bearing (the three read-outs' numbers, empty when a text does not read
# as its label and a number), s_mx s_my (the main object's centre), s_px s_py
# (the pursuer's, away from the texts), s_line (where the main object's
# heading line points) and s_f0 s_f1 (the frame count just before and just
# after the picture was taken; the page in it was presented between the two,
# or just after s_f1 with its count still on the way).
snap() {
  local file=$wt_dir/$1.png lit=$wt_dir/$1.lit text centres
  s_f0=$(wt_frames)
  wt_client_shot "$wid" "$file"
  s_f1=$(wt_frames)
  s_sum=$(convert "$file" -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1)
  wt_lit_pixels "$file" >"$lit"
  s_lit=$lit
  text=$(wt_read_text "$lit" 320 10 "$readout_colour" 24)
  s_main_text=$text
  [[ $text =~ ^"Main object's angle:"([0-9]{1,3})$ ]] && s_main=${BASH_REMATCH[1]} || s_main=
  text=$(wt_read_text "$lit" 320 20 "$readout_colour" 40)
  s_pursuer_text=$text
  [[ $text =~ ^"Computer controlled object's angle:"([0-9]{1,3})$ ]] && s_pursuer=${BASH_REMATCH[1]} || s_pursuer=
  text=$(wt_read_text "$lit" 320 30 "$readout_colour" 30)
  s_bearing_text=$text
  [[ $text =~ ^"Angle between objects:"([0-9]{1,3})$ ]] && s_bearing=${BASH_REMATCH[1]} || s_bearing=
  centres=$(wt_circles "$lit" "$main_colour")
  s_mx='' s_my='' s_line=''
  if [[ $(wc -l <<<"$centres") == 1 && -n $centres ]]; then
    read -r s_mx s_my <<<"$centres"
    s_line=$(wt_line_heading "$lit" "$main_colour" "$s_mx" "$s_my" | cut -d' ' -f1)
  fi
  # Below the read-outs and right of the key help, where no text is.
  centres=$(wt_circles "$lit" "$pursuer_colour" 100 45 639 479)
  s_px='' s_py=''
  if [[ $(wc -l <<<"$centres") == 1 && -n $centres ]]; then
    read -r s_px s_py <<<"$centres"
  fi
}

# Every picture's heading line must point where its read-out says. A line
# that runs off the page is cut short, and the few pixels left of it give
# its direction only roughly: a main object within the line's length of an
# edge (Up held long on a slow machine takes it to the top) is not judged.
line_mismatches=0
line_checked=0
check_line() {
  [[ -n $s_main && -n $s_line ]] || return 0
  ((s_mx > 20 && s_mx < 619 && s_my > 20 && s_my < 459)) || return 0
  line_checked=$((line_checked + 1))
  if (($(wt_angle_gap "$s_line" "$s_main") > 3)); then
    line_mismatches=$((line_mismatches + 1))
    wt_log "     the heading line points to $s_line but the read-out says $s_main"
  fi
}

wt_start_x 1024x768x24
wt_open tracking "$program"
wid=$wt_wid

# --- the first picture ------------------------------------------------------------
# The pursuer leaves (200, 200) at 2 pixels a frame, so the first picture with
# the overlay on it is taken as soon as there is one.
wt_first_picture "$wt_dir/first.png"
snap first
first_lit=$s_lit first_f1=$s_f1
cp "$wt_dir/first.png" "$wt_dir/first-picture.png"

wt_check_overlay "$first_lit"
labels=$(wt_colour_pixels "$first_lit" "$label_colour" | wc -l)
label_cells=$(wt_colour_pixels "$first_lit" "$label_colour" |
  awk '!(($1 >= 77 && $1 <= 84 && $2 >= 40 && $2 <= 47) || ($1 >= 69 && $1 <= 92 && $2 >= 114 && $2 <= 121) ||
         ($1 >= 114 && $1 <= 129 && $2 >= 76 && $2 <= 83) || ($1 >= 23 && $1 <= 46 && $2 >= 76 && $2 <= 83) ||
         ($1 >= 12 && $1 <= 91 && $2 >= 200 && $2 <= 217))' | wc -l)
wt_check "no pixel of the labels' colour lies outside their cells ($label_cells of $labels)" \
  eval '((labels > 0 && label_cells == 0))'

wt_check "the main object's read-out reads 0 (\"$s_main_text\")" eval '[[ $s_main == 0 ]]'
wt_check "the pursuer's read-out reads a heading (\"$s_pursuer_text\")" eval '[[ -n $s_pursuer ]]'
wt_check "the bearing read-out reads a bearing (\"$s_bearing_text\")" eval '[[ -n $s_bearing ]]'
readout_stray=$(wt_colour_pixels "$first_lit" "$readout_colour" 0 0 639 39 |
  awk '$1 < 320 || ($2 >= 18 && $2 <= 19) || ($2 >= 28 && $2 <= 29) || $2 >= 38' | wc -l)
wt_check "the read-outs' pixels all lie in their three rows of cells from x = 320" \
  eval '((readout_stray == 0))'

red=$(wt_colour_pixels "$first_lit" "$main_colour" | sort)
main_shape=$( (
  for ((y = 200; y <= 220; y++)); do echo "320 $y"; done
  for point in "-1 -3" "1 -3" "-2 -2" "2 -2" "-3 -1" "3 -1" "-3 0" "3 0" "-3 1" "3 1" \
    "-2 2" "2 2" "-1 3" "0 3" "1 3"; do
    read -r dx dy <<<"$point"
    echo "$((320 + dx)) $((220 + dy))"
  done
) | sort)
wt_check "the red main object is its circle of radius 3 on (320, 220) and a heading line up to (320, 200), nothing else" \
  eval '[[ $red == "$main_shape" ]]'

wt_check "the blue pursuer's circle is on the screen (at ${s_px:-?},${s_py:-?})" eval '[[ -n $s_px ]]'
if [[ -n $s_px ]]; then
  gap=$(awk -v x="$s_px" -v y="$s_py" 'BEGIN { printf "%d", sqrt((x - 200) ^ 2 + (y - 200) ^ 2) + 0.5 }')
  # 2 pixels a frame at most, for the frames counted when it was taken and
  # the one whose count may still have been on its way.
  first_reach=$((2 * (${first_f1:-0} + 1)))
  wt_check "... near its start at (200, 200) ($gap pixels away, at most $first_reach after ${first_f1:-?} frames)" \
    eval '((gap <= first_reach))'
  reach=$(wt_line_heading "$first_lit" "$pursuer_colour" "$s_px" "$s_py" | awk '{ printf "%d", $2 + 0.5 }')
  wt_check "... with a heading line of 20 pixels in its own colour (reaches ${reach:-?})" \
    eval '[[ -n $reach ]] && ((reach >= 19 && reach <= 21))'
fi

# The headless run of the same frames: the picture must be one of its pages,
# to the pixel. The pursuer's place and the two numbers pick the frame.
if [[ -n $replay && -n $s_px && -n $s_pursuer && -n $s_bearing ]]; then
  "$replay" tracking --frames 900 --trace "$wt_dir/trace.jsonl" >/dev/null 2>&1
  candidates=$(awk -v px="$s_px" -v py="$s_py" -v ph="$s_pursuer" -v b="$s_bearing" '
    function round(v) { return v > 0 ? int(v + 0.5) : -int(-v + 0.5) }
    match($0, /"pursuer":\{"x":[^,]*,"y":[^,]*,"heading":[0-9]+/) {
      p = substr($0, RSTART, RLENGTH); gsub(/[^0-9.,-]/, "", p); split(p, f, ",")
      frame = $0; sub(/^\{"frame":/, "", frame); sub(/,.*/, "", frame)
      bearing = $0; sub(/.*"bearing":/, "", bearing); sub(/,.*/, "", bearing)
      if (round(f[1]) == px && round(f[2]) == py && f[3] == ph && bearing == b) print frame
    }' "$wt_dir/trace.jsonl" | head -n 5)
  matched=
  convert "$wt_dir/first.png" -depth 8 rgb:- | md5sum >"$wt_dir/first.sum"
  for frame in $candidates; do
    "$replay" tracking --frames "$frame" --png "$frame:$wt_dir/page-$frame.png" >/dev/null 2>&1
    if [[ $(convert "$wt_dir/page-$frame.png" -depth 8 rgb:- | md5sum) == "$(cat "$wt_dir/first.sum")" ]]; then
      matched=$frame
      break
    fi
  done
  wt_check "the first picture is, pixel for pixel, the page that frame ${matched:-?} of a headless run draws (candidates: ${candidates:-none})" \
    eval '[[ -n $matched ]]'
fi

# --- Left held ------------------------------------------------------------------------
wt_focus "$wid"
wt_run_frames 2
snap before_left
xdotool keydown Left
wt_run_frames 18
snap left_a
check_line
left_a=$s_main left_a_f0=$s_f0 left_a_f1=$s_f1 left_a_line=$s_line
wt_run_frames 15
snap left_b
check_line
left_b=$s_main left_b_f0=$s_f0 left_b_f1=$s_f1
left_b_mx=$s_mx left_b_my=$s_my
xdotool keyup Left
wt_run_frames 6
snap after_left
check_line
after_left=$s_main
wt_run_frames 15
snap after_left_2
check_line

wt_check "Left held turns the heading line away from straight up (now $left_a, the line at ${left_a_line:-?})" \
  eval '[[ -n $left_a && $left_a != 0 ]] && ((left_a % 3 == 0 && left_a > 180))'
# 3 degrees a frame, for every frame counted between the two pictures: the
# count ties what the tests wait on to frames that really ran.
# A slow screenshot may let it turn more than once round.
turned=$(((left_a - left_b + 360) % 360))
fewest=$((left_b_f0 - left_a_f1 - 1)) most=$((left_b_f1 + 1 - left_a_f0))
turn_fits() {
  local t
  [[ -n $left_a && -n $left_b ]] && ((turned % 3 == 0)) || return 1
  for ((t = turned; t / 3 <= most; t += 360)); do
    ((t > 0 && t / 3 >= fewest)) && return 0
  done
  return 1
}
wt_check "... and on anticlockwise while it is held, 3 degrees a frame ($left_a to $left_b: $turned degrees, frames counted $fewest to $most)" \
  turn_fits
wt_check "... without moving the main object (at ${left_b_mx:-?},${left_b_my:-?})" \
  eval '[[ $left_b_mx == 320 && $left_b_my == 220 ]]'
wt_check "released, the heading stays where it is ($after_left, then ${s_main:-?})" \
  eval '[[ -n $after_left && $after_left == "$s_main" ]]'
cp "$wt_dir/after_left_2.png" "$wt_dir/turned-picture.png"

# --- each key as the X keyboard sends it ----------------------------------------------------
numlock=off
set_numlock() {
  if [[ $1 != "$numlock" ]]; then
    xdotool key Num_Lock
    numlock=$1
    wt_run_frames 3
  fi
}

# Several keys go down (and up) in one call, a moment apart: a frame may
# still see one of them alone at either end.
hold_keys() {
  wt_hold_key "$1" 12
  wt_run_frames 4
}

# key(s) | Num Lock | effect | what is pressed
while IFS='|' read -r keys lock effect what; do
  [[ -n $keys ]] || continue
  set_numlock "$lock"
  snap before_key
  b_main=$s_main b_mx=$s_mx b_my=$s_my
  hold_keys "$keys"
  snap after_key
  check_line
  a_main=$s_main a_mx=$s_mx a_my=$s_my a_px=$s_px a_py=$s_py a_pursuer=$s_pursuer a_bearing=$s_bearing
  a_sum=$s_sum
  case $effect in
    ccw | cw)
      if [[ $effect == ccw ]]; then d=$(((b_main - a_main + 360) % 360)); else d=$(((a_main - b_main + 360) % 360)); fi
      wt_check "$what turns the main object $effect (heading $b_main to $a_main)" \
        eval '[[ -n $b_main && -n $a_main ]] && ((d > 0 && d < 180 && d % 3 == 0))'
      wt_check "... on the spot (${b_mx:-?},${b_my:-?} to ${a_mx:-?},${a_my:-?})" \
        eval '[[ -n $a_mx && $a_mx == "$b_mx" && $a_my == "$b_my" ]]'
      ;;
    still)
      wt_check "$what leave the main object where it was, give or take the frame at each end that sees one key alone (heading $b_main to $a_main, at ${a_mx:-?},${a_my:-?})" \
        eval '[[ -n $a_main && -n $b_main ]] && (($(wt_angle_gap "$a_main" "$b_main") <= 6)) &&
              [[ -n $a_mx && $a_mx == "$b_mx" && $a_my == "$b_my" ]]'
      ;;
    move)
      moved=$(awk -v x0="$b_mx" -v y0="$b_my" -v x1="$a_mx" -v y1="$a_my" 'BEGIN {
        dx = x1 - x0; dy = y1 - y0; a = atan2(dx, -dy) * 180 / 3.14159265358979
        if (a < 0) a += 360
        printf "%d %d", sqrt(dx * dx + dy * dy) + 0.5, int(a + 0.5) % 360 }')
      read -r distance direction <<<"$moved"
      wt_check "$what moves the main object ($b_mx,$b_my to ${a_mx:-?},${a_my:-?}: $distance pixels toward $direction)" \
        eval '[[ -n $a_mx ]] && ((distance >= 8))'
      wt_check "... along its heading ($a_main, which it keeps)" \
        eval '[[ $a_main == "$b_main" ]] && (($(wt_angle_gap "$direction" "$a_main") <= 8))'
      ;;
    ai_off | ai_on)
      wt_run_frames 15
      snap later
      # No key is down and the main object stands: the picture stays the
      # same exactly when the pursuer does.
      standing=false
      [[ $a_sum == "$s_sum" ]] && standing=true
      if [[ $effect == ai_off ]]; then
        wt_check "$what: the pursuer stands still (at ${a_px:-?},${a_py:-?} then ${s_px:-?},${s_py:-?}, heading $a_pursuer then $s_pursuer)" $standing
        wt_check "... while the bearing read-out still reads ($a_bearing, $s_bearing)" eval '[[ -n $s_bearing ]]'
      else
        wt_check "$what: the pursuer moves (at ${a_px:-?},${a_py:-?} then ${s_px:-?},${s_py:-?}, heading $a_pursuer then $s_pursuer)" \
          eval '! $standing'
      fi
      ;;
  esac
done <<'EOF'
Left|off|ccw|Left
KP_Left|off|ccw|keypad 4 with Num Lock off
Right|off|cw|Right
KP_Right|off|cw|keypad 6 with Num Lock off
KP_4|on|ccw|keypad 4 with Num Lock on
KP_6|on|cw|keypad 6 with Num Lock on
Left Right|off|still|Left and Right held together
2|off|ai_off|2
KP_1|on|ai_off|keypad 1 (not key 1)
1|off|ai_on|1
KP_2|on|ai_on|keypad 2 (not key 2)
1 2|off|ai_off|1 and 2 held together
1|off|ai_on|1 again
Up|off|move|Up
KP_Up|off|move|keypad 8 with Num Lock off
KP_8|on|move|keypad 8 with Num Lock on
EOF
wt_check "in all $line_checked pictures the heading line points where the read-out says" \
  eval '((line_checked >= 10 && line_mismatches == 0))'
wt_check "nothing was printed while the program ran" wt_output_is_empty

# --- Esc --------------------------------------------------------------------------------
wt_focus "$wid"
ended=false
wt_press_until_exit Escape && ended=true
wt_check "Esc ends tracking within 3 frames (it ran $wt_exit_frames after the press)" \
  eval '$ended && ((wt_exit_frames <= 3))'
wt_check "... with exit status 0 (got ${wt_status:-none})" eval '[[ $wt_status == 0 ]]'
wt_check "... printing nothing" wt_output_is_empty

if [[ -n ${WT_KEEP_PICTURES:-} ]]; then
  cp "$wt_dir"/first-picture.png "$WT_KEEP_PICTURES/tracking-first.png"
  cp "$wt_dir"/turned-picture.png "$WT_KEEP_PICTURES/tracking-turned.png"
fi
wt_finish
