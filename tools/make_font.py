#!/usr/bin/env python3
"""Generates display/font8x8.cpp, the 8 x 8 code page 437 screen font.

The glyphs come from the PC's own 8 x 8 text-mode font as Debian ships it in
the console fonts of console-setup-linux (/usr/share/consolefonts/*-VGA8).
Each of those fonts holds only part of code page 437, so every code is looked
up by its Unicode character in the fonts' Unicode tables, in a fixed order of
fonts.

None of the VGA8 fonts has the PC's Greek letters, the peseta sign, the
reversed not sign or the maths signs at 0xEC, 0xEF and 0xF0 (their Greek
entries sit on copies of other glyphs, see below). Those 16 glyphs are this
project's own drawing, in OWN_GLYPHS, made to sit with the VGA8 ones: the
same cap height, x-height and baseline, letters mostly six pixels wide and
the right-hand column left blank. They are used only for codes that no VGA8
font has and take no part in the vote below, so that they change no other
glyph.

The tables are not to be taken at their word:
- A table entry lists the glyph's own character first and then characters
  the glyph merely stands in for (the triangles of 0x1E and 0x1F under the
  arrows, double box lines under single ones). A font that has the
  character's own glyph is preferred to an earlier one that lends a
  look-alike.
- Some entries name a glyph that belongs to another code (several Greek
  letters sit on copies of box-drawing pieces). Where the fonts give one
  bitmap to two codes, it goes to the code that more fonts give it to; the
  other code tries its next font. The copies that no vote can expose are
  listed in WRONG_GLYPHS.

Usage:
  tools/make_font.py              write display/font8x8.cpp
  tools/make_font.py -o FILE      write FILE instead
  tools/make_font.py --show TEXT  also print the glyphs of TEXT as ASCII art

Standard library only. Installs console-setup-linux through tools/setup.sh
when its fonts are missing. Codes left without a glyph are reported on
stderr and stay blank.
"""

import argparse
import gzip
import os
import subprocess
import sys

PACKAGE = "console-setup-linux"
FONT_DIR = "/usr/share/consolefonts"

# The glyphs that no VGA8 font has, drawn for this project (not taken from
# any font): '#' is a dot. Capitals and digits fill rows 0 to 6, small
# letters start on row 2, row 7 holds only descenders, as in the VGA8 set.
OWN_GLYPHS = {
    0x9E: ["###.....",  # peseta sign: P and t
           "##.#....",
           "##.#.#..",
           "###.###.",
           "##...#..",
           "##...#..",
           "##....#.",
           "........"],
    0xA9: ["........",  # reversed not sign
           "........",
           "........",
           "######..",
           "##......",
           "##......",
           "........",
           "........"],
    0xE0: ["........",  # alpha
           "........",
           ".###.##.",
           "##..##..",
           "##..##..",
           "##..##..",
           ".###.##.",
           "........"],
    0xE2: ["#######.",  # capital Gamma
           ".##...#.",
           ".##.....",
           ".##.....",
           ".##.....",
           ".##.....",
           "####....",
           "........"],
    0xE4: ["#######.",  # capital Sigma
           ".##...#.",
           "..##....",
           "...##...",
           "..##....",
           ".##...#.",
           "#######.",
           "........"],
    0xE5: ["........",  # sigma
           "........",
           ".######.",
           "##..##..",
           "##..##..",
           "##..##..",
           ".####...",
           "........"],
    0xE7: ["........",  # tau
           "........",
           ".######.",
           "##.##...",
           "...##...",
           "...##...",
           "....##..",
           "........"],
    0xE8: ["..####..",  # capital Phi
           "...##...",
           ".######.",
           ".#.##.#.",
           ".######.",
           "...##...",
           "..####..",
           "........"],
    0xE9: [".#####..",  # capital Theta
           "##...##.",
           "##...##.",
           "#######.",
           "##...##.",
           "##...##.",
           ".#####..",
           "........"],
    0xEA: [".#####..",  # capital Omega
           "##...##.",
           "##...##.",
           "##...##.",
           ".##.##..",
           ".##.##..",
           "###.###.",
           "........"],
    0xEB: ["..####..",  # delta
           ".##.....",
           "..##....",
           ".#####..",
           "##..##..",
           "##..##..",
           ".####...",
           "........"],
    0xEC: ["........",  # infinity
           "........",
           ".##.##..",
           "#..#..#.",
           "#..#..#.",
           ".##.##..",
           "........",
           "........"],
    0xED: ["........",  # phi
           "...#....",
           ".#####..",
           "##.#.##.",
           "##.#.##.",
           ".#####..",
           "...#....",
           "...#...."],
    0xEE: ["........",  # epsilon
           "........",
           ".#####..",
           "##......",
           ".####...",
           "##......",
           ".#####..",
           "........"],
    0xEF: ["........",  # intersection
           "..###...",
           ".##.##..",
           "##...##.",
           "##...##.",
           "##...##.",
           "##...##.",
           "........"],
    0xF0: ["........",  # identical to
           "######..",
           "........",
           "######..",
           "........",
           "######..",
           "........",
           "........"],
}
OWN_TAG = "own"


