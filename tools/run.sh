#!/usr/bin/env bash
# Sets everything up, builds, and starts one program: tracking (the default)
# or pursuit.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-tracking}
case "$program" in
  tracking | pursuit) ;;
  *) echo "usage: tools/run.sh [tracking|pursuit]" >&2; exit 2 ;;
esac

bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target "$program"
exec "build/default/$program/$program"
