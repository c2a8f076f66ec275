#!/usr/bin/env bash
# Builds the browser page with the web CMake preset into build/web/site/, a
# folder that holds the site alone: our page (index.html and its scripts),
# steering.js and steering.wasm (one module that runs either program) and the
# guide to the turn-toward rule. Serve that folder with any static server,
# for example
#   python3 -m http.server -b 127.0.0.1 -d build/web/site 8000
# and open http://127.0.0.1:8000/.
#
# Installs the Debian packages the build needs when they are missing; with
# --browser also Chromium, which the browser tests drive.
set -euo pipefail
cd "$(dirname "$0")/.."

# The web build's Debian packages, kept here and nowhere else: emscripten's
# optimiser runs on Debian's acorn, the guide is made with markdown_py and
# the page's icons are drawn from their SVG with rsvg-convert.
build_packages=(emscripten node-acorn python3-markdown librsvg2-bin)
browser_packages=(chromium)

packages=("${build_packages[@]}")
for arg in "$@"; do
  case "$arg" in
    --browser) packages+=("${browser_packages[@]}") ;;
    *) echo "usage: tools/build_web.sh [--browser]" >&2; exit 2 ;;
  esac
done

# npm installs the page's libraries (and the browser tests') from their lock
# files. A machine whose Node.js brings its own npm keeps it; elsewhere it is
# Debian's, which would only conflict with another Node.js.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

bash tools/setup.sh "${packages[@]}"

# The npm packages the site is built with (platform/web/package.json: the GIF
# writer of Save animation, and esbuild, which bundles the page's scripts),
# from the lock file, outside the source tree.
libraries=build/web-libraries
mkdir -p "$libraries"
if ! cmp -s platform/web/package-lock.json "$libraries/package-lock.json" ||
   [[ ! -f "$libraries/node_modules/omggif/omggif.js" ]] ||
   [[ ! -f "$libraries/node_modules/esbuild/package.json" ]]; then
  cp platform/web/package.json platform/web/package-lock.json "$libraries/"
  (cd "$libraries" && npm ci --no-audit --no-fund --loglevel=error)
fi

cmake --preset web >/dev/null
cmake --build --preset web
echo "build_web: built build/web/site/index.html" >&2
