#!/usr/bin/env bash
# Lighthouse on the browser page: builds the site into build/web/site
# (installing emscripten and Chromium when missing), installs Lighthouse
# from tests/web/lighthouse/package-lock.json into build/web-lighthouse and
# the browser tests' libraries into build/web-test (outside the source tree),
# and runs tests/web/lighthouse.mjs in Debian's Chromium: the scores of the
# start page and each program's page on the mobile and desktop presets, and
# whether the page is installable. It fails when a score is below 100.
#
#   tests/web/lighthouse.sh
#
# The performance score measures this machine too: run it on a quiet one.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ $# -gt 0 ]]; then
  echo "usage: tests/web/lighthouse.sh (no arguments)" >&2
  exit 2
fi

source tests/web/prepare.sh
install_npm_lock tests/web/lighthouse build/web-lighthouse lighthouse

STEER_LIGHTHOUSE_DEPS=$PWD/build/web-lighthouse
export STEER_LIGHTHOUSE_DEPS
exec node tests/web/lighthouse.mjs
