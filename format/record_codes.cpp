// Names of the record codes, shared by the dump tool, the compiler and
// diagnostics.
#include "format/record_codes.h"

#include <cstring>

namespace qvz {

namespace {

// Maps record codes to names and back through one table, and says which records take the long
// header. Both lookups scan the table from the top and stop at the first match, so one row serves
// both directions. A code added to the enum needs its row here too: without one the program still
// compiles, but neither lookup finds it.
struct CodeName {
    int32_t code;
    const char* name;
};

constexpr CodeName CODE_NAMES[] = {
    {TAG_TIMELINE_END, "TIMELINE_END"},
    {TAG_FRAME_END, "FRAME_END"},
    {TAG_SHAPE_FORM1, "SHAPE_FORM1"},
    {TAG_DROP_CHARACTER, "DROP_CHARACTER"},
    {TAG_PLACE_SIMPLE, "PLACE_SIMPLE"},
    {TAG_REMOVE_WITH_ID, "REMOVE_WITH_ID"},
    {TAG_BITMAP_JPEG_SHARED, "BITMAP_JPEG_SHARED"},
    {TAG_BUTTON_FORM1, "BUTTON_FORM1"},
    {TAG_SHARED_JPEG_TABLES, "SHARED_JPEG_TABLES"},
    {TAG_BACKGROUND_COLOUR, "BACKGROUND_COLOUR"},
    {TAG_FONT_FORM1, "FONT_FORM1"},
    {TAG_TEXT_FORM1, "TEXT_FORM1"},
    {TAG_FRAME_ACTIONS, "FRAME_ACTIONS"},
    {TAG_FONT_NAME_STYLE, "FONT_NAME_STYLE"},
    {TAG_SOUND_DATA, "SOUND_DATA"},
    {TAG_PLAY_SOUND, "PLAY_SOUND"},
    {TAG_BUTTON_SOUNDS, "BUTTON_SOUNDS"},
    {TAG_STREAM_HEADER_FORM1, "STREAM_HEADER_FORM1"},
    {TAG_STREAM_CHUNK, "STREAM_CHUNK"},
    {TAG_BITMAP_ZLIB, "BITMAP_ZLIB"},
    {TAG_BITMAP_JPEG_OWN_TABLES, "BITMAP_JPEG_OWN_TABLES"},
    {TAG_SHAPE_FORM2, "SHAPE_FORM2"},
    {TAG_BUTTON_COLOUR, "BUTTON_COLOUR"},
    {TAG_PLACE_FLAGGED, "PLACE_FLAGGED"},
    {TAG_REMOVE_AT_DEPTH, "REMOVE_AT_DEPTH"},
    {TAG_SHAPE_FORM3, "SHAPE_FORM3"},
    {TAG_TEXT_FORM2, "TEXT_FORM2"},
    {TAG_BUTTON_FORM2, "BUTTON_FORM2"},
    {TAG_BITMAP_JPEG_ALPHA, "BITMAP_JPEG_ALPHA"},
    {TAG_BITMAP_ZLIB_ALPHA, "BITMAP_ZLIB_ALPHA"},
    {TAG_EDIT_FIELD, "EDIT_FIELD"},
    {TAG_CLIP_DEFINITION, "CLIP_DEFINITION"},
    {TAG_FRAME_NAME, "FRAME_NAME"},
    {TAG_STREAM_HEADER_FORM2, "STREAM_HEADER_FORM2"},
    {TAG_MORPH, "MORPH"},
    {TAG_FONT_FORM2, "FONT_FORM2"},
    {TAG_EXPORT_NAMES, "EXPORT_NAMES"},
    {TAG_IMPORT_NAMES, "IMPORT_NAMES"},
};

}  // namespace

// The result points at a string literal, so it stays valid for the whole run and must not be
// freed.
const char* RecordCodeName(int32_t code) {
    for (const CodeName& entry : CODE_NAMES)
        if (entry.code == code) return entry.name;
    return nullptr;
}

// Matches the exact spelling in the table: FRAME_END gives 1, while frame_end or TAG_FRAME_END
// gives -1. The name must not be null, since strcmp reads it.
int32_t RecordCodeFromName(const char* name) {
    for (const CodeName& entry : CODE_NAMES)
        if (std::strcmp(entry.name, name) == 0) return entry.code;
    // Zero cannot mark a miss, because it is TAG_TIMELINE_END.
    return -1;
}

// ReadRecordHeader does not consult this and accepts either header for these codes, so the rule
// binds whoever writes records.
bool RecordNeedsLongHeader(int32_t code) {
    switch (code) {
        case TAG_BITMAP_JPEG_SHARED:
        case TAG_BITMAP_ZLIB:
        case TAG_BITMAP_JPEG_OWN_TABLES:
        case TAG_BITMAP_JPEG_ALPHA:
        case TAG_BITMAP_ZLIB_ALPHA:
            return true;
        default:
            return false;
    }
}

}  // namespace qvz
