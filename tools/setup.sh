#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need,
# and any further packages named as arguments (the web build names its own).
# Quick when everything is already there: it only calls apt-get when a
# package is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  libsdl2-dev libx11-dev libxext-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libgif-dev rapidjson-dev
  xvfb xdotool x11-utils imagemagick openbox wmctrl strace
  dpkg-dev lintian desktop-file-utils util-linux python3 groff-base
  libwayland-dev libegl-mesa0 libgl1-mesa-dri weston libdecor-0-plugin-1-cairo librsvg2-bin appstream
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The package manager's locks, which another apt or dpkg holds while it runs:
# a second set-up, or a fresh machine's automatic updates. apt-get itself
# fails at once on the lists' lock, whatever its lock timeout says.
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)
lock_wait_seconds=900

# Prints the process that holds one of the locks, as /proc/locks tells it
# (device major:minor in hex, then the inode); fails when none is held.
lock_holder() {
  local wanted=() f
  for f in "${locks[@]}"; do
    if [[ -e $f ]]; then
      wanted+=("$(printf '%02x:%02x:%s' "$(stat -c %Hd "$f")" "$(stat -c %Ld "$f")" \
        "$(stat -c %i "$f")")")
    fi
  done
  local _number kind _advice _mode pid id _rest w
  while read -r _number kind _advice _mode pid id _rest; do
    [[ $kind == POSIX || $kind == OFDLCK ]] || continue
    for w in "${wanted[@]}"; do
      if [[ $id == "$w" ]]; then
        echo "$pid"
        return 0
      fi
    done
  done </proc/locks
  return 1
}

wait_for_package_manager() {
  local holder waited=0 name
  while holder=$(lock_holder); do
    if ((waited == 0)); then
      name=$(cat "/proc/$holder/comm" 2>/dev/null || echo "ended since")
      echo "setup: waiting for the package manager's lock, held by process $holder ($name)," \
        "for up to $((lock_wait_seconds / 60)) minutes" >&2
    fi
    if ((waited >= lock_wait_seconds)); then
      echo "setup: the package manager's lock is still held after $((lock_wait_seconds / 60))" \
        "minutes; run tools/setup.sh again once the other package manager is done" >&2
      exit 1
    fi
    sleep 2
    waited=$((waited + 2))
  done
}

# apt-get once the locks are free; again when another package manager took
# them in between.
apt_get() {
  local status=0 attempt
  for attempt in 1 2 3; do
    wait_for_package_manager
    status=0
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait_seconds" "$@" || status=$?
    if ((status == 0)) || ! lock_holder >/dev/null; then
      return "$status"
    fi
  done
  return "$status"
}

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
