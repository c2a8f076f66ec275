#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the default build's whole
# suite (headless and real-window tests), the browser tests, then the same
# suite again under the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

# Both programs in a browser: the WebAssembly build in headless Chromium.
bash tests/web/run.sh build/default/tools/replay

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
