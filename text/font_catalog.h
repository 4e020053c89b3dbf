// Finding a text format's font in a movie: by export name first, then by
// style key (0x20 + style bits, then the name) in the movie's font table.
#pragma once

#include <cstdint>

#include "text/font_definition.h"

namespace qvz {

struct TextFormat;

// What a movie offers for finding a font by name: its table of exported
// names and its font table. Fonts come back as views by value.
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

// The font a format names in `catalog`; only fonts with a layout block
// count, since fields cannot measure without advances.
bool FindFormatFont(const FontCatalog& catalog, const TextFormat& format, FontDefinition* font);

}  // namespace qvz
