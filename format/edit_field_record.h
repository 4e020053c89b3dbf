// The edit text field definition record (code 37) after its id and bounds:
// the flags, the optional font, colour, maximum length and layout fields,
// the variable name and the initial text. Reading is bounded by the
// record's end; a string that reaches the end without its zero ends there.
#pragma once

#include <cstdint>

#include "format/tag_reader.h"
#include "geom/types.h"

namespace qvz {

constexpr uint32_t EDIT_HAS_FONT = 0x0001;
constexpr uint32_t EDIT_HAS_MAX_LENGTH = 0x0002;
constexpr uint32_t EDIT_HAS_COLOR = 0x0004;
constexpr uint32_t EDIT_READ_ONLY = 0x0008;
constexpr uint32_t EDIT_PASSWORD = 0x0010;
constexpr uint32_t EDIT_MULTILINE = 0x0020;
constexpr uint32_t EDIT_WORD_WRAP = 0x0040;
constexpr uint32_t EDIT_HAS_TEXT = 0x0080;
constexpr uint32_t EDIT_OUTLINES = 0x0100;
constexpr uint32_t EDIT_HTML = 0x0200;
constexpr uint32_t EDIT_BORDER = 0x0800;
constexpr uint32_t EDIT_NO_SELECT = 0x1000;
constexpr uint32_t EDIT_HAS_LAYOUT = 0x2000;

// Bytes inside the movie buffer, not zero-terminated where the record ends.
struct RecordText {
    const char* bytes = "";
    int32_t length = 0;
};

struct EditFieldRecord {
    uint32_t flags = 0;
    uint16_t fontId = 0;
    uint16_t fontHeight = 0;  // twips
    RGBA color = 0xFF000000;
    uint16_t maxLength = 0;   // 0: no limit
    uint8_t alignment = 0;
    uint16_t leftMargin = 0;
    uint16_t rightMargin = 0;
    int16_t indent = 0;
    int16_t leading = 0;
    RecordText variableName;
    RecordText initialText;
};

// Reads from the flags on (the reader is just past the bounds). Fields the
// record is too short for stay at their defaults; true when nothing was
// missing.
bool ReadEditFieldRecord(TagReader& reader, EditFieldRecord* record);

}  // namespace qvz
