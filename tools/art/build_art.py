#!/usr/bin/env python3
"""Compiles the art sources into the binary files the program embeds.

  build_art.py [NAME...]       rebuild the .bin files in src/art/ (default: all)
  build_art.py --check         fail if a .bin in src/art/ differs from its source
  build_art.py --unpack X.bin  print a .bin (or its first 4000 bytes) as an .art source
  build_art.py --logo-preview OUT.bin   the header logo on a screen, for rendering

An .art file is UTF-8 text: "key: value" lines for the SAUCE record, then three
sections of exactly 25 lines each, introduced by a line "[chars]", "[fg]" and
"[bg]". [chars] holds the glyphs as their Unicode look-alikes of code page 437
(█ ▓ ▒ ░ ▀ ▄ ▌ ▐ ■ ═ ...); [fg] and [bg] hold one hex digit per cell, the
foreground 0-F and the background 0-7. A line shorter than 80 cells, or a space
in a colour map, gives the blank cell: a space in white on black (0Fh).

header_logo.txt is 11 lines of 78 glyphs for the application file's logo.
"""

import argparse
import datetime
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT_DIR = os.path.join(ROOT, "src", "art")
SCREENS = ["title", "role_menu", "details", "closing", "notes"]

COLS, ROWS = 80, 25
BLANK_FG, BLANK_BG = 0xF, 0x0
LOGO_LINES, LOGO_WIDTH = 11, 78
LOGO_BYTES = {0x20, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF}
SECTIONS = ["chars", "fg", "bg"]


class ArtError(Exception):
    pass


def glyph_byte(ch, where):
    try:
        b = ch.encode("cp437")
    except UnicodeEncodeError:
        raise ArtError(f"{where}: {ch!r} is not in code page 437")
    if b[0] < 0x20 or b[0] == 0x7F:
        raise ArtError(f"{where}: control character {ch!r}")
    return b[0]


