#!/usr/bin/env bash
# The display under a running program: an X server or a Wayland compositor
# that goes away has the program say so within a second, in one line of its
# own on stderr, and end with status 1; a compositor that cannot serve it (no seat, no
# compositor at all, no display of either kind) is refused with one line
# saying what was tried, before anything can crash.
#
# Usage: display_gone_test.sh PROGRAM_PATH
# shellcheck disable=SC2016,SC2154,SC2034
set -uo pipefail

# shellcheck source=wayland.sh
source "$(dirname "${BASH_SOURCE[0]}")/wayland.sh"
wt_program_argument "$@"

closed_line="$name: the display closed"

# ends_with_line WHAT LINE: the program ended at once with status 1 and
# printed exactly LINE (a regular expression) on stderr and nothing else.
ends_with_line() {
  local what=$1 line=$2 err
  if ! wt_wait_exit "$wt_program_pid" $((wt_slack_s + 10)); then
    wt_fail "$what: the program ends"
    return
  fi
  err=$(cat "$wt_dir/program.err")
  wt_check "$what: status 1 (got $wt_status)" eval '[[ $wt_status == 1 ]]'
  wt_check "$what: one line on stderr (\"$err\")" \
    eval '[[ $(wc -l <"$wt_dir/program.err") == 1 && $err =~ $line ]]'
  wt_check "$what: nothing on stdout" eval '[[ ! -s $wt_dir/program.out ]]'
}

# killed_under_it WHAT PID: kills the display's server and times the
# program's line from the moment the server is gone (reaped, its sockets
# closed), then waits for its end. The line comes right before the exit;
# the exit itself, of a process with a renderer's threads on a loaded
# machine, is the kernel's to finish, and it may take longer.
killed_under_it() {
  local what=$1 pid=$2 start took deadline
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  start=$(wt_now_ms)
  deadline=$((start + (wt_slack_s + 10) * 1000))
  until [[ -s $wt_dir/program.err ]] || (($(wt_now_ms) >= deadline)); do
    sleep 0.01
  done
  took=$(($(wt_now_ms) - start))
  wt_check "$what: the program says so within a second ($took ms)" eval '((took < 1000))'
  ends_with_line "$what" "^${closed_line}\$"
}

# --- gone while it runs ---------------------------------------------------------------
wt_start_x 1024x768x24
wt_open "$name" "$program"
if wt_run_frames 2; then
  killed_under_it "the X server killed" "$wt_xvfb_pid"
fi
wt_stop_x

wt_start_x 1280x1024x24
wl_start_weston 1024x768
wl_open "$program"
if wl_wait_page "$wt_dir/page.png"; then
  killed_under_it "the Wayland compositor killed" "$wl_weston_pid"
else
  wt_fail "the page appears on the compositor"
  wt_program_output >&2
fi
wt_stop_x

# --- refused before it opens ------------------------------------------------------------
wl_start_weston 1024x768 headless
wt_start_program env -u DISPLAY WAYLAND_DISPLAY="$wl_socket" "$program"
ends_with_line "a compositor without a seat" "^$name: cannot open the screen: .*has no seat"
wt_stop_all

# what is set | the line's words
while IFS='|' read -r what wayland expected; do
  if [[ -n $wayland ]]; then
    wt_start_program env -u DISPLAY -u SDL_VIDEODRIVER WAYLAND_DISPLAY="$wayland" "$program"
  else
    wt_start_program env -u DISPLAY -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$program"
  fi
  ends_with_line "$what" "^$name: cannot open the screen: $expected"
done <<CASES
no compositor at WAYLAND_DISPLAY|nowhere-$$|.*no Wayland compositor at nowhere-$$
neither DISPLAY nor WAYLAND_DISPLAY||no X display \\(DISPLAY unset\\) and no Wayland compositor \\(WAYLAND_DISPLAY unset\\);
CASES

wt_finish
