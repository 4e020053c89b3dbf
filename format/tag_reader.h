// The cursor over a record stream: record framing plus the little-endian and
// most-significant-bit-first field readers. Every field reader is bounded by
// recordEnd: a read past it yields zeros and sets the sticky `overrun` flag,
// so no byte outside [data, data + recordEnd) is ever touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/sound_start.h"
#include "geom/types.h"

namespace qvz {

struct TagReader {
    const uint8_t* data = nullptr;
    int32_t position = 0;
    uint32_t bitBuffer = 0;
    uint32_t bitsLeft = 0;
    int32_t recordStart = 0;
    int32_t recordEnd = 0;
    int32_t recordCode = 0;
    // Set when a field reader wanted bytes at or past recordEnd; cleared by
    // a successful ReadRecordHeader or by the caller.
    bool overrun = false;

    // Points the reader at a block of `length` bytes whose fields (not
    // records) are read directly: recordEnd becomes the block's end.
    void Attach(const uint8_t* bytes, int32_t length);

    // Frames the record at `position`, given that bytes up to `limit` are
    // held. Returns the code with `position` at the body, or -1 with
    // `position` unchanged when the record is not complete.
    int32_t ReadRecordHeader(int32_t limit);

    uint32_t ReadU8();
    uint32_t ReadU16();
    uint32_t ReadU32();
    int32_t ReadBytes(void* destination, int32_t maximum);
    void Skip(int32_t count);
    int32_t BytesLeft() const { return position < recordEnd ? recordEnd - position : 0; }

    void AlignBits() {
        bitBuffer = 0;
        bitsLeft = 0;
    }
    uint32_t ReadBits(uint32_t n);
    int32_t ReadSignedBits(uint32_t n);

    Rect ReadRect();
    Matrix ReadMatrix();
    ColorTransform ReadColorTransform(bool withAlpha);
    RGBA ReadRGBA(bool withAlpha);
    RenderColor ReadRenderColor(bool withAlpha);

    // A zero-terminated string inside the stream; "" (and overrun) when no
    // zero byte comes before recordEnd.
    const char* ReadString();
    // An owned copy from NewText (FreeBlock it), or null on exhaustion.
    char* ReadStringCopy();

    // Reads sound-start parameters into `target`, or only skips them when
    // `target` is null. Envelope points past the eighth are skipped.
    void ReadSoundStart(SoundStartParams* target);

private:
    uint32_t FetchByte();
};

}  // namespace qvz
