#!/usr/bin/python3
"""Builds the editor's music-note font "Velkin Music 0.2" from DejaVu Sans.

Printable ASCII is kept (the grid legend prints plain text in it); "^" shows the eighth note and
the lower-case letters "a" to "g" become the capital followed by a small sharp, so the band name
"c4" reads C-sharp 4. Timestamps are fixed, so the same input gives the same bytes.

    make_music_font.py <DejaVuSans.ttf> <notice.txt> <output.ttf>
"""

import sys

from fontTools import subset
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

FAMILY = "Velkin Music 0.2"
POSTSCRIPT = "VelkinMusic-0.2"
SHARP_SCALE = 0.6
FIXED_TIME = 3786912000  # 2024-01-01, in seconds since 1904


def notice_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read().strip()


def main(source, notice_path, output):
    font = TTFont(source, recalcTimestamp=False)
    cmap = font.getBestCmap()
    note = cmap[0x266A]
    sharp = cmap[0x266F]
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    glyph_set = font.getGlyphSet()

    # "^": the eighth note's outline and advance.
    caret = cmap[ord("^")]
    glyf[caret] = glyf[note]
    hmtx[caret] = hmtx[note]

    # "a" to "g": the capital, then the sharp scaled down and raised.
    units = font["head"].unitsPerEm
    for letter in "abcdefg":
        target = cmap[ord(letter)]
        capital = cmap[ord(letter.upper())]
        advance = hmtx[capital][0]
        pen = TTGlyphPen(glyph_set)
        glyph_set[capital].draw(pen)
        shifted = TransformPen(pen, (SHARP_SCALE, 0, 0, SHARP_SCALE, advance, int(units * 0.3)))
        glyph_set[sharp].draw(shifted)
        glyf[target] = pen.glyph()
        hmtx[target] = (advance + int(hmtx[sharp][0] * SHARP_SCALE), 0)

    # Keep printable ASCII only; drop hinting and layout tables that refer to the old glyphs.
    options = subset.Options()
    options.name_IDs = []
    options.name_legacy = False
    options.hinting = False
    options.layout_features = []
    options.notdef_outline = True
    options.drop_tables += ["FFTM", "GDEF", "GPOS", "GSUB", "MATH", "kern"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=range(0x20, 0x7F))
    subsetter.subset(font)

    notice = notice_text(notice_path)
    name = font["name"]
    name.names = []
    for name_id, text in (
        (0, notice),
        (1, FAMILY),
        (2, "Regular"),
        (3, FAMILY),
        (4, FAMILY),
        (5, "Version 0.2"),
        (6, POSTSCRIPT),
        (13, notice),
    ):
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    font["OS/2"].fsSelection = 0x40  # regular
    font["OS/2"].achVendID = "    "
    font["head"].created = FIXED_TIME
    font["head"].modified = FIXED_TIME
    font["post"].formatType = 2.0
    font.save(output, reorderTables=True)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
