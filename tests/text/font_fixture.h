// Builds font and static text definition bodies for the text tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "authoring/bit_writer.h"
#include "format/tag_reader.h"
#include "text/font_definition.h"
#include "text/font_catalog.h"

namespace qvz::test {

struct FontRecipe {
    uint16_t id = 1;
    uint32_t flags = 0x8C;  // wide codes, wide offsets, layout
    std::string name = "Serif";
    std::vector<std::vector<uint8_t>> glyphs;  // shape record bytes
    std::vector<uint16_t> codes;
    uint16_t ascent = 800;
    uint16_t descent = 200;
    std::vector<uint16_t> advances;
};

// Glyph shape records: closed outlines of straight lines, filled with fill
// index 1 on the right-hand side.
class GlyphWriter {
public:
    GlyphWriter() {
        w_.WriteBits(1, 4);  // fill index bits
        w_.WriteBits(0, 4);  // line index bits
    }
    // Moves to the first point and draws through the others back to it.
    GlyphWriter& Polygon(std::initializer_list<Point> points) {
        const Point* first = points.begin();
        w_.WriteBits(0, 1);
        w_.WriteBits(0x01 | 0x04, 5);  // move, fill 1
        w_.WriteBits(20, 5);
        w_.WriteSignedBits(first->x, 20);
        w_.WriteSignedBits(first->y, 20);
        w_.WriteBits(1, 1);  // fill 1 = index 1
        Point pen = *first;
        for (const Point* p = first + 1; p <= points.end(); ++p) {
            Point to = p == points.end() ? *first : *p;
            Line(to.x - pen.x, to.y - pen.y);
            pen = to;
        }
        return *this;
    }
    std::vector<uint8_t> Finish() {
        w_.WriteBits(0, 6);
        w_.FlushBits();
        return w_.TakeBytes();
    }

private:
    void Line(int32_t dx, int32_t dy) {
        w_.WriteBits(1, 1);
        w_.WriteBits(1, 1);
        w_.WriteBits(17 - 2, 4);
        w_.WriteBits(1, 1);  // general line
        w_.WriteSignedBits(dx, 17);
        w_.WriteSignedBits(dy, 17);
    }
    BitWriter w_;
};

// A square glyph of `side` units standing on the baseline at x = 0.
inline std::vector<uint8_t> SquareGlyph(int32_t side) {
    return GlyphWriter().Polygon({{0, -side}, {side, -side}, {side, 0}, {0, 0}}).Finish();
}

// The body of a code-48 record, font id first.
inline std::vector<uint8_t> FontForm2Body(const FontRecipe& recipe) {
    BitWriter w;
    w.WriteU16(recipe.id);
    w.WriteU8(recipe.flags & 0xFF);
    w.WriteU8(0);
    w.WriteU8(uint32_t(recipe.name.size()));
    w.WriteBytes(recipe.name.data(), recipe.name.size());
    uint32_t count = uint32_t(recipe.glyphs.size());
    w.WriteU16(count);
    bool wideOffsets = recipe.flags & FONT_WIDE_OFFSETS;
    uint32_t offset = (count + 1) * (wideOffsets ? 4 : 2);
    std::vector<uint32_t> offsets;
    for (const auto& g : recipe.glyphs) {
        offsets.push_back(offset);
        offset += uint32_t(g.size());
    }
    offsets.push_back(offset);
    for (uint32_t o : offsets) wideOffsets ? w.WriteU32(o) : w.WriteU16(o);
    for (const auto& g : recipe.glyphs) w.WriteBytes(g);
    for (uint16_t c : recipe.codes) recipe.flags & FONT_WIDE_CODES ? w.WriteU16(c) : w.WriteU8(c);
    if (recipe.flags & FONT_LAYOUT) {
        w.WriteU16(recipe.ascent);
        w.WriteU16(recipe.descent);
        w.WriteU16(0);
        for (uint16_t a : recipe.advances) w.WriteU16(a);
    }
    return w.TakeBytes();
}

// The view a dictionary entry gives of a font record body (font id first):
// the offset table onward, with the second form's flags and glyph count.
inline FontDefinition FontView(const std::vector<uint8_t>& body, int32_t code = 48) {
    FontDefinition font;
    font.data = body.data();
    font.end = int32_t(body.size());
    font.definingCode = code;
    TagReader reader;
    reader.Attach(body.data(), font.end);
    reader.ReadU16();
    if (code == 48) {
        font.fontFlags = uint16_t(reader.ReadU16());
        reader.Skip(int32_t(reader.ReadU8()));
        font.glyphCount = uint16_t(reader.ReadU16());
    }
    font.position = reader.position;
    return font;
}

// A catalog of fonts by name and style, without exports.
class NamedFonts : public FontCatalog {
public:
    void Add(const char* name, uint32_t styleBits, const FontDefinition& font) {
        fonts_[std::to_string(styleBits) + name] = font;
    }
    bool FindStyled(const char* name, uint32_t styleBits, FontDefinition* font) const override {
        auto found = fonts_.find(std::to_string(styleBits) + name);
        if (found == fonts_.end()) return false;
        *font = found->second;
        return true;
    }

private:
    std::map<std::string, FontDefinition> fonts_;
};

}  // namespace qvz::test
