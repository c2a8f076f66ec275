#!/usr/bin/env python3
"""What each piece of the desktop present earns: paired CPU measurements.

    machinery.py [--build DIR] [--frames N] [--rounds R] [--program NAME]
                 [--piece PIECE]... [--json ROWS.json]

For each piece (platform/sdl/machinery.h) the bench's own build of the
program (bench/switched/) runs twice at the same time, once with the piece
and once with it left out (STEER_WITHOUT; a piece of the path without
MIT-SHM is measured on that path, both variants without the shared image),
each in its own private Xvfb, the two servers swapped every round, so that
a busy machine weighs on both alike. The CPU a frame of each run is the run
time the scheduler charged to its threads (schedstat) over the frames it
presented (its _FRAMES_PRESENTED count). The verdict of a piece is the
median over the rounds of (without - with) a frame: what the piece saves.
It keeps its place when that is at least --earns microseconds a frame (20
by default). Prints a table; --json writes its rows for bench/table.py.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pacing  # noqa: E402

# Each piece: what it is, and the pieces left out of both variants, so that
# a piece of the path without MIT-SHM is measured on that path.
PIECES = {
    "changed_blocks": ("presenting only the changed blocks", ""),
    "shadows": ("the shadow buffers of the window surface (path without MIT-SHM)",
                "shared_image"),
    "shared_image": ("the own MIT-SHM image", ""),
}


class Server:
    """An Xvfb with an environment of its own for one variant."""

    def __init__(self, x, without):
        self.env = dict(x.env)
        if without:
            self.env["STEER_WITHOUT"] = without
        else:
            self.env.pop("STEER_WITHOUT", None)


def paired_round(servers, program, name, frames, scratch, without, base, swap):
    """Runs the program with the pieces but `base` and also without `without`
    at once, on the two servers (swapped when `swap`); returns (with,
    without) a frame in ns."""
    both = [base] if base else []
    variants = [("-with", ",".join(both)), (f"-without-{without}", ",".join(both + [without]))]
    if swap:
        variants.reverse()
    results = [None, None]

    def run(i):
        label, left_out = variants[i]
        results[i] = pacing.run_once(Server(servers[i], left_out), program, name, frames,
                                     scratch, variant=label)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if swap:
        results.reverse()
    for r in results:
        if r is None or r.get("status") != 0:
            raise RuntimeError(f"{name}: a run did not end with status 0: {r and r['label']}")
    return pacing.per_frame_ns(results[0]), pacing.per_frame_ns(results[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build/default", help="build directory")
    parser.add_argument("--frames", type=int, default=600, help="frames measured per run")
    parser.add_argument("--rounds", type=int, default=4, help="paired rounds per piece")
    parser.add_argument("--program", default="pursuit", choices=("pursuit", "tracking"))
    parser.add_argument("--piece", action="append", choices=sorted(PIECES),
                        help="a piece to measure (every piece when none is given)")
    parser.add_argument("--earns", type=float, default=20.0,
                        help="microseconds a frame a piece must save")
    parser.add_argument("--screen", default="1024x768x24", help="Xvfb screen")
    parser.add_argument("--json", help="write the rows here")
    args = parser.parse_args()

    program = os.path.join(args.build, "bench", "switched", args.program)
    if not os.access(program, os.X_OK):
        pacing.log(f"machinery: {program} is not built")
        return 2
    rows = []
    with tempfile.TemporaryDirectory(prefix="machinery.") as scratch:
        servers = []
        try:
            for i in range(2):
                folder = os.path.join(scratch, str(i))
                os.mkdir(folder)
                servers.append(pacing.Xvfb(args.screen, folder))
            for piece in args.piece or list(PIECES):
                saved = []
                with_us = []
                for number in range(args.rounds):
                    pacing.log(f"machinery: {args.program} without {piece} (round {number + 1})")
                    on, off = paired_round(servers, program, args.program, args.frames,
                                           scratch, piece, PIECES[piece][1],
                                           swap=number % 2 == 1)
                    if on is None or off is None:
                        raise RuntimeError("frames not counted")
                    saved.append((off - on) / 1000)
                    with_us.append(on / 1000)
                median = statistics.median(saved)
                spread = (max(saved) - min(saved)) / 2
                rows.append(pacing.row(
                    f"{args.program}: {PIECES[piece][0]} ({piece}) saves",
                    f"{median:+.1f} us a frame (rounds {', '.join(f'{s:+.1f}' for s in saved)}; "
                    f"+-{spread:.1f}; {statistics.mean(with_us):.1f} us a frame with it)",
                    f">= {args.earns:g} us", median >= args.earns, value=median, piece=piece))
        except (OSError, RuntimeError) as error:
            pacing.log(f"machinery: {error}")
            return 2
        finally:
            for server in servers:
                server.stop()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)
    else:
        import table  # noqa: E402
        table.print_table(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
