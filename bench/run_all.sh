#!/usr/bin/env bash
# Builds the default preset, runs every benchmark and measurement, and prints
# one table (name, figure, goal, pass/fail) with the machine it ran on:
#
#   - frame_bench: the drawing operations, steering, and both programs'
#     frame bodies against a bare fill of one page (headless);
#   - bench/pacing.py: on a private Xvfb, presenting a page, the frame
#     intervals and the CPU time of both programs in their real windows,
#     quiet and under a key storm, against a bare SDL loop.
#
# Not part of the test suite: a slow or busy machine misses goals without
# anything being wrong. Takes about five minutes.
#
# Usage: bench/run_all.sh [--frames N] [--no-build | --dir BUILD_DIR]
#   --no-build  measure build/default as it is
#   --dir DIR   measure another build directory as it is
# Exit status: 0 when every goal was met, 1 when one was missed, 2 when
# something could not be measured.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=600
build=true
dir=build/default
while (($#)); do
  case $1 in
    --frames) frames=$2; shift 2 ;;
    --no-build) build=false; shift ;;
    --dir) dir=$2; build=false; shift 2 ;;
    *) echo "usage: bench/run_all.sh [--frames N] [--no-build | --dir BUILD_DIR]" >&2; exit 2 ;;
  esac
done
if $build; then
  bash tools/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target frame_bench present_bench bare_sdl_loop tracking pursuit \
    >/dev/null
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/run_all.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "run_all: frame_bench (headless)" >&2
"$dir/bench/frame_bench" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true >"$scratch/frame_bench.json" || exit 2

python3 bench/pacing.py --build "$dir" --frames "$frames" --json "$scratch/window.json" || exit 2

python3 bench/table.py --frame-bench "$scratch/frame_bench.json" --window "$scratch/window.json"
