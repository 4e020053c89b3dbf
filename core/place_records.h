// Reading the place, remove and background records of a timeline into
// plain values, bounded by the record's end. The character is given by id;
// the timeline resolves it in its movie's dictionary.
#pragma once

#include <cstdint>

#include "core/display_list.h"
#include "format/tag_reader.h"

namespace qvz {

struct PlaceRecord {
    PlaceRequest request;
    uint32_t characterId = 0;
};

// Reads a TAG_PLACE_SIMPLE or TAG_PLACE_FLAGGED body at the reader's
// position; false when the record is shorter than its fields.
bool ReadPlaceRecord(TagReader& reader, int32_t code, PlaceRecord& out);
// Reads a TAG_REMOVE_WITH_ID or TAG_REMOVE_AT_DEPTH body.
bool ReadRemoveRecord(TagReader& reader, int32_t code, int32_t& depth);

}  // namespace qvz
