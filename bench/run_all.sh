#!/usr/bin/env bash
# Builds the default preset, runs every benchmark and measurement, prints one
# table (name, figure, goal, pass/fail) with the machine it ran on, and
# writes the same figures to docs/performance.md:
#
#   - frame_bench: the drawing operations, steering (the exact step against
#     a naive double-precision one), and both programs' frame bodies against
#     a bare fill of one page (headless);
#   - seek_bench: seeks in a recorded run of 100,000 frames (headless);
#   - bench/replay_cost.py: what a trace costs replay (a traced pursuit run
#     against the same run without output);
#   - bench/pacing.py: on a private Xvfb, presenting a page, the frame
#     intervals and the CPU time a frame of both programs in their real
#     windows, quiet (in three rounds) and under a key storm, against a bare
#     SDL loop (the floor), a loop that presents nothing and one that only
#     sleeps.
#
# Not part of the test suite: a slow or busy machine misses goals without
# anything being wrong. Takes about ten minutes.
#
# Usage: bench/run_all.sh [--frames N] [--no-build | --dir BUILD_DIR]
#                         [--frame-bench-only] [--doc FILE | --no-doc]
#   --no-build          measure build/default as it is
#   --dir DIR           measure another build directory as it is
#   --frame-bench-only  leave out the real windows (and write no page unless
#                       --doc names one)
#   --doc FILE          write the page there instead of docs/performance.md
#   --no-doc            print the table only
# The page is written only when everything was measured, and replaced
# whole, so a failed run leaves the last one's figures in place.
# Exit status: 0 when every goal was met, 1 when one was missed, 2 when
# something could not be measured.
set -euo pipefail
usage="usage: bench/run_all.sh [--frames N] [--no-build | --dir BUILD_DIR] [--frame-bench-only]
       [--doc FILE | --no-doc]"
command=(bench/run_all.sh "$@")
frames=600
build=true
dir=build/default
window=true
doc=
doc_given=false
while (($#)); do
  case $1 in
    --frames) (($# >= 2)) || { echo "$usage" >&2; exit 2; }; frames=$2; shift 2 ;;
    --no-build) build=false; shift ;;
    --dir) (($# >= 2)) || { echo "$usage" >&2; exit 2; }; dir=$(realpath -m -- "$2"); build=false
      shift 2 ;;
    --frame-bench-only) window=false; shift ;;
    --doc) (($# >= 2)) || { echo "$usage" >&2; exit 2; }; doc=$(realpath -m -- "$2"); doc_given=true
      shift 2 ;;
    --no-doc) doc=; doc_given=true; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
# Paths on the command line are the caller's; from here on the worktree's.
cd "$(dirname "$0")/.."
if ! $doc_given && $window; then
  doc=docs/performance.md
fi
if $build; then
  bash tools/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target frame_bench seek_bench present_bench bare_sdl_loop \
    tracking pursuit replay \
    >/dev/null
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/run_all.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "run_all: frame_bench (headless)" >&2
"$dir/bench/frame_bench" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true >"$scratch/frame_bench.json" || exit 2

tables=(--frame-bench "$scratch/frame_bench.json")
echo "run_all: seek_bench (headless)" >&2
"$dir/bench/seek_bench" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$scratch/seek_bench.json" || exit 2
tables+=(--seek-bench "$scratch/seek_bench.json")
echo "run_all: replay_cost (headless)" >&2
python3 bench/replay_cost.py --build "$dir" --json "$scratch/replay.json" || exit 2
tables+=(--window "$scratch/replay.json")
if $window; then
  python3 bench/pacing.py --build "$dir" --frames "$frames" --json "$scratch/window.json" || exit 2
  tables+=(--window "$scratch/window.json")
fi
if [[ -n $doc ]]; then
  tables+=(--markdown "$doc" --command "${command[*]}")
fi

status=0
python3 bench/table.py "${tables[@]}" || status=$?
if [[ -n $doc && $status -le 1 ]]; then
  echo "run_all: wrote $doc" >&2
fi
exit "$status"