def own_glyph(code):
    """The project's own bitmap for a code, as 8 row bytes, or None."""
    rows = OWN_GLYPHS.get(code)
    if rows is None:
        return None
    if len(rows) != 8 or any(len(r) != 8 or set(r) - {"#", "."} for r in rows):
        raise ValueError(f"OWN_GLYPHS[0x{code:02X}] is not 8 rows of 8 '#' or '.'")
    return bytes(int(r.replace("#", "1").replace(".", "0"), 2) for r in rows)


# The VGA8 fonts come in two designs. Lat38 and Lat2 draw letters, digits and
# punctuation the way the PC's font lays them out: capitals and digits in the
# upper seven rows, Q's tail included, and only descenders below. The Uni2
# group lets Q's tail into the bottom row but holds the complete set of
# pictures, arrows and box pieces, whose lines join up only within one
# design. So text characters try TEXT_FONTS first and graphics try
# GRAPHIC_FONTS first; each then falls back to the other list and finally to
# any other *-VGA8 font, in name order (Lat7, Arabic, CyrKoi and Hebrew
# redraw or misfile much of the set).
TEXT_FONTS = ["Lat38-VGA8", "Lat2-VGA8"]
GRAPHIC_FONTS = [
    "Uni2-VGA8",
    "Lat15-VGA8",
    "Uni1-VGA8",
    "FullCyrSlav-VGA8",
    "FullGreek-VGA8",
    "CyrSlav-VGA8",
    "Greek-VGA8",
]

# The PC shows glyphs, not control functions, for 1-31 and 127; these are the
# symbols its font draws there. Code 0 is blank.
CONTROL_SYMBOLS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
DEL_SYMBOL = "⌂"

# The console fonts file the triangles of 0x10 and 0x11 under their
# geometric-shape twins.
ALIASES = {"►": "▶", "◄": "◀"}

# In these fonts most Greek letters of 0xE0-0xEF sit on copies of other
# glyphs: a sharp s, box pieces, maths signs. Several copies are the only one
# in any font, so no vote can expose them; all are named here by their rows,
# which a corrected font would no longer match. The Uni2 group's pi is the
# identical-to sign of 0xF0; its vote would keep that sign from 0xF0.
WRONG_GLYPHS = {
    0xE0: bytes.fromhex("78ccccd8ccc6cc00"),  # alpha drawn as sharp s
    0xE2: bytes.fromhex("181818181f181818"),  # Gamma as a box tee
    0xE3: bytes.fromhex("00fe00fe00fe0000"),  # pi as identical-to
    0xE4: bytes.fromhex("363636363f000000"),  # Sigma as a box corner
    0xE5: bytes.fromhex("0c1830180c007e00"),  # sigma as less-or-equal
    0xE7: bytes.fromhex("0e1b1b1818181818"),  # tau as the top of an integral
    0xE8: bytes.fromhex("000000003f363636"),  # Phi as a box corner
    0xE9: bytes.fromhex("363637303f000000"),  # Theta as a box corner
    0xEA: bytes.fromhex("18181818f8000000"),  # Omega as a box corner
    0xEB: bytes.fromhex("fec6603060c6fe00"),  # delta as capital Sigma
    0xED: bytes.fromhex("0018007e00180000"),  # phi as a division sign
    0xEE: bytes.fromhex("00007ed8d8d87000"),  # epsilon as small sigma
}

PSF1_MAGIC = b"\x36\x04"
PSF1_MODE512 = 0x01
PSF1_MODEHASTAB = 0x02
PSF1_SEPARATOR = 0xFFFF
PSF1_STARTSEQ = 0xFFFE

