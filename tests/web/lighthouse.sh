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

bash tools/build_web.sh --browser

install() {
  local from=$1 to=$2 marker=$3
  mkdir -p "$to"
  if ! cmp -s "$from/package-lock.json" "$to/package-lock.json" ||
     [[ ! -f "$to/node_modules/$marker/package.json" ]]; then
    cp "$from/package.json" "$from/package-lock.json" "$to/"
    (cd "$to" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}
install tests/web build/web-test playwright-core
install tests/web/lighthouse build/web-lighthouse lighthouse

STEER_WEB_DEPS=$PWD/build/web-test
STEER_LIGHTHOUSE_DEPS=$PWD/build/web-lighthouse
STEER_WEB_ROOT=$PWD/build/web/site
export STEER_WEB_DEPS STEER_LIGHTHOUSE_DEPS STEER_WEB_ROOT
exec node tests/web/lighthouse.mjs
