#!/usr/bin/env bash
# Builds both programs for a web browser into build/web/: steering.js and
# steering.wasm (one module that runs either program) beside our own page,
# index.html. Serve that folder with any static server, for example
#   python3 -m http.server -d build/web 8000
# and open http://127.0.0.1:8000/.
#
# Installs Debian's emscripten when it is missing. With --browser it also
# installs Chromium, which the browser tests drive. Nothing is downloaded at
# build time: the backend uses emscripten's own HTML5 calls, no ports.
set -euo pipefail
cd "$(dirname "$0")/.."

# The web build's Debian packages, kept here and nowhere else.
build_packages=(emscripten node-acorn)
browser_packages=(chromium)

packages=("${build_packages[@]}")
for arg in "$@"; do
  case "$arg" in
    --browser) packages+=("${browser_packages[@]}") ;;
    *) echo "usage: tools/build_web.sh [--browser]" >&2; exit 2 ;;
  esac
done

bash tools/setup.sh "${packages[@]}"

# Debian's emscripten runs its JavaScript optimiser on the node modules that
# Debian's node-* packages install (acorn among them).
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# Debian ships the system libraries prebuilt in a frozen cache; only those
# serve, so nothing here may need another build of them (no ports).
out=build/web
mkdir -p "$out"

# The same libraries as the desktop build, read from the CMake files so that
# a source file added there is compiled here too; only the backend differs.
library_sources() {
  local dir=$1 library=$2
  awk -v start="add_library(${library} " '
    index($0, start) == 1 { on = 1 }
    on { print }
    on && /\)/ { on = 0 }' "$dir/CMakeLists.txt" |
    tr ' \t()' '\n\n\n\n' | grep '\.cpp$' | sed "s|^|$dir/|"
}
sources=()
for entry in steering:steering display:display_core tracking:tracking_world \
             pursuit:pursuit_world; do
  found=$(library_sources "${entry%%:*}" "${entry#*:}")
  if [[ -z "$found" ]]; then
    echo "build_web: no sources for ${entry#*:} in ${entry%%:*}/CMakeLists.txt" >&2
    exit 1
  fi
  mapfile -t -O "${#sources[@]}" sources <<<"$found"
done
sources+=(display/platform_web.cpp web/main.cpp)

cxxflags=(
  -std=c++20 -O2 -I.
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror
)

# The frame cycle's sleep has to hand control back to the browser, which only
# then draws the canvas and delivers key events: asyncify unwinds the C++
# stack there and rewinds it when the timer fires. Every call on the way down
# to the sleep is a direct call, so indirect calls (the frame body) are left
# uninstrumented.
linkflags=(
  -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1
  -sMODULARIZE=1 -sEXPORT_NAME=createSteering
  -sENVIRONMENT=web
  -sEXIT_RUNTIME=1
  -sINITIAL_MEMORY=16777216 -sALLOW_MEMORY_GROWTH=0
  -sEXPORTED_RUNTIME_METHODS=[]
  -sFILESYSTEM=0
)

objects=()
for src in "${sources[@]}"; do
  obj="build/web-obj/${src%.cpp}.o"
  mkdir -p "$(dirname "$obj")"
  if [[ ! -f "$obj" || "$src" -nt "$obj" || tools/build_web.sh -nt "$obj" ]] ||
     [[ -n "$(find display steering pursuit tracking web -name '*.h' -newer "$obj" -print -quit)" ]]; then
    em++ "${cxxflags[@]}" -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done

em++ -O2 "${objects[@]}" "${linkflags[@]}" -o "$out/steering.js"
cp web/index.html "$out/index.html"
echo "build_web: built $out/index.html, steering.js, steering.wasm" >&2
