#!/usr/bin/env python3
"""Pacing and CPU time of both programs in a real window, measured from outside.

Starts a private Xvfb and runs, each in its window for a fixed number of
frames:

* the bare SDL loop (bench/bare_sdl_loop.c), the floor: it only clears a
  page, copies it whole into the window surface and presents it 60 times a
  second, taking its events;
* a window that only takes its events and sleeps (--events-only), the
  yardstick of the CPU goal and of the pacing goals;
* the same loop presenting nothing (--no-present), the limit that presenting
  only what changed can approach, and a loop that only sleeps to each
  frame's deadline (--sleep-only, no window), the least that anything woken
  60 times a second costs (quiet runs only; for information);
* tracking and pursuit, quiet and under a key storm (xdotool pressing and
  releasing the keys they poll, every few milliseconds), each against the
  floor measured in the same conditions just before and just after them.

The CPU figures are per frame: the CPU time of a stretch of the run over the
frames that ran in it, counted by the programs' _FRAMES_PRESENTED property
(asked for with _FRAMES_PRESENTED_WANTED) and by the bare loop's own record
of its frames (--frame-times). The quiet runs are made in --rounds rounds
(3 by default), each program against the floor of its own round.

The goals: in every round each program's CPU per frame, in floors, at most
0.2 above that of a window that only takes its events and sleeps
(bare_sdl_loop --events-only) in the same round; its median frame interval
within 0.6 ms of that loop's, and its 99th percentile interval no more than
1 ms above that loop's, in the same conditions. That loop does no work, so
it sleeps what the frame rule gives a frame that does none (17 ms, the
rounding of 16.7), as the programs' light frames do; the floor, spending
a third of a millisecond, sleeps 16.

CPU time comes from runs without strace: the run time the scheduler charged
to all the process's threads (/proc/PID/task/*/schedstat, in nanoseconds),
with utime + stime from /proc/PID/stat as a coarse cross-check. Frame
intervals come from separate runs under strace (which slows the traced
process, though with a seccomp filter only at the sleeps themselves): the
gaps between the starts of successive frame sleeps.

Every run ends with Esc, and must exit with status 0. Also runs
present_bench in the same X server. Prints a table; --json writes its rows
for bench/table.py. Each row has name, figure, goal and pass; the measured
rows also carry their numbers: "value" (the ratio, or the interval in ms),
and where they apply "share" (fraction of a core), "floor_share",
"floor_p99_ms", "median_ms", "p99_ms", "n" (intervals measured).
"""

import argparse
import json
import os
import random
import re
import select
import statistics
import subprocess
import sys
import tempfile
import time

FRAME_PERIOD_MS = 1000.0 / 60.0
# A program's CPU a frame, in floors, at most this above that of a window that
# only takes its events and sleeps, measured in the same round.
CPU_GOAL = 0.2
MEDIAN_TOLERANCE_MS = 0.6  # of the floor's median, measured in the same conditions
P99_ABOVE_FLOOR_MS = 1.0
# The keys the programs poll, Esc aside, as X keysym names.
STORM_KEYS = ["Left", "Right", "Up", "space", "1", "2"]
STORM_STEP_S = 0.004


def log(message):
    print(message, file=sys.stderr, flush=True)


class Xvfb:
    """A private X server on a free display, ended on exit."""

    def __init__(self, screen, scratch):
        read_end, write_end = os.pipe()
        self.log_path = os.path.join(scratch, "xvfb.log")
        with open(self.log_path, "w") as log_file:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=log_file, stderr=log_file)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.1)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.stop()
            with open(self.log_path) as f:
                raise RuntimeError("Xvfb did not start:\n" + f.read())
        self.display = ":" + number.strip().decode()
        self.env = dict(os.environ, DISPLAY=self.display)
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            self.env.pop(name, None)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def xdotool(env, *args, timeout=15):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                          timeout=timeout, check=False)


def cpu_ns(pid):
    """Run time of all the process's threads so far, in nanoseconds."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended just now
    return total


def cpu_ticks(pid):
    """utime + stime of the whole process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def frames_presented(env, window):
    """The program's count of presented pages, or None while not published."""
    result = xprop(env, "-id", window, "-notype", "_FRAMES_PRESENTED")
    match = re.match(r"^_FRAMES_PRESENTED = (\d+)$", result.strip())
    return int(match.group(1)) if match else None


def xprop(env, *args):
    return subprocess.run(["xprop", *args], env=env, capture_output=True, text=True,
                          timeout=15, check=False).stdout


