#!/usr/bin/env bash
# How a program ends from outside when the display does not answer: the
# X server stopped under a running program, and at start-up a display that
# accepts the connection and never replies. A first termination signal waits
# for the display (the program gives it its mode back first); a second one
# ends the program at once, as ended by that signal. SIGHUP and SIGQUIT are
# handled as SIGTERM is.
#
# Usage: ending_test.sh PROGRAM_PATH
# shellcheck disable=SC2016,SC2154
set -uo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wt_program_argument "$@"

# A background job of a script starts with SIGINT and SIGQUIT ignored, and a
# signal ignored at start stays ignored; from a terminal they arrive at their
# default, as here.
start() { wt_start_program env --default-signal=INT,QUIT,HUP,TERM "$program"; }

# signal_bit PID FIELD SIGNAL: true when the signal's bit is set in that
# field of /proc/PID/status (SigCgt: caught; SigPnd, ShdPnd: pending).
signal_bit() {
  local mask number
  mask=$(awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [[ -n $mask ]] || return 1
  number=$(kill -l "$3")
  ((16#$mask >> (number - 1) & 1))
}

# Standard signals do not queue: a second one sent while the first is still
# pending would merge with it. This waits until the handler has taken it.
wait_signal_taken() {
  local deadline=$((SECONDS + 5))
  while signal_bit "$1" SigPnd "$2" || signal_bit "$1" ShdPnd "$2"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.01
  done
}

# A process state letter from /proc/PID/stat: T for stopped.
state_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  printf '%s\n' "${stat:0:1}"
}

wt_start_x 640x480x24

# --- the X server stopped under a running program ---------------------------------
for signal in TERM INT HUP QUIT; do
  start
  if ! wid=$(wt_wait_window "$name" 10); then
    wt_fail "a window appears for the SIG$signal check"
    wt_stop_all
    wt_start_x 640x480x24
    continue
  fi
  number=$(kill -l "$signal")
  wt_check "SIG$signal is caught, not left to its default action" \
    signal_bit "$wt_program_pid" SigCgt "$signal"
  wt_run_frames 10 "$wid"
  kill -STOP "$wt_xvfb_pid"
  deadline=$((SECONDS + 5))
  until [[ $(state_of "$wt_xvfb_pid") == T ]] || ((SECONDS >= deadline)); do sleep 0.01; done
  kill -s "$signal" "$wt_program_pid"
  wait_signal_taken "$wt_program_pid" "$signal"
  # The first signal waits for the display; nothing more can be seen of it
  # while the server is stopped. The second must not wait.
  kill -s "$signal" "$wt_program_pid"
  ended=false
  wt_wait_exit "$wt_program_pid" 3 && ended=true
  wt_check "with the X server stopped, a second SIG$signal ends the program within 3 s" $ended
  wt_check "... as ended by SIG$signal (status ${wt_status:-none}, want $((128 + number)))" \
    eval '[[ $wt_status == $((128 + number)) ]]'
  kill -CONT "$wt_xvfb_pid"
  wt_stop_all
  wt_start_x 640x480x24
done

# One signal while the server is stopped is carried out once it answers again.
start
if wid=$(wt_wait_window "$name" 10); then
  wt_run_frames 10 "$wid"
  kill -STOP "$wt_xvfb_pid"
  deadline=$((SECONDS + 5))
  until [[ $(state_of "$wt_xvfb_pid") == T ]] || ((SECONDS >= deadline)); do sleep 0.01; done
  kill -s TERM "$wt_program_pid"
  wait_signal_taken "$wt_program_pid" TERM
  kill -CONT "$wt_xvfb_pid"
  ended=false
  wt_wait_exit "$wt_program_pid" 3 && ended=true
  wt_check "one SIGTERM sent while the X server was stopped ends the program once it runs again (status ${wt_status:-none})" \
    eval '[[ $ended == true && $wt_status == 143 ]]'
  wt_check "... and its window is gone" eval '! xwininfo -id "$wid" >/dev/null 2>&1'
else
  wt_fail "a window appears for the single SIGTERM check"
fi

# With the server answering, one SIGHUP or SIGQUIT ends the program cleanly at
# the next frame, as SIGTERM does: the window is destroyed before the end.
for signal in HUP QUIT; do
  start
  if wid=$(wt_wait_window "$name" 10); then
    wt_run_frames 10 "$wid"
    kill -s "$signal" "$wt_program_pid"
    ended=false
    wt_wait_exit "$wt_program_pid" 2 && ended=true
    number=$(kill -l "$signal")
    wt_check "one SIG$signal ends the program within 2 s (status ${wt_status:-none}, want $((128 + number)))" \
      eval '[[ $ended == true && $wt_status == $((128 + number)) ]]'
    wt_check "... and its window is gone" eval '! xwininfo -id "$wid" >/dev/null 2>&1'
  else
    wt_fail "a window appears for the single SIG$signal check"
  fi
done
wt_stop_all

# --- a display that accepts and never replies ---------------------------------------
# A unix socket where an X server's would be: it accepts connections, says
# so, and never answers. It takes the first free display number itself, as
# tests running side by side may look for one at the same time.
mkdir -p /tmp/.X11-unix
python3 -c '
import os, random, signal, socket, sys
folder, number_file, note = sys.argv[1:4]
# Ended by the test with SIGTERM: leave through the finally below.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
start = random.randrange(4000, 5000)
for n in list(range(start, 5000)) + list(range(4000, start)):
    path = os.path.join(folder, "X%d" % n)
    if os.path.exists("/tmp/.X%d-lock" % n):
        continue
    try:
        s.bind(path)
        break
    except OSError:
        continue
else:
    sys.exit("no free display number")
s.listen(8)
with open(number_file + ".new", "w") as f:
    f.write("%d\n" % n)
os.rename(number_file + ".new", number_file)
held = []
try:
    while True:
        c, _ = s.accept()
        held.append(c)
        with open(note, "a") as f:
            f.write("accepted\n")
finally:
    os.unlink(path)
' /tmp/.X11-unix "$wt_dir/silent-display" "$wt_dir/accepted" &
listener=$!
wt_pids+=("$listener")
deadline=$((SECONDS + 5))
until [[ -s $wt_dir/silent-display ]] || ((SECONDS >= deadline)); do sleep 0.01; done
silent=:$(cat "$wt_dir/silent-display" 2>/dev/null)
wt_check "a silent display listens (at ${silent})" eval '[[ $silent != : ]]'

for signal in TERM INT; do
  : >"$wt_dir/accepted"
  DISPLAY=$silent start
  deadline=$((SECONDS + 10))
  until [[ -s $wt_dir/accepted ]] || ((SECONDS >= deadline)); do sleep 0.01; done
  wt_check "at start-up the program connects to the silent display (SIG$signal check)" \
    eval '[[ -s $wt_dir/accepted ]]'
  kill -s "$signal" "$wt_program_pid"
  wait_signal_taken "$wt_program_pid" "$signal"
  kill -s "$signal" "$wt_program_pid"
  ended=false
  wt_wait_exit "$wt_program_pid" 3 && ended=true
  number=$(kill -l "$signal")
  wt_check "a second SIG$signal ends it within 3 s while the display does not reply" $ended
  wt_check "... as ended by SIG$signal (status ${wt_status:-none}, want $((128 + number)))" \
    eval '[[ $wt_status == $((128 + number)) ]]'
  if wt_is_running "$wt_program_pid"; then
    kill -KILL "$wt_program_pid"
    wait "$wt_program_pid" 2>/dev/null
  fi
done

wt_finish
