# Sourced by the scripts that drive the page in Chromium (run.sh,
# screenshot.sh, lighthouse.sh), from the project's root: builds the site
# into build/web/site (installing emscripten and Chromium when missing),
# installs the browser tests' npm packages from their lock file into
# build/web-test (outside the source tree), and exports where both are.

# Installs FROM's package-lock.json into TO, unless TO already holds that
# lock and the package MARKER.
install_npm_lock() {
  local from=$1 to=$2 marker=$3
  mkdir -p "$to"
  if ! cmp -s "$from/package-lock.json" "$to/package-lock.json" ||
     [[ ! -f "$to/node_modules/$marker/package.json" ]]; then
    cp "$from/package.json" "$from/package-lock.json" "$to/"
    (cd "$to" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

bash tools/build_web.sh --browser
install_npm_lock tests/web build/web-test playwright-core

STEER_WEB_DEPS=$PWD/build/web-test
STEER_WEB_ROOT=$PWD/build/web/site
export STEER_WEB_DEPS STEER_WEB_ROOT