def ask_for_frame_count(env, window):
    xprop(env, "-id", window, "-f", "_FRAMES_PRESENTED_WANTED", "32c", "-set",
                       "_FRAMES_PRESENTED_WANTED", "1")


def frames_between(times_path, start, end):
    """Frames of the bare loop that began within [start, end] (monotonic s)."""
    try:
        with open(times_path) as f:
            return sum(1 for line in f if line.strip() and start <= float(line) <= end)
    except OSError:
        return None


def storm_commands(seconds, rng):
    """One xdotool command line that presses and releases the polled keys at
    random for about `seconds`, and leaves them all released."""
    held = set()
    commands = []
    for _ in range(int(seconds / STORM_STEP_S)):
        key = rng.choice(STORM_KEYS)
        if key in held:
            commands += ["keyup", key]
            held.discard(key)
        else:
            commands += ["keydown", key]
            held.add(key)
        commands += ["sleep", str(STORM_STEP_S)]
    for key in sorted(held):
        commands += ["keyup", key]
    return commands


def run_once(x, program, name, frames, scratch, trace=False, storm=False, seed=1, args=(),
             variant=""):
    """Runs one program in its window for `frames` frames and ends it with Esc.
    Returns a dict: status, and cpu figures or the strace log's path."""
    label = f"{name}{variant}{'-storm' if storm else ''}{'-strace' if trace else ''}"
    out_path = os.path.join(scratch, label + ".out")
    trace_path = os.path.join(scratch, label + ".strace")
    # The bare loop records its frames itself; the programs publish a count.
    times_path = None
    if name == "bare_sdl_loop" and not trace:
        times_path = os.path.join(scratch, f"{label}-{time.monotonic_ns()}.times")
        args = (*args, "--frame-times", times_path)
    command = [program, *args]
    if trace:
        # With the seccomp filter only the traced calls stop the program; the
        # many calls it makes to talk to the X server run at full speed.
        command = ["strace", "-f", "--seccomp-bpf", "-ttt", "-T",
                   "-e", "trace=clock_nanosleep,nanosleep", "-o", trace_path, program, *args]
    result = {"label": label}
    with open(out_path, "w") as out:
        process = subprocess.Popen(command, env=x.env, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=out)
    try:
        found = xdotool(x.env, "search", "--sync", "--onlyvisible", "--name", f"^{name}$")
        window = found.stdout.split()[0] if found.stdout.split() else None
        if window is None:
            raise RuntimeError(f"{label}: no window titled {name} appeared")
        xdotool(x.env, "windowfocus", "--sync", window, timeout=5)
        if times_path is None and not trace:
            ask_for_frame_count(x.env, window)
        time.sleep(1.0)  # past start-up, into the steady frame cycle
        pid = process.pid
        if trace:
            children = open(f"/proc/{process.pid}/task/{process.pid}/children").read().split()
            pid = int(children[0]) if children else None
        # Frames run a little longer than 1/60 s (the sleep is rounded and
        # overruns), so allow for that to see the full count.
        seconds = frames / 57.0
        storm_process = None
        if storm:
            storm_process = subprocess.Popen(
                ["xdotool", *storm_commands(seconds, random.Random(seed))], env=x.env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        result["start"] = time.time()
        start_frames = (frames_presented(x.env, window)
                        if times_path is None and not trace else None)
        start_wall = time.monotonic()
        start_cpu = cpu_ns(pid) if not trace else 0
        start_ticks = cpu_ticks(pid) if not trace else 0
        time.sleep(seconds)
        if not trace:
            result["cpu_ns"] = cpu_ns(pid) - start_cpu
            result["cpu_ticks"] = cpu_ticks(pid) - start_ticks
        end_wall = time.monotonic()
        result["wall_ns"] = (end_wall - start_wall) * 1e9
        if start_frames is not None:
            end_frames = frames_presented(x.env, window)
            if end_frames is not None:
                result["frames"] = end_frames - start_frames
        result["end"] = time.time()
        if storm_process is not None:
            try:
                storm_process.wait(5)
            except subprocess.TimeoutExpired:
                storm_process.kill()
                storm_process.wait()
            xdotool(x.env, "keyup", *STORM_KEYS)
        xdotool(x.env, "windowfocus", "--sync", window, timeout=5)
        xdotool(x.env, "keydown", "Escape")
        time.sleep(0.15)
        xdotool(x.env, "keyup", "Escape")
        try:
            result["status"] = process.wait(10)
        except subprocess.TimeoutExpired:
            result["status"] = None
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    with open(out_path) as f:
        result["output"] = f.read()
    if trace:
        result["trace"] = trace_path
    if times_path is not None:
        result["frames"] = frames_between(times_path, start_wall, end_wall)
    return result


def run_sleep_only(program, frames, scratch):
    """The loop that only sleeps, without a window, ended by SIGTERM."""
    label = "bare_sdl_loop-sleep-only"
    times_path = os.path.join(scratch, f"{label}-{time.monotonic_ns()}.times")
    out_path = os.path.join(scratch, label + ".out")
    result = {"label": label}
    with open(out_path, "w") as out:
        process = subprocess.Popen([program, "--sleep-only", "--frame-times", times_path],
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    try:
        time.sleep(1.0)
        start_wall = time.monotonic()
        start_cpu = cpu_ns(process.pid)
        start_ticks = cpu_ticks(process.pid)
        time.sleep(frames / 57.0)
        result["cpu_ns"] = cpu_ns(process.pid) - start_cpu
        result["cpu_ticks"] = cpu_ticks(process.pid) - start_ticks
        end_wall = time.monotonic()
        result["wall_ns"] = (end_wall - start_wall) * 1e9
        process.terminate()
        try:
            result["status"] = process.wait(10)
        except subprocess.TimeoutExpired:
            result["status"] = None
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    with open(out_path) as f:
        result["output"] = f.read()
    result["frames"] = frames_between(times_path, start_wall, end_wall)
    return result


def per_frame_ns(run):
    """CPU a frame in ns, or None when the frames were not counted."""
    frames = run.get("frames")
    if not frames:
        return None
    return run["cpu_ns"] / frames


SLEEP_START = re.compile(
    r"^(\d+)\s+(\d+\.\d+)\s+(?:clock_nanosleep|nanosleep)\([^{]*\{tv_sec=(\d+), tv_nsec=(\d+)\}")
SLEEP_RESUMED = re.compile(r"^(\d+)\s+\d+\.\d+\s+<\.\.\. (?:clock_nanosleep|nanosleep) resumed>")
DURATION = re.compile(r"<(\d+\.\d+)>\s*$")


def frame_sleeps(trace_path, start, end):
    """The frame sleeps (2 to 17 ms asked for) of the thread that made most of
    them, within [start, end]: (start time in s, asked ms, slept ms or None)."""
    calls = {}
    open_calls = {}
    with open(trace_path) as f:
        for line in f:
            match = SLEEP_START.match(line)
            if match:
                pid = match.group(1)
                asked_ms = int(match.group(3)) * 1000 + int(match.group(4)) / 1e6
                duration = DURATION.search(line)
                call = [float(match.group(2)), asked_ms,
                        float(duration.group(1)) * 1000 if duration else None]
                if 2 <= asked_ms <= 17:
                    calls.setdefault(pid, []).append(call)
                    if duration is None:
                        open_calls[pid] = call
                continue
            match = SLEEP_RESUMED.match(line)
            if match and match.group(1) in open_calls:
                duration = DURATION.search(line)
                if duration:
                    open_calls.pop(match.group(1))[2] = float(duration.group(1)) * 1000
    if not calls:
        return []
    return [c for c in max(calls.values(), key=len) if start <= c[0] <= end]


def frame_intervals(sleeps):
    """Gaps in ms between the starts of successive frame sleeps."""
    return [(b[0] - a[0]) * 1000.0 for a, b in zip(sleeps, sleeps[1:])]


def percentile(values, fraction):
    ordered = sorted(values)
    rank = max(0, min(len(ordered) - 1, round(fraction * len(ordered) + 0.5) - 1))
    return ordered[rank]


def row(name, figure, goal, passed, **numbers):
    return {"name": name, "figure": figure, "goal": goal, "pass": passed, **numbers}


def interval_rows(label, trace_run, frames, info=False, floor_p99=None, floor_median=None):
    """The median and 99th percentile rows of one traced run; the p99 goal is
    floor_p99 + 1 ms, or shown for information when no floor was traced."""
    sleeps = frame_sleeps(trace_run["trace"], trace_run["start"], trace_run["end"])
    gaps = frame_intervals(sleeps)
    gaps = gaps[:frames]
    if len(gaps) < frames * 0.9:
        return [row(f"{label}: frame intervals", f"only {len(gaps)} measured",
                    f">= {int(frames * 0.9)}", None if info else False)]
    median = statistics.median(gaps)
    p99 = percentile(gaps, 0.99)
    overruns = [c[2] - c[1] for c in sleeps if c[2] is not None]
    overrun = (f"; sleeps overran by {statistics.median(overruns):.2f} ms median, "
               f"{percentile(overruns, 0.99):.2f} ms p99") if overruns else ""
    numbers = {"median_ms": median, "p99_ms": p99, "n": len(gaps)}
    if info:
        p99_goal_text, p99_pass = "(info)", None
    elif floor_p99 is None:
        p99_goal_text, p99_pass = (f"events-only loop's + {P99_ABOVE_FLOOR_MS:g} ms (not measured)",
                                   False)
    else:
        p99_goal_text = (f"<= {floor_p99 + P99_ABOVE_FLOOR_MS:.3f} ms "
                         f"(events-only loop's {floor_p99:.3f} + {P99_ABOVE_FLOOR_MS:g})")
        p99_pass = p99 <= floor_p99 + P99_ABOVE_FLOOR_MS
    return [
        # A frame lasts 1/60 s give or take the half millisecond to which its
        # sleep is rounded, plus the sleep's overrun and the Esc poll, as the
        # floor's do: its median is the yardstick.
        row(f"{label}: median frame interval", f"{median:.3f} ms (n={len(gaps)})",
            "(info)" if info else
            (f"events-only loop's {floor_median:.3f} +- {MEDIAN_TOLERANCE_MS} ms"
             if floor_median is not None else "events-only loop's (not measured)"),
            None if info else
            (floor_median is not None and abs(median - floor_median) <= MEDIAN_TOLERANCE_MS),
            value=median, **numbers),
        row(f"{label}: 99th percentile frame interval",
            f"{p99:.3f} ms (max {max(gaps):.3f}{overrun})",
            p99_goal_text, p99_pass, value=p99, floor_p99_ms=floor_p99, **numbers),
    ]


def median_of(trace_run, frames):
    sleeps = frame_sleeps(trace_run["trace"], trace_run["start"], trace_run["end"])
    gaps = frame_intervals(sleeps)[:frames]
    return statistics.median(gaps) if len(gaps) >= frames * 0.9 else None


def p99_of(trace_run, frames):
    sleeps = frame_sleeps(trace_run["trace"], trace_run["start"], trace_run["end"])
    gaps = frame_intervals(sleeps)[:frames]
    return percentile(gaps, 0.99) if len(gaps) >= frames * 0.9 else None


def present_rows(x, build):
    """present_bench in this X server: presenting a page against a bare fill."""
    result = subprocess.run(
        [os.path.join(build, "bench", "present_bench"), "--benchmark_format=json",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
        env=x.env, capture_output=True, text=True, timeout=300, check=False)
    if result.returncode != 0:
        return [row("present / bare fill (CPU)", "did not run: " + result.stderr.strip()[:60],
                    "<= 3", False)]
    data = json.loads(result.stdout)
    medians = {b["run_name"]: b for b in data["benchmarks"] if b.get("aggregate_name") == "median"}
    present = next(b for name, b in medians.items() if name.startswith("present/"))
    fill = next(b for name, b in medians.items() if name.startswith("bare_fill"))
    cpu = present["cpu_pages"]
    wall = present["pages"]
    return [
        row("bare fill of one page (window run)", f"{fill['real_time'] / 1000:.1f} us", "", None),
        row("present a page (unlock_screen): process CPU / bare fill", f"{cpu:.2f}", "<= 3",
            cpu <= 3.0),
        row("present a page (unlock_screen): wall incl. X server / bare fill",
            f"{wall:.2f} ({present['real_time'] / 1000:.0f} us)", "(info)", None),
    ]


def cpu_rows(rounds, tail, quiet_floor):
    """The CPU rows of one set of rounds: the floor, each program against the
    floor of its own round, and (quiet) how far each is from the limits."""
    rows = []
    floors = []
    for got in rounds:
        frames = [per_frame_ns(r) for r in got["bare_sdl_loop"]]
        floors.append(statistics.mean(frames) if None not in frames else None)
    if None in floors:
        return [row(f"CPU floor: bare SDL loop{tail}", "frames not counted", "(floor)", False)]
    share = statistics.mean(r["cpu_ns"] / r["wall_ns"] for got in rounds
                            for r in got["bare_sdl_loop"])
    rows.append(row(f"CPU floor: bare SDL loop{tail}",
                    f"{statistics.mean(floors) / 1000:.1f} us a frame "
                    f"({', '.join(f'{f / 1000:.1f}' for f in floors)}; {100 * share:.2f}% of a core)",
                    "(floor)", None, value=statistics.mean(floors), share=share))
    events = []
    for got, floor in zip(rounds, floors):
        frames = [per_frame_ns(r) for r in got["events_only"]]
        events.append(statistics.mean(frames) / floor if None not in frames else None)
    if None in events:
        rows.append(row(f"window that only takes its events{tail}: CPU a frame / floor's",
                        "frames not counted", "(limit)", False))
    else:
        rows.append(row(f"window that only takes its events{tail}: CPU a frame / floor's",
                        f"{statistics.mean(events):.2f} ({', '.join(f'{e:.2f}' for e in events)})",
                        "(limit)", None, value=statistics.mean(events)))
    for name in ("tracking", "pursuit"):
        ratios = []
        for got, floor in zip(rounds, floors):
            each = per_frame_ns(got[name][0])
            ratios.append(each / floor if each is not None else None)
        if None in ratios or None in events:
            rows.append(row(f"{name}{tail}: CPU a frame / floor's, above the events-only window",
                            "frames not counted", f"<= +{CPU_GOAL:g}", False))
            continue
        above = [r - e for r, e in zip(ratios, events)]
        runs = [got[name][0] for got in rounds]
        each_us = statistics.mean(per_frame_ns(r) for r in runs) / 1000
        share = statistics.mean(r["cpu_ns"] / r["wall_ns"] for r in runs)
        tick_ns = 1e9 / os.sysconf("SC_CLK_TCK")
        by_ticks = statistics.mean(r["cpu_ticks"] * tick_ns / r["wall_ns"] for r in runs)
        against_quiet = (f"; {each_us * 1000 / quiet_floor:.2f} x the quiet floor"
                         if tail and quiet_floor else "")
        rows.append(row(f"{name}{tail}: CPU a frame / floor's, above the events-only window",
                        f"{', '.join(f'{a:+.2f}' for a in above)} "
                        f"(at {', '.join(f'{r:.2f}' for r in ratios)}; "
                        f"{each_us:.1f} us a frame; "
                        f"{100 * share:.2f}% of a core, {100 * by_ticks:.1f}% by "
                        f"utime+stime{against_quiet})",
                        f"<= +{CPU_GOAL:g} in each round", all(a <= CPU_GOAL for a in above),
                        value=max(above), share=share))
    if "no_present" not in rounds[0]:
        return rows
    limits = {}
    for limit, label in (("no_present", "bare SDL loop presenting nothing"),
                         ("sleep_only", "loop that only sleeps to each deadline")):
        values = [per_frame_ns(got[limit][0]) for got in rounds]
        if None in values:
            rows.append(row(f"{label}: CPU a frame / floor's", "frames not counted", "(limit)",
                            None))
            continue
        ratios = [v / f for v, f in zip(values, floors)]
        limits[limit] = statistics.mean(ratios)
        rows.append(row(f"{label}: CPU a frame / floor's",
                        f"{limits[limit]:.2f} ({', '.join(f'{r:.2f}' for r in ratios)}; "
                        f"{statistics.mean(values) / 1000:.1f} us a frame)", "(limit)", None,
                        value=limits[limit]))
    for name in ("tracking", "pursuit"):
        values = [per_frame_ns(got[name][0]) for got in rounds]
        if None in values or len(limits) < 2 or None in events:
            continue
        program = statistics.mean(v / f for v, f in zip(values, floors))
        rows.append(row(f"{name}: how far from the limits, in floors a frame",
                        f"{program:.2f}: {program - limits['sleep_only']:+.2f} from the "
                        f"sleep-only loop, {program - statistics.mean(events):+.2f} from the "
                        f"window that only takes its events, "
                        f"{program - limits['no_present']:+.2f} from the loop "
                        f"that presents nothing, {program - 1:+.2f} from the floor",
                        "(limit)", None, value=program))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build/default", help="build directory")
    parser.add_argument("--frames", type=int, default=600, help="frames measured per run")
    parser.add_argument("--screen", default="1024x768x24", help="Xvfb screen")
    parser.add_argument("--json", help="write the rows here")
    parser.add_argument("--no-present", action="store_true", help="leave out present_bench")
    parser.add_argument("--rounds", type=int, default=3,
                        help="rounds of the quiet CPU runs (the storm's run once)")
    parser.add_argument("--cpu-only", action="store_true",
                        help="only the CPU runs, without a key storm (a quick check)")
    args = parser.parse_args()

    for tool in ("Xvfb", "xdotool", "strace"):
        if subprocess.run(["sh", "-c", f"command -v {tool}"], capture_output=True).returncode:
            log(f"pacing: {tool} is missing (tools/setup.sh installs it)")
            return 2

    programs = {
        "bare_sdl_loop": os.path.join(args.build, "bench", "bare_sdl_loop"),
        "tracking": os.path.join(args.build, "tracking", "tracking"),
        "pursuit": os.path.join(args.build, "pursuit", "pursuit"),
    }
    for path in programs.values():
        if not os.access(path, os.X_OK):
            log(f"pacing: {path} is not built")
            return 2

    # name: (executable, window title, arguments, label suffix)
    launch = {
        "bare_sdl_loop": (programs["bare_sdl_loop"], "bare_sdl_loop", (), ""),
        "no_present": (programs["bare_sdl_loop"], "bare_sdl_loop", ("--no-present",),
                       "-no-present"),
        "events_only": (programs["bare_sdl_loop"], "bare_sdl_loop", ("--events-only",),
                        "-events-only"),
        "tracking": (programs["tracking"], "tracking", (), ""),
        "pursuit": (programs["pursuit"], "pursuit", (), ""),
    }
    rows = []
    with tempfile.TemporaryDirectory(prefix="pacing.") as scratch:
        x = Xvfb(args.screen, scratch)
        try:
            if not args.no_present:
                log("pacing: present_bench")
                rows += present_rows(x, args.build)
            runs = []
            quiet_floor = None
            for storm in (False,) if args.cpu_only else (False, True):
                tail = " under key storm" if storm else ""
                # The floor is measured before and after the programs and the
                # mean taken, which halves the effect of a machine that gets
                # busier or quieter meanwhile. Under the storm the programs
                # are held to the floor under the same storm: taking the
                # events costs the bare loop as much more as it does them.
                order = ["bare_sdl_loop", "events_only", "tracking", "pursuit", "events_only",
                         "bare_sdl_loop"]
                if not storm:
                    order += ["no_present", "sleep_only"]
                rounds = []
                for number in range(1 if storm else args.rounds):
                    got = {}
                    for name in order:
                        log(f"pacing: {name}{tail}: CPU (round {number + 1})")
                        if name == "sleep_only":
                            cpu_run = run_sleep_only(programs["bare_sdl_loop"], args.frames,
                                                     scratch)
                        else:
                            program, title, extra, variant = launch[name]
                            cpu_run = run_once(x, program, title, args.frames, scratch,
                                               storm=storm, args=extra, variant=variant)
                        runs.append(cpu_run)
                        got.setdefault(name, []).append(cpu_run)
                    rounds.append(got)
                rows += cpu_rows(rounds, tail, quiet_floor)
                if not storm:
                    quiet_floor = statistics.mean(
                        per_frame_ns(r) or 0 for got in rounds for r in got["bare_sdl_loop"])
                # The floor's own intervals show what the machine's sleeps
                # allow, and set the programs' p99 goal in the same conditions.
                floor_p99 = None
                floor_median = None
                for name in () if args.cpu_only else ("bare_sdl_loop", "events_only", "tracking",
                                                      "pursuit"):
                    log(f"pacing: {name}{tail}: frame intervals")
                    program, title, extra, variant = launch[name]
                    trace_run = run_once(x, program, title, args.frames, scratch,
                                         trace=True, storm=storm, args=extra, variant=variant)
                    runs.append(trace_run)
                    # The programs follow the frame rule of the loop that does
                    # no work: their intervals are held to its.
                    if name == "events_only":
                        floor_p99 = p99_of(trace_run, args.frames)
                        floor_median = median_of(trace_run, args.frames)
                    label = ("window that only takes its events" if name == "events_only"
                             else name)
                    rows += interval_rows(f"{label}{tail}", trace_run, args.frames,
                                          info=name in ("bare_sdl_loop", "events_only"),
                                          floor_p99=floor_p99, floor_median=floor_median)
            bad = [r for r in runs if r["status"] != 0]
            quiet = [r for r in runs if r["output"].strip() and not r["label"].endswith("-strace")]
            rows.append(row("every run ended by Esc with exit status 0",
                            "yes" if not bad else
                            "no: " + ", ".join(f"{r['label']}={r['status']}" for r in bad),
                            "status 0", not bad))
            rows.append(row("nothing printed while running",
                            "yes" if not quiet else "no: " + ", ".join(r["label"] for r in quiet),
                            "empty", not quiet))
        finally:
            x.stop()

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
