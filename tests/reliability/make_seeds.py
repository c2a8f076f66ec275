#!/usr/bin/env python3
"""Writes the hand-made seeds of the drawing fuzz target into corpus/.

The input format is described at the top of fuzz_drawing.cpp. Inputs that
the fuzzer found and that once crashed also live in corpus/, under the names
libFuzzer gave them; this script leaves those alone.
"""
import math
import pathlib
import struct

LINE, CIRCLE, TEXT, CLEAR, SET_PAGES, LOCK, UNLOCK, HOLD, KEY_DOWN = range(9)
DRIVE, ADVANCE, POINT_AHEAD, BEARINGS, TURN_TOWARD, PURSUE_STEP, CONVERSIONS = range(9, 16)

NAN = float("nan")
INF = float("inf")
DENORMAL = 1e-45  # the smallest positive single
FLT_MAX = 3.4028234663852886e38
INT_MIN = -(2**31)
INT_MAX = 2**31 - 1


def f32(v):
    return struct.pack("<f", v)


def bits(b):
    return struct.pack("<I", b)


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def line(x1, y1, x2, y2, colour=0xFFFFFFFF):
    return bytes([LINE]) + f32(x1) + f32(y1) + f32(x2) + f32(y2) + u32(colour)


def circle(x, y, r=3.0, colour=0xFF0275FA):
    return bytes([CIRCLE]) + f32(x) + f32(y) + f32(r) + u32(colour)


def text(x, y, data, colour=0xFF0275F0):
    assert len(data) < 256
    return bytes([TEXT]) + f32(x) + f32(y) + bytes([len(data)]) + bytes(data) + u32(colour)


def set_pages(work, visible):
    return bytes([SET_PAGES]) + i32(work) + i32(visible)


def hold(code, held=True):
    return bytes([HOLD, code, 1 if held else 0])


def key_down(code):
    return bytes([KEY_DOWN]) + i32(code)


def mover(x=320.0, y=220.0, heading=0, heading_rad=0.0, speed=4.0, turn_step=3.0):
    return f32(x) + f32(y) + i32(heading) + f32(heading_rad) + f32(speed) + f32(turn_step)


def drive(m, left=False, right=False, forward=False):
    return bytes([DRIVE]) + m + bytes([int(left) | int(right) << 1 | int(forward) << 2])


def turn_toward(m, bearing):
    return bytes([TURN_TOWARD]) + m + i32(bearing)


def pursue_step(m, bearing):
    return bytes([PURSUE_STEP]) + m + i32(bearing)


def bearings(fx, fy, tx, ty):
    return bytes([BEARINGS]) + f32(fx) + f32(fy) + f32(tx) + f32(ty)


