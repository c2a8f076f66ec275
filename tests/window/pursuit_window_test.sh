#!/usr/bin/env bash
# pursuit in its real window: the overlay, the read-out, the main object and
# the chasers on the screen, the AI switch, and the shots that Space fires,
# spaced by the cooldown and gone once they have flown. How the chasers
# steer is the headless tests' to check: here they are placed from the
# clock, and whether their mean distance shrinks over a given number of
# frames depends on where they happened to start.
#
# Usage: pursuit_window_test.sh PROGRAM_PATH
# shellcheck disable=SC2016,SC2154,SC2034,SC2317
set -uo pipefail

if (($# != 1)) || [[ ! -x $1 ]]; then
  echo "usage: $0 PROGRAM_PATH" >&2
  exit 2
fi
program=$1

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readout_colour=0275BE
chaser_colour=0275FA
main_colour=C80000
shot_colour=C0C000


# snap NAME: a picture of the client area; sets s_lit (its lit pixels),
# s_heading (the read-out's number, empty when it does not read as the label
# and a number), s_mx s_my (the main object's centre) and s_chasers (the
# centres of the chasers' circles, one "X Y" a line, sorted).
snap() {
  local file=$wt_dir/$1.png centres
  s_lit=$wt_dir/$1.lit
  wt_client_shot "$wid" "$file"
  wt_lit_pixels "$file" >"$s_lit"
  s_text=$(wt_read_text "$s_lit" 320 10 "$readout_colour" 25)
  [[ $s_text =~ ^"Main object's angle:"([0-9]{1,3})$ ]] && s_heading=${BASH_REMATCH[1]} || s_heading=
  centres=$(wt_circles "$s_lit" "$main_colour")
  s_mx='' s_my=''
  if [[ -n $centres && $(wc -l <<<"$centres") == 1 ]]; then
    read -r s_mx s_my <<<"$centres"
  fi
  s_chasers=$(wt_circles "$s_lit" "$chaser_colour" | sort -u)
}

count_lines() {
  if [[ -z $1 ]]; then echo 0; else wc -l <<<"$1"; fi
}

wt_start_x 1024x768x24
wt_open pursuit "$program"
wid=$wt_wid

# --- the first picture ------------------------------------------------------------
wt_first_picture "$wt_dir/first.png"
snap first
first_lit=$s_lit
first_chasers=$s_chasers

# The overlay is drawn over the chasers, so nothing can hide any of it.
wt_check_overlay "$first_lit"
wt_check "the read-out at (320, 10) in 0x$readout_colour reads \"Main object's angle:0\" (\"$s_text\")" \
  eval '[[ $s_heading == 0 ]]'
stray=$(wt_colour_pixels "$first_lit" "$readout_colour" |
  awk '!($1 >= 320 && $1 < 320 + 8 * 21 && $2 >= 10 && $2 <= 17)' | wc -l)
wt_check "no pixel of the read-out's colour lies outside its 21 cells ($stray do)" eval '((stray == 0))'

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

chasers=$(count_lines "$first_chasers")
wt_check "blue chasers' circles are on the screen ($chasers of the 20 whole in view)" \
  eval '((chasers >= 10 && chasers <= 20))'
wt_check "no shot has been fired" eval '(($(wt_colour_pixels "$first_lit" "$shot_colour" | wc -l) == 0))'

# --- the AI switch; Space held ------------------------------------------------------
# The chasers are stopped before they gather round the main object, where
# they would take the shots as soon as they leave.
wt_focus "$wid"
wt_hold_key 2
wt_run_frames 2
snap ai_off_a
off_a=$s_chasers
wt_run_frames 30
snap ai_off_b
wt_check "after 2 the chasers stand still ($(count_lines "$off_a") circles, the same 30 frames later)" \
  eval '[[ -n $off_a && $off_a == "$s_chasers" ]]'

xdotool keydown space
wt_run_frames 31
snap shooting
xdotool keyup space
shooting_lit=$s_lit
cp "$wt_dir/shooting.png" "$wt_dir/shots-picture.png"
yellow=$(wt_colour_pixels "$shooting_lit" "$shot_colour")
wt_check "Space held puts yellow shots on the screen ($(count_lines "$yellow") pixels)" eval '[[ -n $yellow ]]'
off_column=$(awk '$1 != 320 || $2 >= 200' <<<"$yellow" | wc -l)
wt_check "... all of them straight above the main object, on x = 320 above the tip of its line" \
  eval '((off_column == 0))'
# Runs of the column from bottom to top: each shot is a line of 4 pixels
# whose lower end is its position, 200 - 5 per frame flown; shots leave at
# every tenth frame, so they fly 50 pixels apart (or a multiple, where one has
# hit a chaser). A run cut off by the top edge may be shorter.
segments=$(awk '$1 == 320 { print $2 }' <<<"$yellow" | sort -n | awk '
  NR == 1 || $1 != last + 1 { if (NR > 1) print top, last; top = $1 }
  { last = $1 }
  END { if (NR) print top, last }')
shape_faults=$(awk '{ len = $2 - $1 + 1; if (($1 > 0 && len != 4) || $2 % 5 != 0 || $2 > 195) print }' <<<"$segments" | wc -l)
spacing_faults=$(awk 'NR > 1 && (prev - $2) % 50 != 0 { f++ } { prev = $2 } END { print f + 0 }' \
  <<<"$(sort -k2,2nr <<<"$segments")")
shots=$(count_lines "$segments")
wt_check "... $shots shots, each a line of 4 pixels ending where 5 pixels a frame have brought it (bottoms: $(cut -d' ' -f2 <<<"$segments" | tr '\n' ' '))" \
  eval '((shots >= 2 && shape_faults == 0))'
wt_check "... 50 pixels apart: one every tenth frame" eval '((spacing_faults == 0))'
wt_check "... while the main object stays at (320, 220) (at ${s_mx:-?},${s_my:-?})" \
  eval '[[ $s_mx == 320 && $s_my == 220 ]]'

# 80 frames of flight, most of them above the top edge.
wt_run_frames 90
snap after_shots
wt_check "once Space is up and the shots have flown, none is left ($(wt_colour_pixels "$s_lit" "$shot_colour" | wc -l) yellow pixels)" \
  eval '(($(wt_colour_pixels "$s_lit" "$shot_colour" | wc -l) == 0))'
wt_check "the read-out still reads 0 (\"$s_text\")" eval '[[ $s_heading == 0 ]]'

wt_hold_key 1
wt_run_frames 2
snap ai_on_a
on_a=$s_chasers
wt_run_frames 60
snap ai_on_b
wt_check "after 1 they move again (60 frames later)" eval '[[ -n $on_a && $on_a != "$s_chasers" ]]'
wt_check "nothing was printed while the program ran" wt_output_is_empty

# --- Esc --------------------------------------------------------------------------------
ended=false
wt_press_until_exit Escape && ended=true
wt_check "Esc ends pursuit within 3 frames (it ran $wt_exit_frames after the press)" \
  eval '$ended && ((wt_exit_frames <= 3))'
wt_check "... with exit status 0 (got ${wt_status:-none})" eval '[[ $wt_status == 0 ]]'
wt_check "... printing nothing" wt_output_is_empty

if [[ -n ${WT_KEEP_PICTURES:-} ]]; then
  cp "$wt_dir/first.png" "$WT_KEEP_PICTURES/pursuit-first.png"
  cp "$wt_dir/shots-picture.png" "$WT_KEEP_PICTURES/pursuit-shots.png"
fi
wt_finish
