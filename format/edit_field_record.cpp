// ReadEditFieldRecord: the optional fields in record order.
#include "format/edit_field_record.h"

#include <cstring>

namespace qvz {

namespace {

// A zero-terminated string, or the bytes up to the record's end.
RecordText ReadRecordText(TagReader& reader) {
    int32_t left = reader.BytesLeft();
    RecordText text;
    if (left <= 0) return text;
    const char* start = reinterpret_cast<const char*>(reader.data + reader.position);
    const void* zero = memchr(start, 0, size_t(left));
    text.bytes = start;
    // The zero is skipped but not counted: two letters and a zero give length 2 and move the
    // cursor by 3. Without a zero, all the bytes left are taken.
    text.length = zero ? int32_t(static_cast<const char*>(zero) - start) : left;
    reader.Skip(zero ? text.length + 1 : left);
    return text;
}

}  // namespace

bool ReadEditFieldRecord(TagReader& reader, EditFieldRecord* record) {
    EditFieldRecord& r = *record;
    r.flags = reader.ReadU16();
    if (r.flags & EDIT_HAS_FONT) {
        r.fontId = uint16_t(reader.ReadU16());
        r.fontHeight = uint16_t(reader.ReadU16());
    }
    // The order of the fields is fixed by the record, not by the flag values: colour comes before
    // the maximum length although its bit is higher.
    if (r.flags & EDIT_HAS_COLOR) r.color = reader.ReadRGBA(true);
    if (r.flags & EDIT_HAS_MAX_LENGTH) r.maxLength = uint16_t(reader.ReadU16());
    if (r.flags & EDIT_HAS_LAYOUT) {
        r.alignment = uint8_t(reader.ReadU8());
        r.leftMargin = uint16_t(reader.ReadU16());
        r.rightMargin = uint16_t(reader.ReadU16());
        // Indent and leading are signed: 0xFFFF reads as -1.
        r.indent = int16_t(reader.ReadU16());
        r.leading = int16_t(reader.ReadU16());
    }
    // Taken before the strings, so a string that ends at the record's end without a zero does not
    // count as missing.
    bool complete = !reader.overrun;
    r.variableName = ReadRecordText(reader);
    if (r.flags & EDIT_HAS_TEXT) r.initialText = ReadRecordText(reader);
    return complete;
}

}  // namespace qvz