def parse_art(path):
    """Returns (meta dict, 25 rows of (char, attr) cells)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    meta, maps, i = {}, {}, 0
    while i < len(lines):
        line = lines[i]
        if line.strip() in ("[%s]" % s for s in SECTIONS):
            name = line.strip()[1:-1]
            if name in maps:
                raise ArtError(f"{path}:{i + 1}: section [{name}] twice")
            body = lines[i + 1 : i + 1 + ROWS]
            if len(body) < ROWS:
                raise ArtError(f"{path}: section [{name}] has fewer than {ROWS} lines")
            maps[name] = (i + 2, body)
            i += 1 + ROWS
            continue
        if maps and line.strip():
            raise ArtError(f"{path}:{i + 1}: text after a section's 25 lines")
        if not maps and line.strip() and not line.startswith("#"):
            key, sep, value = line.partition(":")
            if not sep:
                raise ArtError(f"{path}:{i + 1}: expected 'key: value'")
            meta[key.strip().lower()] = value.strip()
        i += 1
    for s in SECTIONS:
        if s not in maps:
            raise ArtError(f"{path}: section [{s}] missing")

    cells = []
    for r in range(ROWS):
        row = []
        for name in SECTIONS:
            first, body = maps[name]
            if len(body[r]) > COLS:
                raise ArtError(f"{path}:{first + r}: longer than {COLS} cells")
        chars = maps["chars"][1][r].ljust(COLS)
        fgs = maps["fg"][1][r].ljust(COLS)
        bgs = maps["bg"][1][r].ljust(COLS)
        for c in range(COLS):
            where = f"{path}: row {r + 1} column {c + 1}"
            ch = glyph_byte(chars[c], where)
            fg = BLANK_FG if fgs[c] == " " else int(fgs[c], 16)
            bg = BLANK_BG if bgs[c] == " " else int(bgs[c], 16)
            if bg > 7:
                raise ArtError(f"{where}: background {bg:X} would blink")
            row.append((ch, fg | bg << 4))
        cells.append(row)
    return meta, cells


def sauce(meta, file_size, data_type, file_type, t_flags):
    def field(text, n):
        b = text.encode("cp437")
        if len(b) > n:
            raise ArtError(f"SAUCE field {text!r} longer than {n}")
        return b.ljust(n, b" ")

    date = meta.get("date", "")
    if len(date) != 8 or not date.isdigit():
        raise ArtError("SAUCE date must be given as CCYYMMDD")
    rec = b"SAUCE" + b"00"
    rec += field(meta.get("title", ""), 35)
    rec += field(meta.get("author", "JiX"), 20)
    rec += field(meta.get("group", "JiX"), 20)
    rec += field(date, 8)
    rec += struct.pack("<IBBHHHHBB", file_size, data_type, file_type, 0, 0, 0, 0, 0, t_flags)
    rec += b"IBM VGA".ljust(22, b"\0")
    assert len(rec) == 128
    return rec


def screen_bin(meta, cells):
    image = bytes(b for row in cells for cell in row for b in cell)
    # BinaryText, 80 columns (FileType = width / 2); TFlags 0: the program
    # runs with the blink bit as blink, so no iCE colours; legacy letter spacing.
    return image + b"\x1a" + sauce(meta, len(image), 5, COLS // 2, 0)


def parse_logo(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().rstrip("\n").split("\n")
    if len(lines) != LOGO_LINES:
        raise ArtError(f"{path}: {len(lines)} lines, want {LOGO_LINES}")
    out = b""
    for n, line in enumerate(lines, 1):
        line = line.ljust(LOGO_WIDTH)
        if len(line) != LOGO_WIDTH:
            raise ArtError(f"{path}:{n}: {len(line)} characters, want {LOGO_WIDTH}")
        b = bytes(glyph_byte(ch, f"{path}:{n}") for ch in line)
        bad = set(b) - LOGO_BYTES
        if bad:
            raise ArtError(f"{path}:{n}: bytes {sorted(bad)} outside the logo's set")
        if n == 1 and set(b) - {0x20, 0xDC}:
            raise ArtError(f"{path}:1: only spaces and lower halves allowed")
        if n == LOGO_LINES and set(b) - {0x20, 0xDF}:
            raise ArtError(f"{path}:{n}: only spaces and upper halves allowed")
        out += b
    return out


def unpack(path):
    data = open(path, "rb").read()[: COLS * ROWS * 2]
    if len(data) < COLS * ROWS * 2:
        sys.exit(f"{path}: fewer than {COLS * ROWS * 2} bytes")
    out = ["title: ", "date: " + datetime.date.today().strftime("%Y%m%d")]
    for name in SECTIONS:
        out.append(f"[{name}]")
        for r in range(ROWS):
            row = data[r * COLS * 2 : (r + 1) * COLS * 2]
            if name == "chars":
                text = bytes(b if b >= 0x20 else 0x20 for b in row[0::2]).decode("cp437")
                out.append(text.rstrip())
            else:
                shift = 0 if name == "fg" else 4
                text = ""
                for ch, attr in zip(row[0::2], row[1::2]):
                    v = attr >> shift & (0xF if name == "fg" else 0x7)
                    blank = ch == 0x20 and attr == BLANK_FG | BLANK_BG << 4
                    default = BLANK_FG if name == "fg" else BLANK_BG
                    text += " " if blank or v == default else "%X" % v
                out.append(text.rstrip())
    print("\n".join(out))


def outputs(names):
    """Yields (output path, bytes) for the named targets."""
    for name in names:
        if name == "header_logo":
            data = parse_logo(os.path.join(HERE, "header_logo.txt"))
        else:
            data = screen_bin(*parse_art(os.path.join(HERE, "screens", name + ".art")))
        yield os.path.join(OUT_DIR, name + ".bin"), data


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("targets", nargs="*", metavar="NAME", help="screen name or header_logo; default: all")
    ap.add_argument("--check", action="store_true", help="compare instead of writing")
    ap.add_argument("--unpack", metavar="BIN", help="print a screen .bin as .art source")
    ap.add_argument("--logo-preview", metavar="OUT", help="write the header logo as an 80x25 screen in 07h")
    args = ap.parse_args()
    if args.unpack:
        unpack(args.unpack)
        return 0
    if args.logo_preview:
        try:
            logo = parse_logo(os.path.join(HERE, "header_logo.txt"))
        except ArtError as e:
            sys.exit(str(e))
        # as in the application file: from column 1, three empty lines above
        screen = bytearray(b" \x07" * (COLS * ROWS))
        for n in range(LOGO_LINES):
            for c in range(LOGO_WIDTH):
                screen[((3 + n) * COLS + c) * 2] = logo[n * LOGO_WIDTH + c]
        with open(args.logo_preview, "wb") as f:
            f.write(bytes(screen))
        return 0
    known = SCREENS + ["header_logo"]
    for t in args.targets:
        if t not in known:
            ap.error(f"unknown target {t!r}; known: {', '.join(known)}")
    stale = []
    try:
        for path, data in outputs(args.targets or known):
            old = open(path, "rb").read() if os.path.exists(path) else None
            if old == data:
                continue
            if args.check:
                stale.append(path)
            else:
                with open(path, "wb") as f:
                    f.write(data)
                print("wrote", os.path.relpath(path, ROOT))
    except ArtError as e:
        sys.exit(str(e))
    if stale:
        sys.exit("out of date: " + ", ".join(os.path.relpath(p, ROOT) for p in stale))
    return 0


if __name__ == "__main__":
    sys.exit(main())
