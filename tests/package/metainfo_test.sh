#!/usr/bin/env bash
# The AppStream metainfo of both programs passes appstreamcli's checks
# without the network (no error, no warning), as the build writes it now,
# with no project address, and as it will once there are addresses, with a
# homepage link and the screenshots; and its newest release is the
# project's version.
#
# Usage: metainfo_test.sh SOURCE_DIR VERSION DESKTOP_ID_PREFIX
# shellcheck disable=SC2016
set -uo pipefail

if (($# != 3)); then
  echo "usage: $0 SOURCE_DIR VERSION DESKTOP_ID_PREFIX" >&2
  exit 2
fi
source_dir=$1 version=$2 prefix=$3
command -v appstreamcli >/dev/null || { echo "FAIL - appstreamcli is missing (run tools/setup.sh)" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/metainfo-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=../checks.sh
source "$(dirname "$0")/../checks.sh"

# addresses | what the metainfo must hold
while IFS='|' read -r urls holds; do
  for program in tracking pursuit; do
    file=$scratch/$prefix.$program.metainfo.xml
    args=()
    # shellcheck disable=SC2086
    for url in $urls; do args+=("-D$url"); done
    if ! cmake -DPROGRAM="$program" -DOUTPUT="$file" -DSTEER_DESKTOP_ID_PREFIX="$prefix" "${args[@]}" \
      -P "$source_dir/package/metainfo.cmake" >"$scratch/cmake.log" 2>&1; then
      cat "$scratch/cmake.log" >&2
      check "$program (${urls:-no addresses}): the metainfo is written" false
      continue
    fi
    report=$(appstreamcli validate --no-net --explain "$file" 2>&1)
    status=$?
    check "$program (${urls:-no addresses}): appstreamcli validate --no-net passes (status $status)" \
      eval '((status == 0))'
    check "$program (${urls:-no addresses}): no error and no warning" \
      eval '! grep -qE "^(E|W):" <<<"$report"' || printf '%s\n' "$report" >&2
    newest=$(grep -m1 -o '<release version="[^"]*"' "$file" | cut -d'"' -f2)
    check "$program: the newest release is $version (got ${newest:-none})" eval '[[ $newest == "$version" ]]'
    check "$program: the component is $prefix.$program, launched by its desktop entry" \
      eval 'grep -q "<id>$prefix.$program</id>" "$file" && grep -q "<launchable type=\"desktop-id\">$prefix.$program.desktop</launchable>" "$file"'
    for want in $holds; do
      check "$program (${urls:-no addresses}): holds $want" eval 'grep -q "<$want" "$file"'
    done
  done
done <<'CASES'
|provides supports content_rating
STEER_PROJECT_URL=https://example.org/steering-demos STEER_PICTURES_URL=https://example.org/steering-demos/docs|url screenshots caption
CASES

checks_passed
