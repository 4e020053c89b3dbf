// The vocabulary of the movie file: every record code the player knows.
#pragma once

#include <cstdint>

namespace qvz {

enum RecordCode : int32_t {
    TAG_TIMELINE_END = 0,
    TAG_FRAME_END = 1,
    TAG_SHAPE_FORM1 = 2,
    TAG_DROP_CHARACTER = 3,
    TAG_PLACE_SIMPLE = 4,
    TAG_REMOVE_WITH_ID = 5,
    TAG_BITMAP_JPEG_SHARED = 6,
    TAG_BUTTON_FORM1 = 7,
    TAG_SHARED_JPEG_TABLES = 8,
    TAG_BACKGROUND_COLOUR = 9,
    TAG_FONT_FORM1 = 10,
    TAG_TEXT_FORM1 = 11,
    TAG_FRAME_ACTIONS = 12,
    TAG_FONT_NAME_STYLE = 13,
    TAG_SOUND_DATA = 14,
    TAG_PLAY_SOUND = 15,
    TAG_BUTTON_SOUNDS = 17,
    TAG_STREAM_HEADER_FORM1 = 18,
    TAG_STREAM_CHUNK = 19,
    TAG_BITMAP_ZLIB = 20,
    TAG_BITMAP_JPEG_OWN_TABLES = 21,
    TAG_SHAPE_FORM2 = 22,
    TAG_BUTTON_COLOUR = 23,
    TAG_PLACE_FLAGGED = 26,
    TAG_REMOVE_AT_DEPTH = 28,
    TAG_SHAPE_FORM3 = 32,
    TAG_TEXT_FORM2 = 33,
    TAG_BUTTON_FORM2 = 34,
    TAG_BITMAP_JPEG_ALPHA = 35,
    TAG_BITMAP_ZLIB_ALPHA = 36,
    TAG_EDIT_FIELD = 37,
    TAG_CLIP_DEFINITION = 39,
    TAG_FRAME_NAME = 43,
    TAG_STREAM_HEADER_FORM2 = 45,
    TAG_MORPH = 46,
    TAG_FONT_FORM2 = 48,
    TAG_EXPORT_NAMES = 56,
    TAG_IMPORT_NAMES = 57,
};

// The record's name without its prefix ("FRAME_END"), or null for a code
// the player does not know.
const char* RecordCodeName(int32_t code);

// Looks a name up the other way; -1 when unknown.
int32_t RecordCodeFromName(const char* name);

// Bitmap records are always written with the long (6-byte) header.
bool RecordNeedsLongHeader(int32_t code);

}  // namespace qvz
