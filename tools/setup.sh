#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need,
# and any further packages named as arguments (the web build names its own).
# Quick when everything is already there: it only calls apt-get when a
# package is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  libsdl2-dev libx11-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libgif-dev
  xvfb xdotool x11-utils imagemagick openbox wmctrl strace
  dpkg-dev lintian desktop-file-utils
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
