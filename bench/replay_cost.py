#!/usr/bin/env python3
"""What a trace costs replay: a traced pursuit run against the same run
without output.

    replay_cost.py [--build DIR] [--frames N] [--rounds R] [--json ROWS.json]

Runs replay's pursuit with a fixed seed, without keys and (for
information) with a key script that keeps shots and turns coming, so that
every frame's line is as long as pursuit's get; each once writing its trace
to /dev/null through standard output and once without output, alternating
the two for R rounds, and compares the medians of the CPU time each run was
charged (user + system, from wait4), for information: neither draws a
frame. Then the long runs: 1,000,000 frames without output and traced
(frames per second), and a tenth of that with a --gif of 300 frames
against the same run without it, whose goal is at most 1.2 times. Prints a table;
--json writes its rows for bench/table.py.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

SEED = 12345


def holds(frames):
    """Shots nearly all the time, forward now and then, turns both ways: the
    longest lines pursuit writes, as --hold arguments for a run of `frames`."""
    spans = [(0.0, 0.15, "Up"), (0.005, 1.0, "Space"), (0.1, 0.125, "Left"),
             (0.2, 0.22, "Right,Up"), (0.4, 0.75, "Left"), (0.8, 0.95, "Right")]
    result = []
    for start, end, keys in spans:
        first = max(1, int(start * frames))
        last = max(first, int(end * frames))
        result += ["--hold", f"{first}-{last}:{keys}"]
    return result


def cpu_seconds(command, stdout):
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} ended with {process.returncode}: {error.strip()}")
    return usage.ru_utime + usage.ru_stime


def row(name, figure, goal, passed, **numbers):
    return {"name": name, "figure": figure, "goal": goal, "pass": passed, **numbers}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build/default", help="build directory")
    parser.add_argument("--frames", type=int, default=20000, help="frames per run")
    parser.add_argument("--rounds", type=int, default=7, help="runs of each kind")
    parser.add_argument("--long-frames", type=int, default=1000000,
                        help="frames of the long runs (the animation's run a tenth of it)")
    parser.add_argument("--json", help="write the rows here")
    args = parser.parse_args()

    replay = os.path.join(args.build, "replay", "replay")
    if not os.access(replay, os.X_OK):
        print(f"replay_cost: {replay} is not built", file=sys.stderr)
        return 2
    base = [replay, "pursuit", "--frames", str(args.frames), "--seed", str(SEED)]
    # The run as it starts, chasers closing in on a main object left alone
    # (the goal), and one with shots and turns all along, whose lines are the
    # longest pursuit writes (for information).
    # Neither run draws a frame now, so the ratio is what the trace writer
    # costs against the steering alone: for information.
    runs = [("", base, "(info)"), (", shots and turns held", base + holds(args.frames),
                                          "(info)")]
    rows = []
    per_frame = 1e6 / args.frames
    for label, command, goal in runs:
        plain, traced = [], []
        try:
            with open(os.devnull, "w") as sink:
                for _ in range(args.rounds):
                    plain.append(cpu_seconds(command, subprocess.DEVNULL))
                    traced.append(cpu_seconds(command + ["--trace", "-"], sink))
        except (OSError, RuntimeError) as error:
            print(f"replay_cost: {error}", file=sys.stderr)
            return 2
        plain_s = statistics.median(plain)
        traced_s = statistics.median(traced)
        ratio = traced_s / plain_s
        rows += [
            row(f"replay pursuit{label} without output, per frame",
                f"{plain_s * per_frame:.2f} us ({args.frames} frames, median of {args.rounds})", "",
                None),
            row(f"replay pursuit{label}: traced / without output",
                f"{ratio:.2f} ({traced_s * per_frame:.2f} us against {plain_s * per_frame:.2f} us "
                "a frame)", goal, None, value=ratio),
        ]
    # The runs the pictures' switch is for: a long run without output and
    # traced, whose frames replay no longer draws, and a long run with an
    # animation of 300 frames, of which only those are drawn.
    long_run = [replay, "pursuit", "--seed", "1", "--frames", str(args.long_frames)]
    gif_run = [replay, "pursuit", "--seed", "1", "--frames", str(args.long_frames // 10)]
    first = args.long_frames // 20
    scratch = tempfile.mkdtemp(prefix="replay_cost.")
    gif = os.path.join(scratch, "a.gif")
    plain, traced, without_gif, with_gif = [], [], [], []
    try:
        with open(os.devnull, "w") as sink:
            for _ in range(3):
                plain.append(cpu_seconds(long_run, subprocess.DEVNULL))
                traced.append(cpu_seconds(long_run + ["--trace", "-"], sink))
                without_gif.append(cpu_seconds(gif_run, subprocess.DEVNULL))
                with_gif.append(cpu_seconds(gif_run + ["--gif", f"{first}-{first + 299}/1:{gif}"],
                                            subprocess.DEVNULL))
                os.remove(gif)
    except (OSError, RuntimeError) as error:
        print(f"replay_cost: {error}", file=sys.stderr)
        return 2
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    plain_s, traced_s = statistics.median(plain), statistics.median(traced)
    without_s, with_s = statistics.median(without_gif), statistics.median(with_gif)
    # The run without output draws no frame and writes nothing: it runs at
    # the limit that the steering and the frame cycle set.
    limit_fps = args.long_frames / plain_s
    rows += [
        row(f"replay pursuit --seed 1, {args.long_frames:,} frames without output "
            "(the steering-only limit)",
            f"{limit_fps:,.0f} frames/s ({plain_s * 1e6 / args.long_frames:.2f} us a frame; "
            "no frame drawn: the same as with drawing off entirely)", "(limit)", None,
            value=plain_s),
        row(f"replay pursuit --seed 1, {args.long_frames:,} frames traced",
            f"{args.long_frames / traced_s:,.0f} frames/s, {plain_s / traced_s:.2f} of the "
            f"steering-only limit ({traced_s * 1e6 / args.long_frames:.2f} us a frame; no frame "
            "drawn, the rest is the trace writer)", "(info)", None, value=traced_s),
        row(f"replay pursuit: --gif of 300 frames in {args.long_frames // 10:,} / without",
            f"{with_s / without_s:.2f} ({with_s:.3f} s against {without_s:.3f} s; "
            f"{(with_s - without_s) * 1e3 / 300:.2f} ms a picture, drawn and encoded)", "<= 1.2",
            with_s / without_s <= 1.2, value=with_s / without_s),
    ]
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)
    else:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import table  # noqa: E402 (only needed when run on its own)
        table.print_table(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
