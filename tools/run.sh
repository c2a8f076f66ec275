#!/usr/bin/env bash
# Sets everything up, builds, and starts one program: tracking (the default)
# or pursuit. It builds the replay tool too, which the README's examples use.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
usage: tools/run.sh [tracking|pursuit]

Installs what the build needs (tools/setup.sh), builds the default preset's
programs and build/default/replay/replay, and starts the program (tracking
when none is named). Esc ends it.
USAGE
}

program=tracking
case $# in
  0) ;;
  1)
    case $1 in
      -h | --help) usage; exit 0 ;;
      tracking | pursuit) program=$1 ;;
      *) echo "tools/run.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    esac
    ;;
  *) echo "tools/run.sh: one program at most" >&2; usage >&2; exit 2 ;;
esac

bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target "$program" replay
exec "build/default/$program/$program"
