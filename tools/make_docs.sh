#!/usr/bin/env bash
# Regenerates every picture under docs/ from the programs themselves: the
# screenshots with `replay --png`, the animations with `replay --gif`, and the
# plots of the turn-toward rule from `replay --trace` runs of tracking, drawn
# by gnuplot. Run it after a change
# to what the programs draw or to how the pursuer steers, look at the
# pictures, and commit them with the change.
#
#   tools/make_docs.sh [BUILD_DIR]
#
# BUILD_DIR is a configured build tree to build replay in; without it the
# default preset's tree is used (configured here when needed).
#
# Before it plots, the script checks the trace for the numbers that
# docs/steering.md quotes (the first read-outs, the frame at which the pursuer
# passes through the main object, the 120-frame loop and so on) and stops
# with a message when the trace no longer shows them: the text then needs
# revising along with the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only the documentation needs gnuplot (and python3 to read the traces), so
# they are named here rather than in tools/setup.sh's own list, which every
# build installs.
bash tools/setup.sh gnuplot-nox python3
build_dir=${1:-}
if [[ -z $build_dir ]]; then
  cmake --preset default >/dev/null
  build_dir=build/default
fi
cmake --build "$build_dir" --target replay >/dev/null
replay=$build_dir/replay/replay

work=$(mktemp -d "${TMPDIR:-/tmp}/make_docs.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p docs

# --- Screenshots -------------------------------------------------------------
# tracking with no key held, frame 45: the pursuer closing in, its heading
# read-out 2 degrees clockwise of the bearing read-out (the dead band).
"$replay" tracking --frames 45 --png 45:docs/tracking.png
# tracking with the AI switched off in frame 1 (key 2) while the main object
# drives off to the right, turning clockwise for 40 frames: the pursuer stands
# where it started, heading 20, and only the bearing read-out follows the
# main object.
ai_off_keys=(--hold 1:2 --hold 1-40:Right --hold 1-70:Up)
"$replay" tracking --frames 70 "${ai_off_keys[@]}" --png 70:docs/tracking_ai_off.png
# pursuit from a fixed seed, Up, Left and Space held: the main object circles
# and fires; the shots have removed 4 of the 20 chasers by frame 100.
"$replay" pursuit --seed 19 --frames 100 --hold 1-100:Up,Left,Space \
  --png 100:docs/pursuit.png

# --- Animations ----------------------------------------------------------------
# Every third frame, shown for 5/100 s: real time. tracking with no key held,
# from the start to the third pass through the main object (frame 311): the
# approach and two whole loops.
"$replay" tracking --frames 311 --gif 1-311:docs/tracking_loop.gif
# pursuit from the screenshot's seed and keys up to its frame 100, then the
# main object stands and turns, firing, as the chasers close in.
fight_keys=(--hold 1-100:Up,Left,Space --hold 101-300:Space,Left)
"$replay" pursuit --seed 19 --frames 300 "${fight_keys[@]}" --gif 1-300:docs/pursuit_fight.gif

# --- Traces --------------------------------------------------------------------
# The plotted run: tracking, 400 frames, no key held.
"$replay" tracking --frames 400 --trace "$work/tracking.jsonl"
# The seam case in the real program: with the AI off, the main object is
# parked far above and slightly left of the pursuer (bearing 360); key 1 in
# frame 292 lets the pursuer go.
"$replay" tracking --frames 330 --hold 1:2 --hold 1-30:Left --hold 31-61:Up \
  --hold 62-91:Right --hold 92-291:Up --hold 292:1 --trace "$work/seam.jsonl"
# The AI-off screenshot's run, for what its caption says.
"$replay" tracking --frames 70 "${ai_off_keys[@]}" --trace "$work/ai_off.jsonl"
# pursuit with the same script as its screenshot, for the chaser count.
"$replay" pursuit --seed 19 --frames 100 --hold 1-100:Up,Left,Space \
  --trace "$work/pursuit.jsonl"
"$replay" pursuit --seed 19 --frames 300 "${fight_keys[@]}" --trace "$work/fight.jsonl"
# The experiments of the guide: tracking with no key held and the pursuer's
# turn step and speed set, 720 frames each.
experiments=("3 2" "6 4" "9 6" "6 2" "3 1" "2 2" "3 4")
for experiment in "${experiments[@]}"; do
  read -r turn_step speed <<<"$experiment"
  "$replay" tracking --frames 720 --turn-step "$turn_step" --speed "$speed" \
    --trace "$work/experiment_${turn_step}_${speed}.jsonl"
done

# Columns for gnuplot and the checks of what the text says. A heading or
# bearing that jumps across the 0/360 seam starts a new line segment (a blank
# line in the data), so that the plot shows no vertical stroke there.
python3 - "$work" >"$work/plot_vars.gp" <<'PYTHON'
import json
import math
import sys

work = sys.argv[1]


def read(name):
    with open(f"{work}/{name}") as f:
        return [json.loads(line) for line in f]


def fail(what):
    sys.exit(f"make_docs: the trace no longer shows {what}; "
             "revise docs/steering.md and README.md with the pictures")


rows = read("tracking.jsonl")
frames = range(1, len(rows))
heading = [r["pursuer"]["heading"] for r in rows]
bearing = [r["bearing"] for r in rows]
distance = [math.hypot(r["pursuer"]["x"] - r["main"]["x"], r["pursuer"]["y"] - r["main"]["y"])
            for r in rows]
if len(rows) != 401:
    fail("401 lines (set-up and frames 1 to 400)")
if any(r["main"]["x"] != 320 or r["main"]["y"] != 220 or r["main"]["heading"] != 0
       for r in rows):
    fail("a main object standing still at (320, 220) with heading 0")

texts = [t["text"] for t in rows[1]["texts"]]
for text in ("Main object's angle:0", "Computer controlled object's angle:23",
             "Angle between objects:99"):
    if text not in texts:
        fail(f'"{text}" in frame 1')

# The approach: the heading first comes level with the bearing at frame 34
# (heading 122, bearing 121) and rests 0 to 2 degrees clockwise of it from
# then until the pursuer reaches the main object.
if (heading[45], bearing[45]) != (122, 120):
    fail("the tracking picture's read-outs 122 and 120 in frame 45")
caught = next(f for f in frames if heading[f] >= bearing[f])
if (caught, heading[caught], bearing[caught]) != (34, 122, 121):
    fail("the heading catching the bearing at frame 34 (122 against 121)")
passes = [f for f in frames if distance[f] < 1.0]
if passes != [71, 191, 311]:
    fail(f"passes through the main object at frames 71, 191 and 311 (got {passes})")
if {heading[f] - bearing[f] for f in range(caught, passes[0] + 1)} != {0, 1, 2}:
    fail("the heading 0, 1 or 2 degrees clockwise of the bearing on the approach")
# The table of selected frames: frame, bearing, heading, distance to 0.1 px
# (0.16 at the passes).
for f, b, h, d in ((1, 99, 23, 121.2), (33, 121, 119, 75.8), (34, 121, 122, 73.8),
                   (44, 120, 122, 53.8), (55, 119, 119, 31.8), (56, 120, 122, 29.8),
                   (71, 118, 119, 0.16), (72, 307, 116, 2.2), (191, 118, 119, 0.16),
                   (311, 118, 119, 0.16)):
    places = 2 if d < 1 else 1
    if (bearing[f], heading[f], round(distance[f], places)) != (b, h, d):
        fail(f"bearing {b}, heading {h} and distance {d} in frame {f}")
if (bearing[71], bearing[72]) != (118, 307):
    fail("the bearing jumping from 118 to 307 as the pursuer passes")
if any((heading[f] - heading[f - 1]) % 360 != 357 for f in range(72, 401)):
    fail("the heading falling by 3 in every frame of the loops")
if (bearing[73], bearing[190]) != (297, 120):
    fail("the bearing falling from 297 at frame 73 to 120 at frame 190")
ahead = {(heading[f - 1] - bearing[f]) % 360 for f in range(72, 401) if f not in passes}
if min(ahead) < 4 or max(ahead) > 179:
    fail("the target 4 to 179 degrees anticlockwise of the heading in every call of the loops")
drift = max(math.hypot(rows[f]["pursuer"]["x"] - rows[71]["pursuer"]["x"],
                       rows[f]["pursuer"]["y"] - rows[71]["pursuer"]["y"]) for f in passes)
if drift >= 0.001:
    fail("the passes within a thousandth of a pixel of each other")
widest = max(distance[72:192])
if not 76.3 < widest < 76.5:
    fail(f"a loop 76.4 pixels across (got {widest:.2f})")

seam = read("seam.jsonl")
if any(seam[f]["bearing"] != 360 for f in range(291, 320)):
    fail("the seam run's bearing 360 from frame 291 to 319")
if [seam[f]["pursuer"]["heading"] for f in range(292, 302)] != [17, 14, 11, 8, 5, 2, 359, 2, 359, 2]:
    fail("the seam run's headings 17, 14, ..., 2, 359, 2, 359, 2 from frame 292")
if (seam[320]["bearing"], seam[320]["pursuer"]["heading"]) != (359, 359):
    fail("the seam run settling at 359 on a bearing of 359 in frame 320")

ai_off = read("ai_off.jsonl")
if any(r["ai_on"] != 0 or (r["pursuer"]["x"], r["pursuer"]["y"], r["pursuer"]["heading"])
       != (200, 200, 20) for r in ai_off[1:]):
    fail("the pursuer standing at (200, 200), heading 20, with the AI off")
if (ai_off[70]["main"]["heading"], ai_off[70]["bearing"]) != (120, 93):
    fail("the AI-off picture's main heading 120 and bearing 93 in frame 70")

last = read("pursuit.jsonl")[100]
if sum(c["alive"] for c in last["chasers"]) != 16:
    fail("16 chasers left in frame 100 of the pursuit screenshot")
on_page = [s for s in last["shots"] if 0 <= s["x"] < 640 and 0 <= s["y"] < 480]
if (len(last["shots"]), len(on_page)) != (3, 2):
    fail("three shots in flight in frame 100 of the pursuit screenshot, two on the page")
fight = read("fight.jsonl")
if [sum(c["alive"] for c in fight[f]["chasers"]) for f in (100, 300)] != [16, 9]:
    fail("the pursuit fight leaving 16 chasers at frame 100 and 9 at frame 300")

# The experiments: frames per loop, the loop's width (the farthest the
# pursuer gets from the main object in the loop after its first pass) and
# whether it ever passes within half a step of the main object.
experiment_table = {
    (3, 2): (120, 76.4, 71),
    (6, 4): (60, 76.2, 35),
    (9, 6): (40, 76.1, 23),
    (6, 2): (60, 38.2, 65),
    (3, 1): (120, 38.2, 130),
    (2, 2): (180, 114.6, 81),
    (3, 4): (120, None, None),
}
for (turn_step, speed), (loop, width, first_pass) in experiment_table.items():
    run = read(f"experiment_{turn_step}_{speed}.jsonl")
    if any(r["pursuer"]["turn_step"] != turn_step or r["pursuer"]["speed"] != speed
           for r in run):
        fail(f"the pursuer's turn step {turn_step} and speed {speed} all through the experiment")
    gap = [math.hypot(r["pursuer"]["x"] - 320, r["pursuer"]["y"] - 220) for r in run]
    near = [f for f in range(1, len(run)) if gap[f] < speed / 2]
    got_pass = near[0] if near else None
    got_width = round(max(gap[near[0]:near[0] + loop]), 1) if near else None
    got_loop = next((f - 520 for f in range(521, 721)
                     if run[f]["pursuer"]["heading"] == run[520]["pursuer"]["heading"]
                     and abs(run[f]["pursuer"]["x"] - run[520]["pursuer"]["x"]) < 0.05
                     and abs(run[f]["pursuer"]["y"] - run[520]["pursuer"]["y"]) < 0.05), None)
    if (got_loop, got_width, got_pass) != (loop, width, first_pass):
        fail(f"turn step {turn_step}, speed {speed}: a loop of {loop} frames, {width} px wide, "
             f"first pass at {first_pass} (got {got_loop}, {got_width}, {got_pass})")
    if not near and round(min(gap[1:]), 1) != 26.9:
        fail(f"turn step {turn_step}, speed {speed}: never nearer than 26.9 px")
for turn_step, speed in ((6, 2), (3, 2), (2, 2), (3, 4)):
    run = read(f"experiment_{turn_step}_{speed}.jsonl")
    with open(f"{work}/path_{turn_step}_{speed}.dat", "w") as out:
        for r in run:
            out.write(f"{r['pursuer']['x']} {r['pursuer']['y']}\n")


def write_series(name, values, first, last):
    with open(f"{work}/{name}", "w") as out:
        for f in range(first, last + 1):
            if f > first and abs(values[f] - values[f - 1]) > 180:
                out.write("\n")
            out.write(f"{f} {values[f]}\n")


write_series("heading.dat", heading, 1, 400)
write_series("bearing.dat", bearing, 1, 400)
with open(f"{work}/difference.dat", "w") as out:
    for f in range(1, passes[0] + 1):
        out.write(f"{f} {heading[f] - bearing[f]}\n")

print(f"caught = {caught}")
print(f"pass1 = {passes[0]}; pass2 = {passes[1]}; pass3 = {passes[2]}")
PYTHON

# --- Plots -------------------------------------------------------------------
gnuplot <<GNUPLOT
load "$work/plot_vars.gp"
set encoding utf8
set terminal pngcairo size 880,440 font "DejaVu Sans,10"

set output "docs/steering_plot.png"
set title "tracking with no key held: the pursuer's heading and its bearing to the main object"
set xlabel "frame"
set ylabel "degrees (0 = up the screen, growing clockwise)"
set xrange [0:400]
set yrange [0:395]
set xtics 0,40,400
set ytics 0,90,360
set grid ytics lc rgb "#e0e0e0"
set key outside bottom center horizontal
do for [p in sprintf("%d %d %d", pass1, pass2, pass3)] {
  set arrow from p+0, graph 0 to p+0, first 360 nohead dt 2 lc rgb "#909090"
}
set arrow from pass1, 372 to pass2, 372 heads size 4,20 lc rgb "#404040"
set label "one loop: 120 frames" at (pass1 + pass2) / 2.0, 384 center font ",9"
set arrow from pass2, 372 to pass3, 372 heads size 4,20 lc rgb "#404040"
set label "120 frames" at (pass2 + pass3) / 2.0, 384 center font ",9"
set label "approach" at 24, 40 center font ",9"
set label "dead band: heading 0 to 2°\nclockwise of the bearing" at 20, 200 left font ",9"
set arrow from 45, 186 to 52, 128 size 4,20 lc rgb "#404040"
set label sprintf("frame %d: passes through\nthe main object", pass1) at pass1 + 4, 335 left font ",9"
plot "$work/heading.dat" with lines lw 2 lc rgb "#0275F0" title "pursuer's heading", \
     "$work/bearing.dat" with lines lw 2 lc rgb "#C80000" title "bearing from the pursuer to the main object"

reset
set encoding utf8
set terminal pngcairo size 880,340 font "DejaVu Sans,10"
set output "docs/dead_band_plot.png"
set title "The approach, close up: the pursuer's heading minus the bearing"
set xlabel "frame"
set ylabel "heading − bearing (degrees)"
set xrange [24:pass1 + 1]
set yrange [-24:6]
set ytics -24,3,6
set grid ytics lc rgb "#e0e0e0"
set object 1 rect from graph 0, first -0.4 to graph 1, first 2.4 fc rgb "#ffe6a0" fs solid noborder behind
set label "rest: on the bearing, or 1 or 2 degrees clockwise of it" at 26, 4 left font ",9"
set label sprintf("frame %d: one step from 2° short\nto 1° past the bearing", caught) at caught + 1, -4 left font ",9"
set label "when the bearing shifts by a degree, the next step\nputs the heading on it or 2° past it" at pass1 - 2, -10 right font ",9"
set key off
plot "$work/difference.dat" with linespoints lw 1.5 pt 7 ps 0.6 lc rgb "#0275F0"

reset
set encoding utf8
set terminal pngcairo size 760,560 font "DejaVu Sans,10"
set output "docs/experiment_plot.png"
set title "tracking with no key held, 720 frames: the pursuer's path for four experiments"
set xlabel "x (pixels)"
set ylabel "y (pixels, growing downwards as on the screen)"
set xrange [180:440]
set yrange [320:120]
set size ratio -1
set grid lc rgb "#e0e0e0"
set key outside bottom center horizontal maxrows 2
set object 1 circle at 320,220 size 3 fc rgb "#C80000" fs solid front
set label "main object" at 326,232 left font ",9" front
set label "start" at 200,196 center font ",9" front
plot "$work/path_6_2.dat" with lines lw 1.5 lc rgb "#0275F0" title "turn step 6, speed 2", \
     "$work/path_3_2.dat" with lines lw 1.5 lc rgb "#009E73" title "turn step 3, speed 2 (its own)", \
     "$work/path_2_2.dat" with lines lw 1.5 lc rgb "#E69F00" title "turn step 2, speed 2", \
     "$work/path_3_4.dat" with lines lw 1.5 lc rgb "#7A3FA0" title "turn step 3, speed 4"
GNUPLOT

echo "make_docs: wrote docs/tracking.png, docs/tracking_ai_off.png, docs/pursuit.png," \
  "docs/tracking_loop.gif, docs/pursuit_fight.gif, docs/steering_plot.png," \
  "docs/dead_band_plot.png and docs/experiment_plot.png" >&2
