// Font families through fontconfig. Names reach fontconfig only as family
// values of a pattern, never as pattern text, so a name cannot add
// properties to a query.
#pragma once

#include <cstdint>
#include <string>

namespace qvz {

struct FontFile {
    std::string family;  // the matched font's first family name
    std::string path;
    int32_t index = 0;
    // What the file provides; a missing weight or slant is synthesised.
    bool bold = false;
    bool italic = false;
};

// True when some installed font has exactly this family (fontconfig's own
// comparison: case and spaces ignored). A match query would always answer
// with some font, so this lists fonts of the family instead.
bool FontConfigFamilyExists(const char* family);

// The best file for the family and style, or false when fontconfig has none
// at all. Substitution may pick another family for unknown names.
bool FontConfigMatch(const char* family, bool bold, bool italic, FontFile* file);

// Replaces the process's configuration with the one in `configFile` (only
// that file's folders are searched). For tests and for embedders that ship
// their own fonts; false when the file cannot be loaded.
bool UseFontConfigFile(const char* configFile);

}  // namespace qvz
