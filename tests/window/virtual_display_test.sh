#!/usr/bin/env bash
# tools/on_virtual_display.sh (what tools/run.sh --virtual runs): the program
# opens on a private Xvfb; Ctrl+C (SIGINT to the terminal's foreground
# group) or Esc ends it with its own status, the X server ends after it, and
# neither leaves anything behind: no temporary folder, no X socket or lock,
# no line from Xlib.
#
# Usage: virtual_display_test.sh PROGRAM_PATH
# shellcheck disable=SC2016,SC2154,SC2034
set -uo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wt_program_argument "$@"
script=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/on_virtual_display.sh
# Job control: each background job is a process group of its own, as a
# command started from a terminal is, and does not ignore SIGINT.
set -m

# how it ends | the status expected
while IFS='|' read -r ending expected; do
  wt_log "# ended by $ending"
  tmp=$wt_dir/tmp-$ending
  mkdir -p "$tmp"
  TMPDIR=$tmp bash "$script" "$program" >"$wt_dir/virtual.out" 2>"$wt_dir/virtual.err" </dev/null &
  group=$!
  wt_pids+=("$group")
  # The program, once the script has started it, and the display it got.
  deadline=$((SECONDS + wt_slack_s)) pid= display=
  while ((SECONDS < deadline)) && [[ -z $display ]]; do
    for pid in $(pgrep -g "$group" -x "$name"); do
      display=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^DISPLAY=//p')
      [[ -n $display ]] && break
    done
    sleep 0.05
  done
  if [[ -z $display ]]; then
    wt_fail "$ending: the program starts on a display of its own"
    cat "$wt_dir/virtual.err" >&2
    wt_stop_all
    continue
  fi
  xvfb=$(pgrep -x Xvfb -P "$(pgrep -g "$group" -x bash | head -n1)" | head -n1)
  number=${display#:}
  export DISPLAY=$display
  if ! wt_wid=$(wt_wait_window "$name") || ! wt_run_frames 2; then
    wt_fail "$ending: the program's window runs frames on $display"
  fi
  start=$(wt_now_ms)
  case $ending in
    Ctrl+C) kill -INT -- "-$group" ;;
    Esc) xdotool keydown Escape ;;
  esac
  if wt_wait_exit "$group" $((wt_slack_s + 10)); then
    wt_check "$ending: the script ends with the program's status $expected (got $wt_status)" \
      eval '[[ $wt_status == "$expected" ]]'
  else
    wt_fail "$ending: the script ends"
  fi
  [[ $ending == Esc ]] && xdotool keyup Escape 2>/dev/null
  wt_check "$ending: the program has ended" eval '! wt_is_running "$pid"'
  wt_check "$ending: its X server (${xvfb:-not found}) has ended" eval '[[ -n $xvfb ]] && ! wt_is_running "$xvfb"'
  wt_check "$ending: no temporary folder is left ($(ls -A "$tmp" | tr '\n' ' '))" eval '[[ -z $(ls -A "$tmp") ]]'
  wt_check "$ending: no socket or lock of display $display is left" \
    eval '[[ ! -e /tmp/.X11-unix/X$number && ! -e /tmp/.X$number-lock ]]'
  wt_check "$ending: nothing printed (\"$(cat "$wt_dir/virtual.err")\")" \
    eval '[[ ! -s $wt_dir/virtual.err && ! -s $wt_dir/virtual.out ]]'
  unset DISPLAY
  wt_stop_all
done <<'CASES'
Ctrl+C|130
Esc|0
CASES

wt_finish
