// Glyph outlines taken from a font file through FreeType and written as
// glyph shape records (fill index 1, no line styles) in glyph units of 1024
// to the em, y downward, origin on the baseline. Authoring tools use it to
// embed a real font in a movie; codes are code-page codes as cells hold them.
#pragma once

#include <cstdint>
#include <vector>

namespace qvz {

struct OutlineGlyph {
    uint16_t code = 0;
    std::vector<uint8_t> records;
    uint16_t advance = 0;
};

struct OutlineFontData {
    uint16_t ascent = 0;
    uint16_t descent = 0;
    std::vector<OutlineGlyph> glyphs;  // ascending by code, one per code
};

// False when the file cannot be read as a scalable font. Codes the font has
// no glyph for get an empty outline; duplicate codes are kept once.
// `shiftJis` decodes double-byte codes as Shift-JIS, else the ANSI code page.
bool ExportFontOutlines(const char* fontPath, const uint16_t* codes, int32_t count, bool shiftJis,
                        OutlineFontData* out);

}  // namespace qvz
