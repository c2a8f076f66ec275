#!/usr/bin/env python3
"""Generates display/font8x8.cpp, the 8 x 8 code page 437 screen font.

The glyphs come from the PC's own 8 x 8 text-mode font as Debian ships it in
the console fonts of console-setup-linux (/usr/share/consolefonts/*-VGA8).
Each of those fonts holds only part of code page 437, so every code is looked
up by its Unicode character in the fonts' Unicode tables, in a fixed order of
fonts, and the first font that has the character gives the glyph.

Usage:
  tools/make_font.py              write display/font8x8.cpp
  tools/make_font.py -o FILE      write FILE instead
  tools/make_font.py --show TEXT  also print the glyphs of TEXT as ASCII art

Standard library only. Installs console-setup-linux with apt-get when the
fonts folder is missing (needs root).
"""

import argparse
import gzip
import os
import subprocess
import sys

PACKAGE = "console-setup-linux"
FONT_DIR = "/usr/share/consolefonts"

# Tried first, in this order; any other *-VGA8 font follows in name order.
PREFERRED_FONTS = [
    "Uni2-VGA8",
    "Lat15-VGA8",
    "Uni1-VGA8",
    "Lat2-VGA8",
    "Uni3-VGA8",
    "Lat7-VGA8",
    "Lat38-VGA8",
    "Lat4-VGA8",
]

# The PC shows glyphs, not control functions, for 1-31 and 127; these are the
# symbols its font draws there. Code 0 is blank.
CONTROL_SYMBOLS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
DEL_SYMBOL = "⌂"

# The console fonts file the PC's triangles of 0x10 and 0x11 under their
# geometric-shape twins; tried when a font lacks the character itself.
ALIASES = {"►": "▶", "◄": "◀"}

PSF1_MAGIC = b"\x36\x04"
PSF1_MODE512 = 0x01
PSF1_MODEHASTAB = 0x02
PSF1_SEPARATOR = 0xFFFF
PSF1_STARTSEQ = 0xFFFE

PSF2_MAGIC = b"\x72\xb5\x4a\x86"
PSF2_HAS_UNICODE_TABLE = 0x01
PSF2_SEPARATOR = 0xFF
PSF2_STARTSEQ = 0xFE


def cp437_char(code):
    """The Unicode character the PC shows for a code page 437 byte, or None for 0."""
    if code == 0:
        return None
    if code < 32:
        return CONTROL_SYMBOLS[code - 1]
    if code == 127:
        return DEL_SYMBOL
    return bytes([code]).decode("cp437")


class Font:
    """An 8 x 8 PSF font: its glyph rows and a map from character to glyph index."""

    def __init__(self, name, glyphs, char_to_glyph):
        self.name = name
        self.glyphs = glyphs
        self.char_to_glyph = char_to_glyph


def read_psf1(data):
    mode, charsize = data[2], data[3]
    count = 512 if mode & PSF1_MODE512 else 256
    height, width = charsize, 8
    start = 4
    glyphs = [data[start + i * charsize:start + (i + 1) * charsize] for i in range(count)]
    table = {}
    if mode & PSF1_MODEHASTAB:
        pos = start + count * charsize
        for index in range(count):
            in_sequence = False
            while pos + 2 <= len(data):
                value = data[pos] | (data[pos + 1] << 8)
                pos += 2
                if value == PSF1_SEPARATOR:
                    break
                if value == PSF1_STARTSEQ:
                    # Sequences (a base character with combining marks) run
                    # to the separator; only single characters are wanted.
                    in_sequence = True
                elif not in_sequence:
                    table.setdefault(chr(value), index)
    return width, height, glyphs, table


def read_psf2(data):
    def u32(offset):
        return int.from_bytes(data[offset:offset + 4], "little")

    header_size, flags = u32(8), u32(12)
    count, charsize, height, width = u32(16), u32(20), u32(24), u32(28)
    glyphs = [data[header_size + i * charsize:header_size + (i + 1) * charsize]
              for i in range(count)]
    table = {}
    if flags & PSF2_HAS_UNICODE_TABLE:
        pos = header_size + count * charsize
        for index in range(count):
            end = data.find(PSF2_SEPARATOR, pos)
            if end < 0:
                end = len(data)
            entry = data[pos:end]
            pos = end + 1
            singles = entry.split(bytes([PSF2_STARTSEQ]))[0]
            for ch in singles.decode("utf-8", errors="replace"):
                if ch != "\ufffd":
                    table.setdefault(ch, index)
    return width, height, glyphs, table


