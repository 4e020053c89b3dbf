// fontconfig queries: family listing and style matching.
#include "platform/font_config.h"

#include <fontconfig/fontconfig.h>

namespace qvz {

namespace {

// Queries fontconfig in two ways, both starting from a pattern that holds just a family name:
// listing tells whether a family is present, and matching picks one file and copies its details
// out. The caller owns the pattern, may add properties to it and must destroy it. Queries pass a
// null configuration, meaning the process's current one, so loading a configuration file changes
// what later queries find.
FcPattern* FamilyPattern(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern && !FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family))) {
        FcPatternDestroy(pattern);
        return nullptr;
    }
    return pattern;
}

}  // namespace

bool FontConfigFamilyExists(const char* family) {
    if (!family || !*family || !FcInit()) return false;
    FcPattern* pattern = FamilyPattern(family);
    if (!pattern) return false;
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    bool exists = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return exists;
}

bool FontConfigMatch(const char* family, bool bold, bool italic, FontFile* file) {
    if (!FcInit()) return false;
    FcPattern* pattern = FamilyPattern(family ? family : "");
    if (!pattern) return false;
    // These properties guide the ranking and do not filter, so the match may still lack the
    // requested weight or slant.
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects a pattern that has been through both substitutions, which apply the
    // configured aliases and fill in unset properties.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    // Both pointers will refer to memory owned by the match, so the strings are copied into the
    // result before the match is destroyed.
    FcChar8* path = nullptr;
    FcChar8* matchedFamily = nullptr;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        file->path = reinterpret_cast<const char*>(path);
        bool named = FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch;
        file->family = named ? reinterpret_cast<const char*>(matchedFamily) : "";
        file->index = index;
        // Demibold (180) and heavier count as bold, medium (100) does not; oblique counts as
        // italic.
        file->bold = weight >= FC_WEIGHT_DEMIBOLD;
        file->italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return found;
}

bool UseFontConfigFile(const char* configFile) {
    FcConfig* config = FcConfigCreate();
    if (!config) return false;
    // The steps stop at the first failure, so the current configuration is replaced only after the
    // new one has loaded and its fonts are built.
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configFile), FcTrue) ||
        !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return false;
    }
    FcConfigDestroy(config);  // the current configuration holds its own reference
    return true;
}

}  // namespace qvz
