#!/usr/bin/env bash
# Where the window opens: its client area (not the window manager's frame)
# centred on the screen, and never above or left of the screen's top-left
# corner, so that on a screen smaller than 640 x 480 the compass and the
# read-outs at the top left stay in sight. Without a window manager and
# under openbox.
#
# Usage: placement_test.sh PROGRAM_PATH
# shellcheck disable=SC2016,SC2154
set -uo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wt_program_argument "$@"

# place SCREEN WM: starts a server (and openbox when WM is "openbox") and the
# program, and sets wid and the client area's geometry, once a window
# manager has had its say (the frame is there and the program has drawn).
place() {
  wt_start_x "$1"
  [[ $2 == openbox ]] && wt_start_wm
  wt_start_program "$program"
  wid=$(wt_wait_window "$name" 10) || return 1
  # The black page covers the client area's top-left corner once the window
  # is where it stays; the white root shows wherever it is not.
  local deadline=$((SECONDS + 10))
  until wt_geometry "$wid" && ((wt_x >= -640 && wt_y >= -480)) &&
    wt_shot "$wt_dir/placed.png" &&
    [[ $(wt_pixel "$wt_dir/placed.png" $((wt_x > 0 ? wt_x : 0)) $((wt_y > 0 ? wt_y : 0))) == 000000 ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
  wt_geometry "$wid"
}

for wm in none openbox; do
  for screen in 1024x768x24 800x600x24 320x240x24; do
    if ! place "$screen" "$wm"; then
      wt_fail "a window appears on $screen (window manager: $wm)"
      wt_stop_all
      continue
    fi
    sw=${screen%%x*}
    rest=${screen#*x}
    sh=${rest%%x*}
    if ((sw >= 640 && sh >= 480)); then
      want_x=$(((sw - 640) / 2)) want_y=$(((sh - 480) / 2))
      wt_check "on $screen (window manager: $wm) the client area is centred at $want_x,$want_y (at $wt_x,$wt_y)" \
        eval '[[ $wt_x == "$want_x" && $wt_y == "$want_y" ]]'
    else
      wt_check "on $screen (window manager: $wm) the client area starts at 0,0 or right and below it (at $wt_x,$wt_y)" \
        eval '((wt_x >= 0 && wt_y >= 0))'
      wt_check "... and its top-left corner is on the screen, where the compass is drawn (at $wt_x,$wt_y)" \
        eval '((wt_x < 50 && wt_y < 50))'
      # The compass cross's centre, (80, 80) of the page, shows on the screen.
      wt_shot "$wt_dir/small.png"
      wt_check "... and the compass's centre (80, 80) shows white on the screen" \
        eval '[[ $(wt_pixel "$wt_dir/small.png" $((wt_x + 80)) $((wt_y + 80))) == FFFFFF ]]'
    fi
    wt_stop_all
  done
done

wt_finish