def load_font(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:2] == PSF1_MAGIC:
        width, height, glyphs, table = read_psf1(data)
    elif data[:4] == PSF2_MAGIC:
        width, height, glyphs, table = read_psf2(data)
    else:
        raise ValueError(f"{path}: not a PSF font")
    if width != 8 or height != 8:
        raise ValueError(f"{path}: {width} x {height} glyphs, not 8 x 8")
    return Font(os.path.basename(path), [bytes(g[:8]) for g in glyphs], table)


def ensure_fonts():
    if os.path.isdir(FONT_DIR):
        return
    print(f"make_font: {FONT_DIR} missing, installing {PACKAGE}", file=sys.stderr)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    command = ["apt-get", "install", "-y", "-qq", "--no-install-recommends", PACKAGE]
    # apt's chatter goes to stderr so that stdout carries only what was asked for.
    if subprocess.run(command, env=env, stdout=sys.stderr).returncode != 0:
        # A fresh image may have no package lists yet.
        subprocess.run(["apt-get", "update", "-qq"], env=env, stdout=sys.stderr, check=True)
        subprocess.run(command, env=env, stdout=sys.stderr, check=True)
    if not os.path.isdir(FONT_DIR):
        sys.exit(f"make_font: {PACKAGE} installed no {FONT_DIR}")


def font_paths():
    by_name = {}
    for entry in sorted(os.listdir(FONT_DIR)):
        for suffix in (".psf.gz", ".psfu.gz", ".psf", ".psfu"):
            if entry.endswith(suffix):
                stem = entry[:-len(suffix)]
                if stem.endswith("-VGA8"):
                    by_name.setdefault(stem, os.path.join(FONT_DIR, entry))
    order = [n for n in PREFERRED_FONTS if n in by_name]
    order += [n for n in sorted(by_name) if n not in PREFERRED_FONTS]
    return [by_name[n] for n in order]


def package_version():
    try:
        result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE],
                                capture_output=True, text=True)
    except OSError:
        return None
    return result.stdout.strip() if result.returncode == 0 and result.stdout.strip() else None


def candidates(code):
    ch = cp437_char(code)
    if ch is None:
        return []
    return [ch] + ([ALIASES[ch]] if ch in ALIASES else [])


def lookup(font, code):
    """The glyph a font gives a code, or None."""
    for ch in candidates(code):
        index = font.char_to_glyph.get(ch)
        if index is not None and index < len(font.glyphs):
            return font.glyphs[index]
    return None


def build_table(fonts):
    """Returns the 256 glyphs, the font each came from, the codes that found
    none and the codes that got only a stand-in.

    The console fonts fill gaps in their glyph sets by listing a character
    under a look-alike (the triangles under the arrows, for one). A glyph that
    a font gives to two codes is such a stand-in for at least one of them, so
    a font whose glyph is the code's own is preferred, and a stand-in is taken
    only when no font has one."""
    shared = []
    for font in fonts:
        codes_by_glyph = {}
        for code in range(256):
            glyph = lookup(font, code)
            if glyph is not None:
                codes_by_glyph.setdefault(glyph, []).append(code)
        shared.append({c for codes in codes_by_glyph.values() if len(codes) > 1 for c in codes})

    glyphs, sources, missing, stand_ins = [], [], [], []
    for code in range(256):
        if cp437_char(code) is None:
            glyphs.append(bytes(8))
            sources.append(None)
            continue
        choice = None
        for own_only in (True, False):
            for font, shared_codes in zip(fonts, shared):
                glyph = lookup(font, code)
                if glyph is not None and not (own_only and code in shared_codes):
                    choice = (glyph, font.name)
                    break
            if choice:
                if not own_only and any(glyph):
                    stand_ins.append(code)
                break
        if choice:
            glyphs.append(choice[0])
            sources.append(choice[1])
        else:
            glyphs.append(bytes(8))
            sources.append(None)
            missing.append(code)
    return glyphs, sources, missing, stand_ins


