// The per-movie table from style key (one character 0x20 + style bits, then
// the font name) to font definition, and font lookup for a text format.
// The table owns copies of its keys and never holds two fonts under one key:
// the first font registered under a key keeps it.
#pragma once

#include <cstdint>

#include "text/font_definition.h"

namespace qvz {

struct TextFormat;

class FontNameTable {
public:
    FontNameTable() = default;
    FontNameTable(const FontNameTable&) = delete;
    FontNameTable& operator=(const FontNameTable&) = delete;
    ~FontNameTable() { Clear(); }

    // False when the key was present or its copy could not be made.
    bool Insert(const char* key, const FontDefinition* font);
    const FontDefinition* Find(const char* key) const;
    // Builds the key for `name` and `styleBits` (masked to FONT_STYLE_BITS).
    const FontDefinition* FindStyled(const char* name, uint32_t styleBits) const;
    void Clear();
    uint32_t Count() const { return count_; }

private:
    struct Node;
    static constexpr uint32_t BUCKETS = 64;
    Node* buckets_[BUCKETS] = {};
    uint32_t count_ = 0;
};

void RegisterFontName(FontNameTable& names, const FontDefinition* font, const char* name,
                      uint32_t styleBits);

// What a movie offers for finding a font by name: its table of exported
// names and its font name table. Fonts come back as views by value.
class FontCatalog {
public:
    virtual ~FontCatalog() = default;
    // True when `name` is exported; *isFont says whether the export is a
    // font, whose view is then in *font.
    virtual bool FindExport(const char* name, FontDefinition* font, bool* isFont) const {
        (void)name, (void)font, (void)isFont;
        return false;
    }
    // The font registered under the style key of `name` and `styleBits`.
    virtual bool FindStyled(const char* name, uint32_t styleBits, FontDefinition* font) const {
        (void)name, (void)styleBits, (void)font;
        return false;
    }
};

// A catalog over one font name table, without exports.
class TableFontCatalog : public FontCatalog {
public:
    bool FindStyled(const char* name, uint32_t styleBits, FontDefinition* font) const override;
    FontNameTable names;
};

// The font a format names in `catalog`; only fonts with a layout block
// count, since fields cannot measure without advances.
bool FindFormatFont(const FontCatalog& catalog, const TextFormat& format, FontDefinition* font);

}  // namespace qvz