PSF2_MAGIC = b"\x72\xb5\x4a\x86"
PSF2_HAS_UNICODE_TABLE = 0x01
PSF2_SEPARATOR = 0xFF
PSF2_STARTSEQ = 0xFE

BLANK = bytes(8)


def pc_char(code, codepage):
    """The Unicode character the PC shows for a byte of a code page, or None for 0."""
    if code == 0:
        return None
    if code < 32:
        return CONTROL_SYMBOLS[code - 1]
    if code == 127:
        return DEL_SYMBOL
    return bytes([code]).decode(codepage)


def cp437_char(code):
    return pc_char(code, "cp437")


def candidates(code):
    ch = cp437_char(code)
    if ch is None:
        return []
    return [ch] + ([ALIASES[ch]] if ch in ALIASES else [])


# --- PSF reading -------------------------------------------------------------
# Both readers return (width, height, glyphs, entries): entries[i] lists the
# single characters of glyph i in table order. Sequences (a base character with
# combining marks) are dropped; only single characters are looked up.


def read_psf1(data):
    mode, charsize = data[2], data[3]
    count = 512 if mode & PSF1_MODE512 else 256
    start = 4
    glyphs = [data[start + i * charsize:start + (i + 1) * charsize] for i in range(count)]
    entries = [[] for _ in range(count)]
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
                    in_sequence = True
                elif not in_sequence:
                    entries[index].append(chr(value))
    return 8, charsize, glyphs, entries


def read_psf2(data):
    def u32(offset):
        return int.from_bytes(data[offset:offset + 4], "little")

    header_size, flags = u32(8), u32(12)
    count, charsize, height, width = u32(16), u32(20), u32(24), u32(28)
    glyphs = [data[header_size + i * charsize:header_size + (i + 1) * charsize]
              for i in range(count)]
    entries = [[] for _ in range(count)]
    if flags & PSF2_HAS_UNICODE_TABLE:
        pos = header_size + count * charsize
        for index in range(count):
            end = data.find(PSF2_SEPARATOR, pos)
            if end < 0:
                end = len(data)
            singles = data[pos:end].split(bytes([PSF2_STARTSEQ]))[0]
            pos = end + 1
            entries[index] = [ch for ch in singles.decode("utf-8", errors="replace")
                              if ch != "\ufffd"]
    return width, height, glyphs, entries


class Font:
    """An 8 x 8 PSF font: its glyphs, where each character's glyph is, and
    which characters are their glyph's own (first in its table entry)."""

    def __init__(self, name, package, glyphs, entries):
        self.name = name
        self.package = package
        self.glyphs = glyphs
        self.char_to_glyph = {}
        self.own = set()
        for index, chars in enumerate(entries):
            for ch in chars:
                self.char_to_glyph.setdefault(ch, index)
            if chars:
                self.own.add(chars[0])

    def lookup(self, code):
        """(glyph, is the character's own) for a code, or None."""
        for ch in candidates(code):
            index = self.char_to_glyph.get(ch)
            if index is not None:
                return self.glyphs[index], ch in self.own
        return None