def comment_char(code):
    ch = cp437_char(code)
    if ch is None:
        return "blank"
    if ch == " ":
        return "space"
    if ch == "\u00a0":
        return "no-break space"
    if ch == "'":
        return "\"'\""
    return f"'{ch}'"


def render_cpp(glyphs, sources, missing, stand_ins, fonts_used, version):
    package = PACKAGE + (f" {version}" if version else "")
    main_font = max(fonts_used, key=sources.count) if fonts_used else None
    lines = [
        "// The 8 x 8 code page 437 screen font: the PC's own text-mode glyphs.",
        "//",
        "// Generated by tools/make_font.py; do not edit, run the script again.",
        f"// Source: Debian package {package}, fonts in {FONT_DIR}:",
    ]
    for name in fonts_used:
        lines.append(f"//   {name}: {sources.count(name)} glyphs")
    lines += [
        "// Each code is looked up by the Unicode character the PC shows for it, in",
        "// the fonts above in that order, preferring a font whose glyph is the",
        "// character's own over one that lends it a look-alike (0x10 and 0x11 are",
        "// also tried as U+25B6 and U+25C0). Glyphs from other fonts than the first",
        "// name their font. Code 0 is blank.",
    ]
    if stand_ins:
        lines.append("// Look-alikes, no font having the glyph itself: " +
                     ", ".join(f"0x{c:02X}" for c in stand_ins))
    if missing:
        lines.append("// No glyph in any font, left blank: " +
                     ", ".join(f"0x{c:02X}" for c in missing))
    lines += [
        "// Row 0 first; bit 7 is the leftmost pixel.",
        "",
        "#include <cstdint>",
        "",
        "#include \"display/display.h\"",
        "",
        "namespace {",
        "",
        "// clang-format off",
        "const uint8_t font[256][8] = {",
    ]
    for code, glyph in enumerate(glyphs):
        row = ", ".join(f"0x{b:02X}" for b in glyph)
        origin = ""
        if sources[code] is not None and sources[code] != main_font:
            origin = f" ({font_stem(sources[code])})"
        lines.append(f"    {{{row}}},  // 0x{code:02X} {comment_char(code)}{origin}")
    lines += [
        "};",
        "// clang-format on",
        "",
        "}  // namespace",
        "",
        "const uint8_t* glyph_rows(uint8_t code) { return font[code]; }",
        "",
    ]
    return "\n".join(lines)


def font_stem(name):
    return name.split(".")[0]


def show(text, glyphs):
    for ch in text:
        code = ch.encode("cp437", errors="replace")[0]
        print(f"0x{code:02X} {comment_char(code)}")
        for b in glyphs[code]:
            print("".join("#" if b & (0x80 >> bit) else "." for bit in range(8)))
        print()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", default=os.path.join(root, "display", "font8x8.cpp"))
    parser.add_argument("--show", metavar="TEXT", help="print the glyphs of TEXT as ASCII art")
    args = parser.parse_args()

    ensure_fonts()
    fonts = []
    for path in font_paths():
        try:
            fonts.append(load_font(path))
        except ValueError as error:
            print(f"make_font: skipping {error}", file=sys.stderr)
    if not fonts:
        sys.exit(f"make_font: no 8 x 8 VGA8 font in {FONT_DIR}")

    glyphs, sources, missing, stand_ins = build_table(fonts)
    for code in stand_ins:
        print(f"make_font: 0x{code:02X} (U+{ord(cp437_char(code)):04X}) has only a look-alike",
              file=sys.stderr)
    for code in missing:
        print(f"make_font: no glyph for 0x{code:02X} (U+{ord(cp437_char(code)):04X}), left blank",
              file=sys.stderr)
    fonts_used = [f.name for f in fonts if f.name in sources]
    text = render_cpp(glyphs, sources, missing, stand_ins, fonts_used, package_version())
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"make_font: wrote {args.output} from {', '.join(fonts_used)}", file=sys.stderr)
    if args.show:
        show(args.show, glyphs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
