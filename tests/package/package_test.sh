#!/usr/bin/env bash
# The Debian package as a user gets it: made with the package preset into a
# scratch folder, checked by lintian, desktop-file-validate and appstreamcli,
# unpacked, and its tracking started from the installed path in a window on a
# private X server, where it must draw its scene and end on Esc with status 0.
#
#   package_test.sh SCRATCH_DIR    build, check, unpack and run
#   package_test.sh --installed    run /usr/games/tracking (after dpkg -i)
set -euo pipefail

usage() {
  echo "usage: package_test.sh SCRATCH_DIR | --installed" >&2
  exit 2
}
[[ $# -eq 1 && -n $1 ]] || usage
remove_scratch=
case $1 in
  --installed)
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX") root=/ remove_scratch=yes ;;
  -*) usage ;;
  *) scratch=$1 root=$scratch/root ;;
esac
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  [[ -z $remove_scratch ]] || rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL - $*" >&2
  exit 1
}
ok() { echo "ok   - $*" >&2; }

for tool in cmake cpack lintian desktop-file-validate appstreamcli dpkg-deb Xvfb xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing (run tools/setup.sh)"
done

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# True while the process has not ended (a zombie has).
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

# --- make, check and unpack the package ------------------------------------------

if [[ $root != / ]]; then
  rm -rf "$scratch"
  mkdir -p "$scratch"
  build=$scratch/build
  cmake --preset package -S "$source_dir" -B "$build" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "configure with the package preset"; }
  cmake --build "$build" -j 4 >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log" >&2; fail "build with the package preset"; }
  cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack"; }
  debs=("$scratch"/out/steering-demos_*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made one .deb (found: ${debs[*]})"
  deb=${debs[0]}
  ok "made $(basename "$deb")"

  # Errors and warnings both fail. The first upload of a package to Debian
  # would close its "intent to package" bug; this package is not uploaded.
  lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" \
    >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log" >&2; fail "lintian"; }
  ok "lintian: no errors or warnings"

  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libsdl2 libx11 libc6 libstdc++6; do
    [[ $depends == *"$library"* ]] || fail "Depends names $library (Depends: $depends)"
  done
  ok "Depends worked out from the binaries: $depends"

  recommends=$(dpkg-deb -f "$deb" Recommends)
  [[ $recommends == *libdecor-0-plugin-1* ]] ||
    fail "Recommends names the libdecor plugin (Recommends: $recommends)"
  ok "Recommends the libdecor plugin: $recommends"
  # No address yet: a Homepage field would have to be made up.
  homepage=$(dpkg-deb -f "$deb" Homepage)
  [[ -z $homepage ]] || fail "no Homepage until the project has an address (got $homepage)"
  ok "no Homepage field, as README.Debian says"

  dpkg-deb -x "$deb" "$root"
  [[ -s $root/usr/share/doc/steering-demos/README.Debian ]] || fail "README.Debian is in the package"
  for program in tracking pursuit; do
    id=org.steeringdemos.$program
    [[ -x $root/usr/games/$program ]] || fail "usr/games/$program is in the package"
    gzip -t "$root/usr/share/man/man6/$program.6.gz" || fail "$program.6.gz is whole"
    desktop-file-validate "$root/usr/share/applications/$id.desktop" ||
      fail "$id.desktop is valid"
    grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" ||
      fail "$id.desktop names the icon $id"
    metainfo=$root/usr/share/metainfo/$id.metainfo.xml
    appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 ||
      { cat "$scratch/appstream.log" >&2; fail "appstreamcli validate --no-net $id.metainfo.xml"; }
    ! grep -qE '^(E|W):' "$scratch/appstream.log" ||
      { cat "$scratch/appstream.log" >&2; fail "$id.metainfo.xml: no errors or warnings"; }
    svg=$root/usr/share/icons/hicolor/scalable/apps/$id.svg
    grep -q '<svg' "$svg" || fail "the scalable icon of $program is an SVG"
    for size in 48x48 64x64 128x128 256x256; do
      got=$(identify -format %wx%h "$root/usr/share/icons/hicolor/$size/apps/$id.png")
      [[ $got == "$size" ]] || fail "the $size icon of $program is $got"
    done
  done
  ok "programs, manual pages, desktop entries, metainfo (valid) and icons (SVG, 48 to 256) are in place"
fi

# --- the installed tracking in a window ------------------------------------------

tracking=${root%/}/usr/games/tracking
[[ -x $tracking ]] || fail "$tracking is installed"

# A screen larger than 640 x 480, so the program opens a window of its own.
: >"$scratch/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
  3>"$scratch/displayfd" >"$scratch/xvfb.log" 2>&1 </dev/null &
pids+=($!)
deadline=$(($(now_ms) + 15000))
until (($(wc -l <"$scratch/displayfd") > 0)); do
  (($(now_ms) < deadline)) || { cat "$scratch/xvfb.log" >&2; fail "Xvfb starts"; }
  sleep 0.05
done
DISPLAY=":$(tr -dc '0-9' <"$scratch/displayfd")"
export DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

"$tracking" >"$scratch/tracking.out" 2>"$scratch/tracking.err" </dev/null &
program_pid=$!
pids+=("$program_pid")

# The window, then its second frame: the first shows the cleared page and
# the second the page frame 1 drew, whose compass cross is white at (80, 80).
deadline=$(($(now_ms) + 30000))
wid=
until [[ -n $wid ]]; do
  (($(now_ms) < deadline)) || fail "a visible window titled tracking appears"
  running "$program_pid" || fail "tracking keeps running ($(cat "$scratch/tracking.err"))"
  wid=$(xdotool search --onlyvisible --name '^tracking$' 2>/dev/null | head -n1) || true
  [[ -n $wid ]] || sleep 0.05
done
ok "window $wid titled tracking"

drew=
until [[ -n $drew ]]; do
  (($(now_ms) < deadline)) || fail "the window shows the compass cross"
  info=$(xwininfo -id "$wid")
  x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
  y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
  import -window root "$scratch/shot.png" 2>/dev/null || true
  pixel=$(convert "$scratch/shot.png" -depth 8 -format "%[hex:p{$((x + 80)),$((y + 80))}]" info: 2>/dev/null) || true
  if [[ ${pixel:0:6} == FFFFFF ]]; then drew=yes; else sleep 0.05; fi
done
ok "frames ran: the compass cross is on the screen"

# Esc is held until the program has ended: it is polled at the end of a frame.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool keydown Escape
status=
while [[ -z $status ]]; do
  if ! running "$program_pid"; then
    set +e
    wait "$program_pid"
    status=$?
    set -e
    break
  fi
  (($(now_ms) < deadline)) || { xdotool keyup Escape; fail "tracking ends on Esc"; }
  sleep 0.02
done
xdotool keyup Escape
[[ $status -eq 0 ]] || fail "tracking ends on Esc with status 0 (status $status; $(cat "$scratch/tracking.err"))"
[[ ! -s $scratch/tracking.out && ! -s $scratch/tracking.err ]] ||
  fail "tracking printed nothing ($(cat "$scratch/tracking.out" "$scratch/tracking.err"))"
ok "the installed tracking ended on Esc with status 0 and printed nothing"
