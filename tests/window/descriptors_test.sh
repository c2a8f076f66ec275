#!/usr/bin/env bash
# A program started with standard descriptors closed: they are opened on
# /dev/null before the display is, so the X connection never becomes
# descriptor 0, 1 or 2, where a library's message would be written into the
# X stream (or a read would take from it).
#
# Usage: descriptors_test.sh PROGRAM_PATH
# shellcheck disable=SC2016,SC2154
set -uo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wt_program_argument "$@"

# fd_target PID FD: what the descriptor refers to ("/dev/null", "socket:[N]").
fd_target() { readlink "/proc/$1/fd/$2" 2>/dev/null; }

# x_connection_fds PID: the descriptors that are sockets.
socket_fds() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == socket:* ]] && printf '%s\n' "${fd##*/}"
  done
}

wt_start_x 1024x768x24

for closed in "2" "0 1 2"; do
  redirections=()
  for fd in $closed; do redirections+=("$fd<&-"); done
  # Started by hand rather than with wt_start_program, which opens all three.
  eval "\"$program\" ${redirections[*]} &"
  pid=$!
  wt_pids+=("$pid")
  if ! wid=$(wt_wait_window "$name" 10); then
    wt_fail "a window appears with descriptors $closed closed"
    continue
  fi
  sockets=$(socket_fds "$pid" | sort -n | tr '\n' ' ')
  wt_check "with descriptors $closed closed the program holds an X connection (sockets: ${sockets:-none})" \
    eval '[[ -n $sockets ]]'
  for fd in $closed; do
    target=$(fd_target "$pid" "$fd")
    wt_check "... descriptor $fd is /dev/null (it is ${target:-closed})" eval '[[ $target == /dev/null ]]'
  done
  wt_focus "$wid"
  wt_run_frames 3 "$wid"
  wt_check "... and Esc still ends it" wt_press_until_exit Escape "$pid" "$wid"
  wt_check "... with exit status 0 (got ${wt_status:-none})" eval '[[ $wt_status == 0 ]]'
done

wt_finish
