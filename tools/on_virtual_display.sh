#!/usr/bin/env bash
# Runs a command on a virtual X display that nobody sees: a private Xvfb
# started for it and ended after it, as the window tests do. Ctrl+C ends the
# command as it would on a desktop (the X server, in a session of its own,
# is not sent it, so it cannot go first and leave the program without its
# display), and the server and this script's temporary folder go with it.
# The exit status is the command's.
#
#   tools/on_virtual_display.sh COMMAND [ARG]...
set -uo pipefail

if (($# == 0)) || [[ $1 == -h || $1 == --help ]]; then
  echo "usage: tools/on_virtual_display.sh COMMAND [ARG]..." >&2
  (($# > 0)) && exit 0
  exit 2
fi
for tool in Xvfb setsid; do
  command -v "$tool" >/dev/null || { echo "on_virtual_display: $tool is missing (run tools/setup.sh)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/virtual-display.XXXXXX") || exit 1
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

: >"$scratch/displayfd"
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
  3>"$scratch/displayfd" >"$scratch/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
deadline=$((SECONDS + 15))
until (($(wc -l <"$scratch/displayfd") > 0)); do
  if ((SECONDS >= deadline)) || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "on_virtual_display: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(tr -dc '0-9' <"$scratch/displayfd")"
export DISPLAY
unset WAYLAND_DISPLAY

# In the foreground, so that Ctrl+C reaches the command as it reaches this
# script; a background command of a script would ignore it.
"$@"
status=$?
exit "$status"
