#!/usr/bin/env python3
"""Makes unhinted copies of the DejaVu fonts that the report templates use, and
a Qt resource file listing them.

Qt's PDF writer loads every embedded glyph hinted, at em size: DejaVu's
bytecode then runs for each glyph of each PDF and changes no outline. The
copies carry no bytecode and a family name of their own, so that fontconfig
never hands out the system font in their place; the PostScript names stay,
so a PDF still names DejaVuSans and so on.

The copies also keep only the characters that reports print (KEEP below),
in a character map indexed by code: for each font of each PDF, Qt looks up
every code point of the BMP to write the PDF's text map, and a full DejaVu
map answers each by a search. Qt draws any other character with the
system's full DejaVu face.

usage: dehint_fonts.py SOURCE_FOLDER OUTPUT_FOLDER QRC_FILE

A font that is missing (or fontTools itself) is left out with a note: the
report engine then draws with the system family.
"""
import io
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

# The characters the copies keep: Latin, the punctuation, currency and signs
# of Western business text. Ranges are inclusive. The character map holds a
# slot for every code up to the last one kept, so that one stays low.
KEEP = [
    (0x0020, 0x007E),  # Basic Latin
    (0x00A0, 0x024F),  # Latin-1 Supplement, Latin Extended-A and -B
    (0x02C6, 0x02DD),  # spacing accents
    (0x2000, 0x206F),  # General Punctuation
    (0x20A0, 0x20CF),  # currency
    (0x2100, 0x214F),  # letterlike: numero, trade mark
    (0x2190, 0x2195),  # arrows
    (0x2212, 0x2212),  # minus
    (0x221E, 0x221E),  # infinity
    (0x2248, 0x2248),
    (0x2260, 0x2265),  # not equal, less or equal, greater or equal
    (0x2500, 0x257F),  # box drawing
    (0x25A0, 0x25FF),  # geometric shapes: squares, triangles, bullets
    (0x2713, 0x2718),  # check and cross marks
]

# Tables that only hinting reads.
HINT_TABLES = ("fpgm", "prep", "cvt ", "cvar", "hdmx", "LTSH", "VDMX", "gasp")

# Name records that carry the family: family, unique id, full name,
# typographic family, compatible full name, WWS family. 6 (PostScript) stays.
FAMILY_NAME_IDS = (1, 3, 4, 16, 18, 21)


def keep_characters(font):
    from fontTools import subset
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

    options = subset.Options()
    # FontForge's time stamp, which the subsetter does not know.
    options.drop_tables.append("FFTM")
    # Everything that draws or measures a kept glyph stays as it was: outlines,
    # advances, the legacy kerning Qt applies without shaping, glyph and font
    # names and OS/2 widths.
    options.layout_features = ["*"]
    options.legacy_kern = True
    options.glyph_names = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.recalc_average_width = False
    options.recalc_max_context = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[c for lo, hi in KEEP for c in range(lo, hi + 1)])
    subsetter.subset(font)

    # One trimmed-array table (format 6, Unicode BMP) that FreeType answers by
    # indexing: a glyph per code from the first kept character to the last, 0
    # where the face has none, and a code past the last misses at once. Its
    # 16-bit length holds some 32,000 codes.
    table = CmapSubtable.newSubtable(6)
    table.platformID, table.platEncID, table.language = 0, 3, 0
    table.cmap = font.getBestCmap()
    font["cmap"].tables = [table]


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
    # The face's extents and side bearings stay those of the whole face, and
    # each glyph's box as the whole face's save works it out: Qt and FreeType
    # place and wrap text by them.
    whole = io.BytesIO()
    font.save(whole)
    whole.seek(0)
    font = TTFont(whole, recalcBBoxes=False)
    keep_characters(font)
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
