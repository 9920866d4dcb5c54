#!/usr/bin/env python3
"""Makes unhinted copies of the DejaVu fonts that the report templates use, and
a Qt resource file listing them.

Qt's PDF writer loads every embedded glyph hinted, at em size: DejaVu's
bytecode then runs for each glyph of each PDF and changes no outline. The
copies carry no bytecode and a family name of their own, so that fontconfig
never hands out the system font in their place; the PostScript names stay,
so a PDF still names DejaVuSans and so on.

usage: dehint_fonts.py SOURCE_FOLDER OUTPUT_FOLDER QRC_FILE

A font that is missing (or fontTools itself) is left out with a note: the
report engine then draws with the system family.
"""
import os
import sys

# File, family of the copy. The engine finds the copies by their resource
# names (src/reporting/engine/fonts.cpp).
FONTS = [
    ("DejaVuSans.ttf", "DejaVu Sans Unhinted"),
    ("DejaVuSans-Bold.ttf", "DejaVu Sans Unhinted"),
    ("DejaVuSans-Oblique.ttf", "DejaVu Sans Unhinted"),
    ("DejaVuSansMono.ttf", "DejaVu Sans Mono Unhinted"),
]

# Tables that only hinting reads.
HINT_TABLES = ("fpgm", "prep", "cvt ", "cvar", "hdmx", "LTSH", "VDMX", "gasp")

# Name records that carry the family: family, unique id, full name,
# typographic family, compatible full name, WWS family. 6 (PostScript) stays.
FAMILY_NAME_IDS = (1, 3, 4, 16, 18, 21)


def dehint(src, dst, family):
    from fontTools.ttLib import TTFont, newTable
    from fontTools.ttLib.tables import ttProgram

    font = TTFont(src)
    old_family = font["name"].getDebugName(1)
    for tag in HINT_TABLES:
        if tag in font:
            del font[tag]
    glyf = font["glyf"]
    for name in font.getGlyphOrder():
        glyf[name].removeHinting()
    maxp = font["maxp"]
    maxp.maxZones = 1
    maxp.maxTwilightPoints = 0
    maxp.maxStorage = 0
    maxp.maxFunctionDefs = 0
    maxp.maxInstructionDefs = 0
    maxp.maxSizeOfInstructions = 0
    # FreeType autohints a TrueType font that has no bytecode at all, which
    # costs more than the bytecode did and moves points. A one-instruction
    # control program marks the font as hinted, with nothing to run per glyph.
    prep = newTable("prep")
    prep.program = ttProgram.Program()
    prep.program.fromAssembly(["SVTCA[0]"])
    font["prep"] = prep
    for rec in font["name"].names:
        if rec.nameID in FAMILY_NAME_IDS:
            text = rec.toUnicode()
            if old_family and old_family in text:
                rec.string = text.replace(old_family, family)
    font.save(dst)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    src_dir, out_dir, qrc = sys.argv[1:]
    os.makedirs(out_dir, exist_ok=True)
    made = []
    try:
        import fontTools  # noqa: F401
    except ImportError:
        print("dehint_fonts: fontTools is missing (python3-fonttools); reports use the system fonts", file=sys.stderr)
    else:
        for file, family in FONTS:
            src = os.path.join(src_dir, file)
            if not os.path.isfile(src):
                print(f"dehint_fonts: {src} is missing; reports use the system font for it", file=sys.stderr)
                continue
            dehint(src, os.path.join(out_dir, file), family)
            made.append(file)
    lines = ['<RCC>', '  <qresource prefix="/qnl/fonts">']
    lines += [f'    <file alias="{f}">{os.path.join(os.path.abspath(out_dir), f)}</file>' for f in made]
    lines += ['  </qresource>', '</RCC>', '']
    with open(qrc, "w") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
