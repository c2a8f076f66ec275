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

source tests/web/prepare.sh

exec node tests/web/screenshot.mjs "$@"
