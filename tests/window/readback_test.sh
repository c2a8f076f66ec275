#!/usr/bin/env bash
# Every page tracking presents reaches its window whole, under a storm of
# keys that keeps the picture changing every frame, and after an expose:
# the window's contents are read back from the X server (import -window,
# which is XGetImage) again and again, and each picture has to be one page
# as the program draws it: every pixel in one of the program's colours, the
# compass cross and the key help exactly as drawn (which only a whole
# present brings back after an expose), the read-outs readable, one main
# object and one pursuer, and nothing of either anywhere but around them (a
# block that a present left stale would show an old circle or line). Run
# with the server's MIT-SHM, which the backend presents through, and
# without it, where it goes through SDL's window surface.
#
# Usage: readback_test.sh TRACKING_PATH [PICTURES]
# shellcheck disable=SC2016,SC2154
set -uo pipefail

if (($# < 1 || $# > 2)) || [[ ! -x $1 ]]; then
  echo "usage: $0 TRACKING_PATH [PICTURES]" >&2
  exit 2
fi
program=$1
pictures=${2:-40}

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wt_require xdotool import convert xmessage

readout_colour=0275F0
main_colour=C80000
label_colour=00B0D6
storm_keys=(Left Right Up 1 2)

# storm SECONDS: presses and releases the keys at random, every few
# milliseconds, in the background; storm_pid is the xdotool doing it.
storm() {
  local steps=$(($1 * 200)) commands=() held=() i key
  for ((i = 0; i < steps; i++)); do
    key=${storm_keys[RANDOM % ${#storm_keys[@]}]}
    if [[ " ${held[*]} " == *" $key "* ]]; then
      commands+=(keyup "$key")
      held=("${held[@]/$key/}")
    else
      commands+=(keydown "$key")
      held+=("$key")
    fi
    commands+=(sleep 0.005)
  done
  xdotool "${commands[@]}" keyup Left keyup Right keyup Up keyup 1 keyup 2 >/dev/null 2>&1 &
  storm_pid=$!
  wt_pids+=("$storm_pid")
}

# near X0 Y0 X1 Y1: whether the main object or the pursuer (centres mx my,
# px py) comes within reach of the box, so that it may be drawn over it.
near() {
  local x y
  for x in "$mx,$my" "$px,$py"; do
    y=${x#*,} x=${x%,*}
    ((x >= $1 - 24 && x <= $3 + 24 && y >= $2 - 24 && y <= $4 + 24)) && return 0
  done
  return 1
}

# whole_page FILE: why the picture is not one whole page, or nothing.
whole_page() {
  local file=$1 lit=$1.lit colours white cross x y text centres stray
  mx=-1000 my=-1000 px=-1000 py=-1000
  wt_lit_pixels "$file" >"$lit" || {
    echo "cannot be read"
    return
  }
  colours=$(awk '{ print $3 }' "$lit" | sort -u | tr '\n' ' ')
  [[ $colours =~ ^((00B0D6|0275F0|C80000|FFFFFF)\ )*$ ]] || {
    echo "colours $colours"
    return
  }
  # The objects first: where they are, they may be drawn over anything else.
  centres=$(wt_circles "$lit" "$main_colour")
  if [[ -z $centres ]]; then
    # The storm may drive the main object off the page, or cut its circle
    # at an edge: what is left of it lies near the edge.
    stray=$(awk -v c="$main_colour" \
      '$3 == c && $1 > 24 && $1 < 615 && $2 > 24 && $2 < 455 { n++ } END { print n + 0 }' "$lit")
    ((stray == 0)) || {
      echo "no main object, but $stray pixels of its colour inside the page"
      return
    }
  elif [[ $(wc -l <<<"$centres") != 1 ]]; then
    echo "$(wc -l <<<"$centres") main objects"
    return
  else
    read -r mx my <<<"$centres"
    # A circle of radius 3 and a heading line of 20 pixels: nothing of its
    # colour lies farther than 24 pixels from its centre.
    stray=$(awk -v c="$main_colour" -v x="$mx" -v y="$my" \
      '$3 == c && ($1 - x) ^ 2 + ($2 - y) ^ 2 > 576 { n++ } END { print n + 0 }' "$lit")
    ((stray == 0)) || {
      echo "$stray pixels of the main object's colour away from it, at ($mx, $my)"
      return
    }
  fi
  # The read-outs are the only other things in the pursuer's colour.
  centres=$(awk -v c="$readout_colour" '$3 == c && !($2 >= 10 && $2 < 38 && $1 >= 320)' "$lit" |
    wt_circles /dev/stdin "$readout_colour")
  if [[ -z $centres ]]; then
    # Under the main object, which is drawn over it, over the read-outs or
    # off the page its circle is broken: nothing of its colour lies elsewhere.
    stray=$(awk -v c="$readout_colour" -v x="$mx" -v y="$my" '
      $3 == c && !($2 < 62 && $1 >= 296) && ($1 - x) ^ 2 + ($2 - y) ^ 2 > 2304 &&
        $1 > 24 && $1 < 615 && $2 > 24 && $2 < 455 { n++ }
      END { print n + 0 }' "$lit")
    ((stray == 0)) || {
      echo "no pursuer, but $stray pixels of its colour away from the main object"
      return
    }
    # Then it is under the main object or among the read-outs.
    px=400 py=24
  elif [[ $(wc -l <<<"$centres") != 1 ]]; then
    echo "$(wc -l <<<"$centres") pursuers"
    return
  else
    read -r px py <<<"$centres"
    stray=$(awk -v c="$readout_colour" -v x="$px" -v y="$py" '
      $3 == c && !($2 >= 10 && $2 < 38 && $1 >= 320) && ($1 - x) ^ 2 + ($2 - y) ^ 2 > 576 { n++ }
      END { print n + 0 }' "$lit")
    ((stray == 0)) || {
      echo "$stray pixels of the pursuer's colour away from it, at ($px, $py)"
      return
    }
  fi
  if ! near 10 35 140 125; then
    white=$(wt_colour_pixels "$lit" FFFFFF | sort)
    cross=$( (
      for ((x = 50; x <= 110; x++)); do echo "$x 80"; done
      for ((y = 50; y <= 110; y++)); do [[ $y == 80 ]] || echo "80 $y"; done
    ) | sort)
    [[ $white == "$cross" ]] || {
      echo "the compass cross is not whole ($(wc -l <<<"$white") white pixels)"
      return
    }
  fi
  while IFS='|' read -r x y text; do
    near "$x" "$y" $((x + 8 * ${#text})) $((y + 8)) && continue
    [[ $(wt_read_text "$lit" "$x" "$y" "$label_colour" $((${#text} + 2))) == "$text" ]] || {
      echo "the label \"$text\" does not read back"
      return
    }
  done <<<"$wt_overlay_labels"
  near 320 10 639 38 && return
  [[ $(wt_read_text "$lit" 320 10 "$readout_colour" 24) =~ ^"Main object's angle:"[0-9]{1,3}$ &&
    $(wt_read_text "$lit" 320 20 "$readout_colour" 40) =~ ^"Computer controlled object's angle:"[0-9]{1,3}$ &&
    $(wt_read_text "$lit" 320 30 "$readout_colour" 30) =~ ^"Angle between objects:"[0-9]{1,3}$ ]] ||
    echo "a read-out does not read back"
}

# read_back WHAT COUNT: reads the window back COUNT times while frames run,
# and records whether every picture was a whole page.
read_back() {
  local what=$1 count=$2 i bad=0 reason first= last= distinct
  : >"$wt_dir/sums"
  first=$(wt_frames) || first=
  for ((i = 0; i < count; i++)); do
    if ! import -window "$wid" "$wt_dir/back.png" 2>/dev/null; then
      bad=$((bad + 1))
      wt_log "     picture $i: the window cannot be read"
      continue
    fi
    convert "$wt_dir/back.png" -depth 8 rgb:- | md5sum >>"$wt_dir/sums"
    reason=$(whole_page "$wt_dir/back.png")
    if [[ -n $reason ]]; then
      bad=$((bad + 1))
      cp "$wt_dir/back.png" "$wt_dir/bad-$what-$i.png"
      wt_log "     picture $i: $reason"
    fi
  done
  last=$(wt_frames) || last=
  distinct=$(sort -u "$wt_dir/sums" | wc -l)
  wt_check "$what: every one of $count pictures read back from the window is one whole page ($bad not)" \
    eval '((bad == 0))'
  wt_check "$what: frames ran meanwhile (${first:-?} to ${last:-?}) and the pictures differ ($distinct kinds)" \
    eval '[[ -n $first && -n $last ]] && ((last > first && distinct > 1))'
}

run_on_server() {
  local label=$1
  shift
  wt_start_x 1024x768x24 "$@"
  wt_start_program "$program"
  if ! wid=$(wt_wait_window tracking); then
    wt_fail "$label: a window titled \"tracking\" appears"
    wt_program_output >&2
    wt_stop_all
    return
  fi
  wt_wid=$wid
  wt_focus "$wid"
  wt_run_frames 5 || {
    wt_stop_all
    return
  }
  storm 30
  read_back "$label, under a key storm" "$pictures"

  # An expose: another window over the compass and the read-outs, then gone.
  wt_geometry "$wid"
  xmessage -geometry "500x300+$((wt_x + 40))+$((wt_y + 20))" -name wt-cover -bg '#808080' \
    'covering the window' >/dev/null 2>&1 </dev/null &
  local cover_pid=$! cover_id deadline
  wt_pids+=("$cover_pid")
  if cover_id=$(wt_wait_window wt-cover 10); then
    wt_run_frames 3
    kill "$cover_pid" 2>/dev/null
    wait "$cover_pid" 2>/dev/null
    deadline=$((SECONDS + 10))
    while xwininfo -id "$cover_id" >/dev/null 2>&1 && ((SECONDS < deadline)); do
      sleep 0.02
    done
    # The expose reaches the program at its next frame.
    wt_run_frames 3
    read_back "$label, after an expose, under the key storm" $((pictures / 2))
  else
    wt_fail "$label: another window covers tracking's"
  fi
  kill "$storm_pid" 2>/dev/null
  wait "$storm_pid" 2>/dev/null
  xdotool keyup Left keyup Right keyup Up keyup 1 keyup 2 >/dev/null 2>&1
  wt_focus "$wid"
  wt_check "$label: Esc ends it" wt_press_until_exit Escape "$wt_program_pid" "$wid"
  wt_check "$label: ... with exit status 0 (got ${wt_status:-none})" eval '[[ $wt_status == 0 ]]'
  wt_check "$label: nothing was printed" wt_output_is_empty
  wt_stop_all
}

run_on_server "through MIT-SHM"
run_on_server "without MIT-SHM" -extension MIT-SHM
wt_finish
