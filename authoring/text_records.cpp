// Builds font records from FreeType outlines and static texts laid out
// glyph by glyph with the font's advances scaled to the text height.
#include "authoring/text_records.h"

#include <algorithm>
#include <set>

#include "authoring/bit_writer.h"
#include "platform/font_outlines.h"
#include "text/font_definition.h"

namespace qvz {

namespace {

// Encodes a font and a text set in it as two record bodies. BuildFontRecord has to run first:
// besides the bytes it fills an EmbeddedFont with glyph indices and advances, which
// BuildTextRecord uses to turn characters into indices and spacing. On failure both set `message`
// and leave `body` as it was.
constexpr uint32_t FONT_EM_UNITS = 1024;
// A style record: the top bit set, then what it carries.
constexpr uint32_t TEXT_STYLE_RECORD = 0x80;
constexpr uint32_t TEXT_HAS_FONT = 0x08;
constexpr uint32_t TEXT_HAS_COLOUR = 0x04;
constexpr uint32_t TEXT_HAS_Y = 0x02;
constexpr uint32_t TEXT_HAS_X = 0x01;
// The count of a run is written as one byte, and a set top bit marks a style record, so seven bits
// remain for it.
constexpr size_t MAX_GLYPHS_PER_RUN = 127;

// Gives 1 for 0, unlike the function of the same name in source_values. The test on 32 comes
// first, since a shift by the full width is undefined.
uint32_t UnsignedBitsFor(uint32_t value) {
    uint32_t bits = 1;
    while (bits < 32 && (value >> bits) != 0) bits++;
    return bits;
}

}  // namespace

bool BuildFontRecord(const FontRecordRequest& request, std::vector<uint8_t>& body,
                     EmbeddedFont& font, std::string& message) {
    std::set<uint16_t> unique;
    // Cast through uint8_t first, or a character from 0x80 up could be sign-extended to 0xFFxx.
    // The set sorts and drops repeats, so `banana` gives a, b, n.
    for (char c : request.characters) unique.insert(uint16_t(uint8_t(c)));
    std::vector<uint16_t> codes(unique.begin(), unique.end());
    OutlineFontData outlines;
    if (codes.empty() ||
        !ExportFontOutlines(request.path.c_str(), codes.data(), int32_t(codes.size()), false, &outlines)) {
        message = codes.empty() ? "the font needs at least one character" : "cannot read the font file";
        return false;
    }
    BitWriter w;
    w.WriteU16(request.id);
    uint32_t flags = FONT_LAYOUT | FONT_WIDE_OFFSETS | FONT_WIDE_CODES;
    if (request.bold) flags |= FONT_BOLD;
    if (request.italic) flags |= FONT_ITALIC;
    w.WriteU8(flags);
    w.WriteU8(0);
    std::string name = request.name.substr(0, 255);
    w.WriteU8(uint32_t(name.size()));
    w.WriteBytes(name.data(), name.size());
    uint32_t count = uint32_t(outlines.glyphs.size());
    w.WriteU16(count);
    // Offsets count from the start of this table, which has one entry more than there are glyphs;
    // the last marks the end of the shapes. Three glyphs of 10, 12 and 8 bytes give 16, 26, 38 and
    // 46.
    uint32_t offset = (count + 1) * 4;
    for (const OutlineGlyph& glyph : outlines.glyphs) {
        w.WriteU32(offset);
        offset += uint32_t(glyph.records.size());
    }
    w.WriteU32(offset);
    for (const OutlineGlyph& glyph : outlines.glyphs) w.WriteBytes(glyph.records);
    font = EmbeddedFont();
    for (uint32_t i = 0; i < count; i++) {
        w.WriteU16(outlines.glyphs[i].code);
        // The same index serves the shapes, the codes and `advances`, so the loops must keep one
        // order.
        font.glyphOf[outlines.glyphs[i].code] = uint16_t(i);
    }
    w.WriteU16(outlines.ascent);
    w.WriteU16(outlines.descent);
    w.WriteU16(0);  // leading
    for (const OutlineGlyph& glyph : outlines.glyphs) {
        w.WriteU16(glyph.advance);
        font.advances.push_back(glyph.advance);
    }
    body = w.TakeBytes();
    return true;
}

bool BuildTextRecord(const TextRecordRequest& request, const EmbeddedFont& font,
                     std::vector<uint8_t>& body, std::string& message) {
    std::vector<uint32_t> indices;
    std::vector<int32_t> advances;
    for (char c : request.text) {
        auto found = font.glyphOf.find(uint16_t(uint8_t(c)));
        if (found == font.glyphOf.end()) {
            message = std::string("the font has no glyph for '") + c + "'";
            return false;
        }
        indices.push_back(found->second);
        // Advances are in 1/1024 of the text height and the division drops the remainder: 600 at
        // height 240 gives 600 * 240 / 1024 = 140.
        int64_t units = font.advances[found->second];
        advances.push_back(int32_t(units * request.height / FONT_EM_UNITS));
    }
    if (indices.empty() || indices.size() > MAX_GLYPHS_PER_RUN) {
        message = "a text holds 1 to 127 characters";
        return false;
    }
    // One width serves the whole run, so the largest index decides it. The empty text was refused
    // above, as max_element would have nothing to point to.
    uint32_t indexBits = UnsignedBitsFor(*std::max_element(indices.begin(), indices.end()));
    uint32_t advanceBits = 1;
    for (int32_t a : advances) advanceBits = std::max(advanceBits, SignedBitsFor({a}));
    BitWriter w;
    w.WriteU16(request.id);
    w.WriteRect(request.bounds);
    w.WriteMatrix(Matrix{});
    w.WriteU8(indexBits);
    w.WriteU8(advanceBits);
    w.WriteU8(TEXT_STYLE_RECORD | TEXT_HAS_FONT | TEXT_HAS_COLOUR | TEXT_HAS_Y | TEXT_HAS_X);
    w.WriteU16(request.fontId);
    w.WriteRGBA(request.colour, false);
    w.WriteU16(uint32_t(request.x));
    w.WriteU16(uint32_t(request.y));
    w.WriteU16(uint32_t(request.height));
    w.WriteU8(uint32_t(indices.size()));
    for (size_t i = 0; i < indices.size(); i++) {
        w.WriteBits(indices[i], indexBits);
        w.WriteSignedBits(advances[i], advanceBits);
    }
    // Finishes the last partly used byte, so that the closing zero is a byte of its own.
    w.FlushBits();
    w.WriteU8(0);
    body = w.TakeBytes();
    return true;
}

}  // namespace qvz
