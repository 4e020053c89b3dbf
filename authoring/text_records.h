// Font and static-text records for the compiler: a font embedded from a real
// font file (its glyph outlines for the characters a movie needs) and static
// texts laid out with that font's advances.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geom/types.h"

namespace qvz {

// What a compiled text needs of an embedded font: glyph index and advance
// (1024 units to the em) by character code.
struct EmbeddedFont {
    std::map<uint16_t, uint16_t> glyphOf;
    std::vector<uint16_t> advances;
};

struct FontRecordRequest {
    uint16_t id = 0;
    std::string path;
    std::string name;
    bool bold = false;
    bool italic = false;
    std::string characters;  // code-page bytes
};

// The body of a second-form font record with its layout block. False with a
// message when the font file cannot be read.
bool BuildFontRecord(const FontRecordRequest& request, std::vector<uint8_t>& body,
                     EmbeddedFont& font, std::string& message);

struct TextRecordRequest {
    uint16_t id = 0;
    Rect bounds;
    uint16_t fontId = 0;
    int32_t height = 0;  // twips
    RGBA colour = 0;
    int32_t x = 0;  // twips, the first glyph's origin on the baseline
    int32_t y = 0;
    std::string text;
};

// The body of a first-form static text record: one style record and one run
// of glyphs. False with a message when a character is not in the font.
bool BuildTextRecord(const TextRecordRequest& request, const EmbeddedFont& font,
                     std::vector<uint8_t>& body, std::string& message);

}  // namespace qvz
