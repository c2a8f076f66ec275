#!/usr/bin/env bash
# Sets everything up, builds, and starts one program: tracking (the default)
# or pursuit. It builds the replay tool too, which the README's examples use.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
usage: tools/run.sh [--virtual] [tracking|pursuit]

Installs what the build needs (tools/setup.sh), builds the default preset's
programs and build/default/replay/replay, and starts the program (tracking
when none is named). Esc ends it.

  --virtual   run it on a private virtual X display that nobody sees (Xvfb,
              tools/on_virtual_display.sh), for a machine without a desktop;
              Ctrl+C ends it and the display, and leaves nothing behind
USAGE
}

program=tracking
virtual=
named=
for argument in "$@"; do
  case $argument in
    -h | --help) usage; exit 0 ;;
    --virtual) virtual=yes ;;
    tracking | pursuit)
      if [[ -n $named ]]; then
        echo "tools/run.sh: one program at most" >&2; usage >&2; exit 2
      fi
      program=$argument named=yes ;;
    *) echo "tools/run.sh: unknown argument '$argument'" >&2; usage >&2; exit 2 ;;
  esac
done

bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target "$program" replay
if [[ -n $virtual ]]; then
  exec bash tools/on_virtual_display.sh "build/default/$program/$program"
fi
exec "build/default/$program/$program"
