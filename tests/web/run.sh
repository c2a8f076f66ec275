#!/usr/bin/env bash
# The browser tests: builds the web version into build/web/site (installing
# emscripten and Chromium when missing), installs playwright-core and
# axe-core from the lock file into build/web-test (outside the source tree),
# and runs tests/web/*.test.mjs with node's test runner in headless Chromium.
#
#   tests/web/run.sh [REPLAY]
#
# REPLAY is the replay tool the pictures are compared with; by default
# build/default/replay/replay, which is built first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

replay=${1:-build/default/replay/replay}
if [[ ! -x "$replay" && $# -eq 0 ]]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target replay
fi
if [[ ! -x "$replay" ]]; then
  echo "tests/web/run.sh: no replay tool at $replay" >&2
  exit 1
fi

source tests/web/prepare.sh

STEER_REPLAY=$(realpath "$replay")
export STEER_REPLAY
# One file at a time: the pacing test measures frame rates, which a second
# browser busy with long runs beside it would only blur.
exec node --test --test-concurrency=1 tests/web/*.test.mjs
