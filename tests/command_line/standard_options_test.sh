#!/usr/bin/env bash
# --help, -h and --version of tracking, pursuit and replay: answered on
# stdout with status 0 and nothing on stderr, with no display at all (so no
# screen can have been opened); a full stdout is an error of its own; and
# every other argument leaves the two programs as they are, which without a
# display means the one line of a screen that cannot open.
#
# Usage: standard_options_test.sh TRACKING PURSUIT REPLAY VERSION
# shellcheck disable=SC2016
set -uo pipefail

if (($# != 4)); then
  echo "usage: $0 TRACKING PURSUIT REPLAY VERSION" >&2
  exit 2
fi
declare -A path=([tracking]=$1 [pursuit]=$2 [replay]=$3)
version=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/standard-options.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=../checks.sh
source "$(dirname "$0")/../checks.sh"

# run COMMAND ARGS...: with no display of any kind, a deadline in case a
# screen opens after all; sets status, out and err.
run() {
  local command=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u SDL_VIDEODRIVER \
    XDG_RUNTIME_DIR="$scratch" timeout 10 "${path[$command]}" "$@" \
    >"$scratch/out" 2>"$scratch/err" </dev/null
  status=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}

# command | arguments | what stdout starts with (a regular expression)
while IFS='|' read -r command arguments first; do
  # shellcheck disable=SC2086
  run "$command" $arguments
  check "$command $arguments: status 0 (got $status)" eval '((status == 0))'
  check "$command $arguments: stdout begins \"$first\" (\"${out%%$'\n'*}\")" \
    eval '[[ ${out%%$'"'"'\n'"'"'*} =~ ^$first ]]'
  check "$command $arguments: nothing on stderr (\"$err\")" eval '[[ -z $err ]]'
done <<CASES
tracking|--help|usage: tracking
tracking|-h|usage: tracking
tracking|--version|tracking $version\$
tracking|--whatever --version|tracking $version\$
tracking|--help --version|usage: tracking
pursuit|--help|usage: pursuit
pursuit|-h|usage: pursuit
pursuit|--version|pursuit $version\$
pursuit|--version --help|pursuit $version\$
replay|--help|usage: replay
replay|-h|usage: replay
replay|--version|replay $version\$
CASES

# Each command's usage names both options.
for command in tracking pursuit replay; do
  run "$command" --help
  check "$command --help names --version" eval '[[ $out == *--version* ]]'
done

# A stdout that takes nothing: the answer is lost, and the command says so.
for command in tracking pursuit replay; do
  for option in --help --version; do
    env -u DISPLAY -u WAYLAND_DISPLAY "${path[$command]}" "$option" >/dev/full 2>"$scratch/err"
    status=$?
    check "$command $option into a full stdout: status 1 (got $status)" eval '((status == 1))'
  done
done

# Anything else is not an option to the two programs: they go on to open the
# screen, which here they cannot.
no_screen=': cannot open the screen: no X display \(DISPLAY unset\) and no Wayland compositor \(WAYLAND_DISPLAY unset\)'
while IFS='|' read -r command arguments; do
  # shellcheck disable=SC2086
  run "$command" $arguments
  check "$command $arguments: goes on to open the screen (status $status, \"$err\")" \
    eval '((status == 1)) && [[ -z $out && $err =~ ^$command$no_screen ]]'
done <<'CASES'
tracking|
tracking|--frobnicate
tracking|-- --help
tracking|help
pursuit|-v
pursuit|--helps
pursuit|-- --version
CASES

checks_passed