def seeds():
    """Yields (name, list of encoded operations)."""
    # A frame's worth of ordinary drawing on both pages.
    yield "frame", [
        line(320, 220, 320, 200, 0xFFC80000), circle(320, 220),
        text(320, 10, b"Main object's angle:123"), bytes([CLEAR]), set_pages(1, 0),
        line(10, 10, 600, 400), circle(100, 100), circle(10.5, 9.5), text(77, 40, b"0"),
        set_pages(0, 1),
    ]

    odd_values = [NAN, INF, -INF, DENORMAL, -DENORMAL, 0.0, -0.0, FLT_MAX, -FLT_MAX, 1e30,
                2.0**61, -(2.0**61), 2.0**62, 0.49999997, -0.5, 2.5, 639.5, 479.5, -1e-30]
    ops = []
    for i, v in enumerate(odd_values):
        w = odd_values[(i * 7 + 3) % len(odd_values)]
        ops += [line(v, 100, 200, w), line(w, v, 320, 240), line(v, w, v, w),
                circle(v, 240), circle(320, v, w), circle(320, 240, v),
                text(v, 100, b"Aj"), text(100, v, b"gq")]
    # Raw bit patterns: a signalling NaN, a NaN with payload, the largest denormal.
    for b in (0x7F800001, 0xFFC00001, 0x007FFFFF, 0x80000001):
        ops.append(bytes([LINE]) + bits(b) + f32(1) + f32(600) + bits(b) + u32(0xFFFFFFFF))
        ops.append(bytes([CIRCLE]) + f32(100) + f32(100) + bits(b) + u32(0xFFFFFFFF))
    yield "odd_floats", ops

    ops = []
    for x1, y1, x2, y2 in [(-10, 5, 10, 5), (-100, -100, 800, 600), (700, -50, -60, 530),
                           (320, 240, 5000, 240), (320, 240, 320, -9000), (-1, -1, -5, 600),
                           (639, 0, 0, 479), (0, 479, 639, 0), (-3e9, 240, 3e9, 241),
                           (320, -3e9, 321, 3e9), (FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX),
                           (-FLT_MAX, 240, FLT_MAX, 240), (5, 5, 5, 5), (2, 1, 0, 0),
                           (639.49, 479.49, 639.5, 479.5), (-0.5, -0.5, 640.5, 480.5)]:
        ops += [line(x1, y1, x2, y2), line(x2, y2, x1, y1, 0xFF00FF00)]
    yield "clipping", ops

    ops = []
    for x, y in [(0, 0), (-4, 476), (636, -3), (-2000, 100), (100, 475.5), (1.5, -7.5)]:
        ops += [text(x, y, bytes(range(0, 128)), 0xFFFFFF00),
                text(x, y + 8, bytes(range(128, 256)), 0xFF00FFFF)]
    ops += [text(320, 240, b"\x00" * 255), text(320, 240, b"")]
    yield "every_byte", ops

    codes = [0, 1, 2, 3, 57, 72, 75, 77, 79, 127, 128, 255, -1, INT_MIN, INT_MAX, 1 << 20]
    ops = [hold(72), hold(1), hold(127), hold(200)] + [key_down(c) for c in codes]
    ops += [bytes([LOCK]), hold(72, False), hold(75), key_down(72), key_down(75),
            bytes([LOCK]), key_down(72), bytes([UNLOCK]), key_down(72), key_down(75),
            bytes([UNLOCK, LOCK]), hold(2), key_down(2), bytes([UNLOCK]), key_down(2)]
    yield "keys", ops

    ops = []
    for w, v in [(-1, -1), (5, -3), (1, 1), (INT_MIN, INT_MIN), (INT_MAX, 0), (1, INT_MIN),
                 (0, 1), (1, 0), (-1, 1), (2, 2)]:
        ops += [set_pages(w, v), line(0, 0, 639, 479), text(300, 200, b"page"), bytes([CLEAR])]
    yield "pages", ops

    ops = []
    for m in [mover(), mover(heading=360), mover(heading=INT_MIN), mover(heading=INT_MAX),
              mover(heading=-1), mover(turn_step=NAN), mover(turn_step=179), mover(turn_step=-3),
              mover(turn_step=INF), mover(speed=FLT_MAX), mover(x=NAN), mover(x=FLT_MAX, y=-FLT_MAX),
              mover(heading_rad=INF), mover(heading_rad=1e30), mover(speed=DENORMAL),
              mover(turn_step=2.5), mover(turn_step=1e9)]:
        ops += [drive(m, keys & 1, keys & 2, keys & 4) for keys in range(8)]
        ops += [bytes([ADVANCE]) + m, bytes([POINT_AHEAD]) + m + f32(20),
                bytes([POINT_AHEAD]) + m + f32(NAN)]
        for b in (0, 8, 99, 180, 359, 360, -1, 361, INT_MIN, INT_MAX):
            ops += [turn_toward(m, b), pursue_step(m, b)]
    yield "steering_odd_values", ops

    ops = []
    # Headings and bearings around the seam and the ties of the turn rule.
    for h, b, s in [(10, 8, 3), (10, 5, 3), (5, 10, 3), (7, 10, 3), (350, 5, 3), (358, 0, 3),
                    (357, 0, 3), (200, 20, 3), (20, 200, 3), (180, 360, 3), (357, 359, 3),
                    (1, 359, 3), (0, 360, 3), (100, 100, 3), (360, 0, 3), (360, 0, 2),
                    (0, 180, 179), (360, 181, 179), (0, 360, 1), (359, 0, 2)]:
        m = mover(heading=h, turn_step=float(s))
        ops += [turn_toward(m, b), pursue_step(m, b)]
    yield "turn_rule", ops

    ops = []
    for fx, fy, tx, ty in [(200, 200, 320, 220), (0, 0, 0, 0), (5, 5, 5, 5), (-0.0, 0, 0.0, -0.0),
                           (0, 0, 0, -1), (0, 0, 1, 0), (0, 0, 0, 1), (0, 0, -1, 0),
                           (0, 100, -math.tan(math.radians(0.3)) * 100, 0),
                           (0, 100, -math.tan(math.radians(0.6)) * 100, 0),
                           (0, 100, math.tan(math.radians(0.3)) * 100, 0),
                           (FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX), (DENORMAL, 0, 0, DENORMAL),
                           (NAN, 0, 1, 1), (INF, 0, -INF, 0), (0, 0, -1e-7, -1e9),
                           (1e30, -1e30, 1e30, 1e30)]:
        ops.append(bearings(fx, fy, tx, ty))
    for d, r in [(0, 0.0), (360, 6.283186), (-360, -1.0), (719, NAN), (INT_MIN, INF),
                 (INT_MAX, -INF), (100000, FLT_MAX), (-100000, DENORMAL)]:
        ops.append(bytes([CONVERSIONS]) + i32(d) + f32(r))
    yield "bearings", ops


# The fuzz test runs with inputs of at most this many bytes.
MAX_LEN = 1024


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for old in corpus.glob("seed_*"):
        old.unlink()
    for name, ops in seeds():
        # Split at operation boundaries into inputs the fuzzer takes whole.
        parts, part = [], b""
        for op in ops:
            if part and len(part) + len(op) > MAX_LEN:
                parts.append(part)
                part = b""
            part += op
        parts.append(part)
        for i, data in enumerate(parts):
            file_name = f"seed_{name}" if len(parts) == 1 else f"seed_{name}_{i + 1}"
            (corpus / file_name).write_bytes(data)
            print(f"{file_name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
