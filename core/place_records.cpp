// Field layouts of the place and remove records. A record cut short of
// the fields its flags announce is refused as a whole.
#include "core/place_records.h"

#include "format/record_codes.h"

namespace qvz {

namespace {

// This form has no flags byte, so the flags are set here. The color transform is optional and
// recognized only by bytes remaining after the matrix.
bool ReadPlaceSimple(TagReader& reader, PlaceRecord& out) {
    PlaceRequest& request = out.request;
    out.characterId = reader.ReadU16();
    request.depth = int32_t(reader.ReadU16());
    request.matrix = reader.ReadMatrix();
    request.flags = PLACE_CHARACTER | PLACE_MATRIX;
    if (reader.BytesLeft() > 0) {
        request.colorTransform = reader.ReadColorTransform(false);
        request.flags |= PLACE_COLOR_TRANSFORM;
    }
    return !reader.overrun;
}

bool ReadPlaceFlagged(TagReader& reader, PlaceRecord& out) {
    PlaceRequest& request = out.request;
    // The fields follow in one fixed order without markers, so each announced field must be read,
    // in this order, for the next to be found.
    uint32_t flags = reader.ReadU8();
    request.flags = flags;
    request.depth = int32_t(reader.ReadU16());
    if (flags & PLACE_CHARACTER) out.characterId = reader.ReadU16();
    if (flags & PLACE_MATRIX) request.matrix = reader.ReadMatrix();
    if (flags & PLACE_COLOR_TRANSFORM) request.colorTransform = reader.ReadColorTransform(true);
    if (flags & PLACE_RATIO) request.ratio = reader.ReadU16();
    if (flags & PLACE_NAME) request.name = reader.ReadString();
    if (flags & PLACE_CLIP_DEPTH) request.clipDepth = reader.ReadU16();
    // Checked before the clip actions, because their start and length are taken from the reader's
    // position. They are not copied: the pointer is good only as long as the reader's data.
    if (reader.overrun) return false;
    if (flags & PLACE_CLIP_ACTIONS) {
        request.clipActions = reader.data + reader.position;
        request.clipActionsLength = reader.BytesLeft();
    }
    return true;
}

}  // namespace

bool ReadPlaceRecord(TagReader& reader, int32_t code, PlaceRecord& out) {
    // Clears values from an earlier record, and the overrun flag with them, so that only this
    // record decides the result. After false, out may be partly filled.
    out = PlaceRecord();
    reader.overrun = false;
    if (code == TAG_PLACE_SIMPLE) return ReadPlaceSimple(reader, out);
    if (code == TAG_PLACE_FLAGGED) return ReadPlaceFlagged(reader, out);
    return false;
}

bool ReadRemoveRecord(TagReader& reader, int32_t code, int32_t& depth) {
    reader.overrun = false;
    // The id must still be read, since the depth comes after it.
    if (code == TAG_REMOVE_WITH_ID)
        reader.ReadU16();  // the character id is not needed
    else if (code != TAG_REMOVE_AT_DEPTH)
        return false;
    depth = int32_t(reader.ReadU16());
    return !reader.overrun;
}

}  // namespace qvz
