#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the default build's whole
# suite (headless and real-window tests, and the Debian package), the browser
# tests, then the same suite again under the address and undefined-behaviour
# sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
usage: tools/test.sh

Installs what the build and the tests need (tools/setup.sh), then builds and
runs every test: the default preset's suite, the browser tests, and the
sanitize preset's suite. It takes no arguments; to run part of the suite,
use ctest (see CONTRIBUTING.md).
USAGE
}

if [[ $# -eq 1 && ($1 == -h || $1 == --help) ]]; then
  usage
  exit 0
fi
if [[ $# -gt 0 ]]; then
  echo "tools/test.sh: takes no arguments (got: $*)" >&2
  usage >&2
  exit 2
fi

bash tools/setup.sh
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

# Both programs in a browser: the WebAssembly build in headless Chromium.
bash tests/web/run.sh build/default/replay/replay

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