def load_font(path, package=PACKAGE):
    """Reads a font."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:2] == PSF1_MAGIC:
        width, height, glyphs, entries = read_psf1(data)
    elif data[:4] == PSF2_MAGIC:
        width, height, glyphs, entries = read_psf2(data)
    else:
        raise ValueError(f"{path}: not a PSF font")
    if width != 8 or height != 8:
        raise ValueError(f"{path}: {width} x {height} glyphs, not 8 x 8")
    # One byte per row at width 8; a short file yields short glyphs, padded blank.
    glyphs = [bytes(g[:8]).ljust(8, b"\0") for g in glyphs]
    return Font(os.path.basename(path), package, glyphs, entries)


# --- Finding the fonts ---------------------------------------------------------


def ensure_fonts():
    if not os.path.isdir(FONT_DIR) or not font_paths():
        install(PACKAGE, f"no *-VGA8 font in {FONT_DIR}")


def install(package, reason):
    # Packages come only through the project's setup script, which knows how
    # this machine installs them (apt-get, with sudo where needed).
    setup = os.path.join(os.path.dirname(os.path.abspath(__file__)), "setup.sh")
    print(f"make_font: {reason}, installing {package} with tools/setup.sh", file=sys.stderr)
    # The script's chatter goes to stderr so that stdout carries only what was asked for.
    if subprocess.run(["bash", setup, package], stdout=sys.stderr).returncode != 0:
        sys.exit(f"make_font: tools/setup.sh could not install {package}; "
                 f"install it with `bash tools/setup.sh {package}` and run make_font again")
    if not os.path.isdir(FONT_DIR) or not font_paths():
        sys.exit(f"make_font: {package} installed no *-VGA8 font in {FONT_DIR}")


def fonts_by_stem(wanted):
    """The fonts whose file stem (the name without .psf.gz and the like)
    wanted() accepts, by stem."""
    by_name = {}
    if not os.path.isdir(FONT_DIR):
        return by_name
    for entry in sorted(os.listdir(FONT_DIR)):
        for suffix in (".psf.gz", ".psfu.gz", ".psf", ".psfu"):
            if entry.endswith(suffix):
                stem = entry[:-len(suffix)]
                if wanted(stem):
                    by_name.setdefault(stem, os.path.join(FONT_DIR, entry))
    return by_name


def font_paths():
    """The *-VGA8 fonts by name."""
    return fonts_by_stem(lambda stem: stem.endswith("-VGA8"))


def font_orders(fonts):
    """The order of fonts for text characters and for graphics."""
    def order(first, then):
        named = [n for n in first + then if n in fonts]
        return [fonts[n] for n in named] + [fonts[n] for n in sorted(fonts) if n not in named]
    return order(TEXT_FONTS, GRAPHIC_FONTS), order(GRAPHIC_FONTS, TEXT_FONTS)


def is_graphic(code):
    """Pictures, arrows, box pieces and blocks, as against text characters."""
    ch = cp437_char(code)
    if ch is None:
        return False
    return code < 32 or code == 127 or 0x2190 <= ord(ch) <= 0x21FF or 0x2500 <= ord(ch) <= 0x26FF


def package_version(package):
    try:
        result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                                capture_output=True, text=True)
    except OSError:
        return None
    version = result.stdout.strip()
    return version if result.returncode == 0 and version else None


# --- Choosing the glyphs -------------------------------------------------------


def build_table(fonts):
    """Takes the VGA8 fonts by name. Returns the 256 glyphs, the name of the
    font each came from (OWN_TAG for the project's own, None for blank), the
    codes that found no glyph and the codes that got only a look-alike."""
    text_order, graphic_order = font_orders(fonts)
    # votes[bitmap][code]: how many fonts give that code that bitmap.
    votes = {}
    for font in fonts.values():
        for code in range(256):
            found = font.lookup(code)
            if found and found[0] != BLANK and found[0] != WRONG_GLYPHS.get(code):
                tally = votes.setdefault(found[0], {})
                tally[code] = tally.get(code, 0) + 1

    def belongs_elsewhere(code, glyph):
        if glyph == WRONG_GLYPHS.get(code):
            return True
        tally = votes.get(glyph, {})
        return any(n > tally.get(code, 0) for other, n in tally.items() if other != code)

    glyphs, sources, missing, stand_ins = [], [], [], []
    for code in range(256):
        choice = None
        if cp437_char(code) is not None:
            # A glyph of the code's own that no other code has a better claim
            # to; failing that, a look-alike some font offers for it.
            for want_own in (True, False):
                for font in graphic_order if is_graphic(code) else text_order:
                    found = font.lookup(code)
                    if not found or found[1] != want_own:
                        continue
                    if not want_own or not belongs_elsewhere(code, found[0]):
                        choice = (found[0], font_stem(font.name))
                        break
                if choice:
                    if not want_own:
                        stand_ins.append(code)
                    break
            if not choice and own_glyph(code) is not None:
                choice = (own_glyph(code), OWN_TAG)
            if not choice:
                missing.append(code)
        glyphs.append(choice[0] if choice else BLANK)
        sources.append(choice[1] if choice else None)
    return glyphs, sources, missing, stand_ins


# --- Writing the table ---------------------------------------------------------


def font_stem(name):
    return name.split(".")[0]


def font_tag(stem):
    for suffix in ("-VGA8", "-8x8"):
        if stem.endswith(suffix):
            return stem[:-len(suffix)]
    return stem


def describe(code):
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


def code_list(codes):
    return ", ".join(f"0x{c:02X} {describe(c)}" for c in codes)


def wrap_comment(text, width=98):
    lines, line = [], "//"
    for word in text.split(" "):
        if len(line) + 1 + len(word) > width and line != "//":
            lines.append(line)
            line = "//  "
        line += " " + word
    lines.append(line)
    return lines


def render_cpp(glyphs, sources, missing, stand_ins, files_used, versions):
    """files_used: (stem, file name, package) in the order the fonts are asked."""
    lines = [
        "// The 8 x 8 code page 437 screen font: the PC's own text-mode glyphs.",
        "//",
        "// Generated by tools/make_font.py; do not edit, run the script again.",
    ]
    packages = list(dict.fromkeys(package for _, _, package in files_used))
    for number, package in enumerate(packages):
        version = versions.get(package)
        named = package + (f" {version}" if version else "")
        lead = "Source:" if number == 0 else "Also:"
        lines.append(f"// {lead} Debian package {named}, fonts in {FONT_DIR}:")
        for stem, file_name, of_package in files_used:
            if of_package == package:
                lines.append(f"//   {file_name}: {sources.count(stem)} glyphs,"
                             f" tagged {font_tag(stem)}")
    lines += [
        "// Each code is looked up by the Unicode character the PC shows for it:",
        "// letters, digits and punctuation in the fonts that keep the PC's cell",
        "// layout for them, pictures and box pieces in those that have the full",
        "// set; a glyph that is the character's own is preferred to a look-alike.",
    ]
    own = [code for code, source in enumerate(sources) if source == OWN_TAG]
    if own:
        lines += wrap_comment("Drawn for this project in the VGA8 fonts' style, since no VGA8 font"
                              " has them (tagged " + OWN_TAG + "): " + code_list(own) + ".")
    if stand_ins:
        lines += wrap_comment("Look-alikes (no font has the glyph itself): " +
                              code_list(stand_ins) + ".")
    if missing:
        lines += wrap_comment("No glyph in any font, left blank: " + code_list(missing) + ".")
    lines += [
        "// Code 0 is blank. Row 0 first; bit 7 is the leftmost pixel.",
        "",
        "#include <cstdint>",
        "",
        "#include \"display/read_back.h\"",
        "",
        "namespace {",
        "",
        "// clang-format off",
        "const uint8_t font[256][8] = {",
    ]
    for code, glyph in enumerate(glyphs):
        row = ", ".join(f"0x{b:02X}" for b in glyph)
        if code in missing:
            origin = " (none)"
        elif sources[code] is not None:
            origin = f" {font_tag(sources[code])}"
        else:
            origin = ""
        lines.append(f"    {{{row}}},  // 0x{code:02X} {describe(code)}{origin}")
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


def layout_faults(glyphs):
    """Where the table breaks the PC's cell layout: capitals and digits in
    rows 0 to 6 from the top row on, the bottom row only for descenders."""
    faults = []
    for ch in "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789":
        g = glyphs[ord(ch)]
        if g[7] or not g[0] or not g[6]:
            faults.append(f"{ch!r} does not fill rows 0 to 6 alone")
    for ch in "gjpqy":
        if not glyphs[ord(ch)][7]:
            faults.append(f"{ch!r} has no descender in the bottom row")
    return faults


def show(text, glyphs):
    for ch in text:
        code = ch.encode("cp437", errors="replace")[0]
        print(f"0x{code:02X} {describe(code)}")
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
    fonts = {}
    for stem, path in font_paths().items():
        try:
            fonts[stem] = load_font(path)
        except ValueError as error:
            print(f"make_font: skipping {error}", file=sys.stderr)
    if not fonts:
        sys.exit(f"make_font: no 8 x 8 VGA8 font in {FONT_DIR}")

    glyphs, sources, missing, stand_ins = build_table(fonts)
    for code in stand_ins:
        print(f"make_font: 0x{code:02X} {describe(code)} has only a look-alike", file=sys.stderr)
    for code in missing:
        print(f"make_font: no glyph for 0x{code:02X} {describe(code)}"
              f" (U+{ord(cp437_char(code)):04X}), left blank", file=sys.stderr)
    faults = layout_faults(glyphs)
    for fault in faults:
        print(f"make_font: layout: {fault}", file=sys.stderr)
    text_order, _ = font_orders(fonts)
    files_used = [(font_stem(f.name), f.name, f.package) for f in text_order
                  if font_stem(f.name) in sources]
    versions = {package: package_version(package) for _, _, package in files_used}
    text = render_cpp(glyphs, sources, missing, stand_ins, files_used, versions)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"make_font: wrote {args.output} from {', '.join(n for _, n, _ in files_used)}",
          file=sys.stderr)
    if args.show:
        show(args.show, glyphs)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
