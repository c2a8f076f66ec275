#!/usr/bin/env python3
"""Prints the benchmark figures as one table: name, figure, goal, pass/fail.

    table.py [--frame-bench FRAME_BENCH.json] [--window ROWS.json]...
             [--markdown PAGE.md [--command TEXT]]

The first is frame_bench's JSON output (with repetitions, the medians are
used); each --window the rows that pacing.py or replay_cost.py --json
wrote. --markdown also writes the figures as a page (the machine, the date,
the floor and the ratios, how far the programs are from the limits, then the
whole table), replacing PAGE.md only once it is complete.
Exits 1 when a goal was missed.
"""

import argparse
import datetime
import json
import os
import platform
import re
import sys
import tempfile


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def machine_line():
    return f"machine: {os.cpu_count()} CPUs ({len(os.sched_getaffinity(0))} usable), " \
           f"{cpu_model()}, Linux {platform.release()}"


def row(name, figure, goal, passed):
    return {"name": name, "figure": figure, "goal": goal, "pass": passed}


def frame_bench_rows(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            runs[b["run_name"]] = {"error": b.get("error_message", "error")}
            continue
        runs[b["run_name"]] = b

    def plain(name):
        # "frame_body/pursuit/iterations:4000/manual_time" -> "frame_body/pursuit"
        return re.sub(r"/(iterations:\d+|manual_time|real_time)", "", name)

    def find(wanted):
        for name, b in runs.items():
            if plain(name) == wanted:
                return b
        return None

    def nanoseconds(b):
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        return b["real_time"] * scale

    rows = []
    fill = find("bare_fill")
    if fill is not None and "error" not in fill:
        rows.append(row("bare fill of one page (yardstick)",
                        f"{nanoseconds(fill) / 1000:.1f} us", "", None))
    for name, label in [("clear_screen", "clear_screen / bare fill"),
                        ("frame_body/tracking", "tracking frame body / bare fill"),
                        ("frame_body/pursuit",
                         "pursuit frame body (20 chasers, 8 shots, AI on) / bare fill")]:
        b = find(name)
        if b is None:
            continue
        if "error" in b:
            rows.append(row(label, "error: " + b["error"], "<= 1.2", False))
            continue
        ratio = b["pages"]
        goal = "<= 1.2" if name.startswith("frame_body") else ""
        rows.append(row(label, f"{ratio:.3f} ({nanoseconds(b) / 1000:.1f} us against "
                               f"{b['fill_ns'] / 1000:.1f} us)", goal,
                        ratio <= 1.2 if goal else None))
    for name, label in [("draw_line/20px", "draw_line, 20 pixels"),
                        ("draw_line/clipped", "draw_line, clipped at a corner"),
                        ("draw_circle/r3", "draw_circle, radius 3"),
                        ("draw_text/23chars", "draw_text, 23 characters"),
                        ("pursue_step/bearing_direct", "bearing_direct + pursue_step"),
                        ("pursue_step/bearing_via_polar", "bearing_via_polar + pursue_step")]:
        b = find(name)
        if b is not None and "error" not in b:
            rows.append(row(label, f"{nanoseconds(b):.1f} ns", "", None))
    b = find("pursue_step_100k/exact_against_naive")
    label = "steering, 100,000 movers: exact step / naive double-precision step"
    if b is not None and "error" in b:
        rows.append(row(label, "error: " + b["error"], "<= 1.0", False))
    elif b is not None:
        ratio = b["exact_over_naive"]
        rows.append(row(label, f"{ratio:.3f} ({b['exact_ms']:.2f} ms against "
                               f"{b['naive_ms']:.2f} ms)", "<= 1.0", ratio <= 1.0))
    b = find("pursue_step_100k/bearing_via_polar")
    if b is not None and "error" not in b:
        rows.append(row("100,000 movers: bearing_via_polar + pursue_step",
                        f"{nanoseconds(b) / 1e6:.2f} ms", "", None))
    return rows


def print_table(rows, out=sys.stdout):
    print(machine_line(), file=out)
    headers = ("name", "figure", "goal", "result")
    cells = [(r["name"], r["figure"], r["goal"],
              "" if r["pass"] is None else ("pass" if r["pass"] else "FAIL")) for r in rows]
    widths = [max(len(h), *(len(c[i]) for c in cells)) if cells else len(h)
              for i, h in enumerate(headers)]

    def line(values):
        return "| " + " | ".join(v.ljust(w) for v, w in zip(values, widths)) + " |"

    print(line(headers), file=out)
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|", file=out)
    for c in cells:
        print(line(c), file=out)


def markdown_cell(text):
    return text.replace("|", "\\|")


def write_markdown(rows, path, command):
    """The page for readers: what ran where and when, the goals and the
    floor first, then every figure."""
    now = datetime.datetime.now(datetime.timezone.utc)
    goals = [r for r in rows if r["pass"] is not None]
    floors = [r for r in rows if r["goal"] == "(floor)"]
    limits = [r for r in rows if r["goal"] == "(limit)"]
    met = sum(1 for r in goals if r["pass"])
    lines = [
        "# Performance",
        "",
        f"Measured by `{command}` on {now:%Y-%m-%d} at {now:%H:%M} UTC, all in one run;",
        "run it again to replace this page. `frame_bench` times the drawing, the",
        "steering and both frame bodies headless; `bench/pacing.py` runs both",
        "programs in real windows under a private Xvfb, next to a bare SDL loop",
        "(the floor) measured in the same run. Each ratio puts two figures",
        "measured side by side, so that a busy machine weighs on both alike.",
        "",
        f"- Machine: {os.cpu_count()} CPUs ({len(os.sched_getaffinity(0))} usable to the run), "
        f"{cpu_model()}",
        f"- Kernel: Linux {platform.release()}",
        f"- Goals met: {met} of {len(goals)}",
        "",
        "## Floor and ratios",
        "",
        "| name | figure | goal | result |",
        "|------|--------|------|--------|",
    ]

    def table_line(r):
        result = "" if r["pass"] is None else ("pass" if r["pass"] else "FAIL")
        return "| " + " | ".join(markdown_cell(v) for v in
                                 (r["name"], r["figure"], r["goal"], result)) + " |"

    lines += [table_line(r) for r in floors + goals]
    if limits:
        lines += ["", "## How far from the limits", "",
                  "CPU a frame, in floors (the bare SDL loop's CPU a frame in the same round):",
                  "the loop that only sleeps to each deadline is the least that anything",
                  "woken 60 times a second costs, the loop that presents nothing the least",
                  "that a window taking its events costs.", "",
                  "| name | figure | goal | result |",
                  "|------|--------|------|--------|"]
        lines += [table_line(r) for r in limits]
    lines += ["", "## Every figure", "",
              "| name | figure | goal | result |",
              "|------|--------|------|--------|"]
    lines += [table_line(r) for r in rows]
    lines.append("")
    directory = os.path.dirname(os.path.abspath(path))
    os.makedirs(directory, exist_ok=True)
    with tempfile.NamedTemporaryFile("w", dir=directory, prefix=".performance.",
                                     suffix=".md", delete=False) as f:
        f.write("\n".join(lines))
        scratch = f.name
    os.replace(scratch, path)


def seek_bench_rows(path):
    """Seeks in a recorded run of 100,000 frames: the frames furthest from a
    checkpoint must come well inside the page's 20 ms, which a browser's
    slower frames (some three times the headless ones) still leave."""
    with open(path) as f:
        data = json.load(f)
    rows = []
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = re.sub(r"_median$", "", b.get("run_name", b["name"]))
        if b.get("error_occurred"):
            rows.append(row(name, "error: " + b.get("error_message", "error"), "", False))
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        ms = b["real_time"] * scale
        worst = name.endswith("/worst")
        label = f"{name}: a seek in 100,000 frames (every {int(b['interval'])} kept)"
        rows.append(row(label, f"{ms:.2f} ms", "<= 5 ms" if worst else "",
                        ms <= 5.0 if worst else None))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--frame-bench", help="frame_bench --benchmark_format=json output")
    parser.add_argument("--seek-bench", help="seek_bench --benchmark_format=json output")
    parser.add_argument("--window", action="append", default=[],
                        help="rows written by pacing.py or replay_cost.py --json (repeatable)")
    parser.add_argument("--markdown", help="also write the figures as a page here")
    parser.add_argument("--command", default="bench/run_all.sh",
                        help="the command to name on the page as the one that measured")
    args = parser.parse_args()
    rows = []
    if args.frame_bench:
        rows += frame_bench_rows(args.frame_bench)
    if args.seek_bench:
        rows += seek_bench_rows(args.seek_bench)
    for path in args.window:
        with open(path) as f:
            rows += json.load(f)
    print_table(rows)
    if args.markdown:
        write_markdown(rows, args.markdown, args.command)
    return 1 if any(r["pass"] is False for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
