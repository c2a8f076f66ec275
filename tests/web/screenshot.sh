#!/usr/bin/env bash
# Retakes docs/web.png and docs/web_phone.png, the pictures of the page in headless Chromium
# (tests/web/screenshot.mjs): builds the page and installs Chromium and the
# tests' npm packages first, as tests/web/run.sh does.
#
#   tests/web/screenshot.sh [FOLDER]     (default docs)
set -euo pipefail
cd "$(dirname "$0")/../.."

if (($# > 1)) || [[ ${1:-} == -* ]]; then
  echo "usage: tests/web/screenshot.sh [FOLDER]" >&2
  exit 2
fi

bash tools/build_web.sh --browser

deps=build/web-test
mkdir -p "$deps"
if ! cmp -s tests/web/package-lock.json "$deps/package-lock.json" ||
   [[ ! -f "$deps/node_modules/playwright-core/package.json" ]]; then
  cp tests/web/package.json tests/web/package-lock.json "$deps/"
  (cd "$deps" && npm ci --no-audit --no-fund --loglevel=error)
fi

STEER_WEB_DEPS=$PWD/$deps
STEER_WEB_ROOT=$PWD/build/web/site
export STEER_WEB_DEPS STEER_WEB_ROOT
exec node tests/web/screenshot.mjs "$@"
