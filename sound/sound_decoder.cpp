// The raw decoder and the decoder factory.
#include "sound/sound_decoder.h"

#include <cstring>

#include "sound/adpcm_decoder.h"
#include "sound/mp3_decoder.h"

namespace qvz {

void RawDecoder::Open(const SoundInfo& info, bool reset) {
    (void)reset;  // raw samples carry no state across blocks
    info_ = info;
    frameSize_ = FrameSize(info.format);
    // Every block is read from its own first frame, whatever `reset` says.
    produced_ = 0;
}

void RawDecoder::Decode(uint8_t* output, int32_t n) {
    if (n <= 0) return;
    if (output) {
        // A trailing partial frame is dropped. With 10 bytes of 16-bit stereo there are 2 frames,
        // so a request for 5 copies 2 and writes 3 of silence. After a skip past the end `held` is
        // negative and nothing is copied.
        int64_t held = info_.dataLength / frameSize_ - produced_;
        int64_t copied = held <= 0 ? 0 : (held < n ? held : n);
        if (copied > 0) {
            std::memcpy(output, info_.data + produced_ * frameSize_, size_t(copied) * size_t(frameSize_));
        }
        FillSilence(output + copied * frameSize_, n - copied, info_.format);
    }
    // The count advances by the full request, even for skipped or silent frames, so the position
    // keeps time with the caller.
    produced_ += n;
}

SoundDecoder* MakeDecoder(uint32_t format) {
    switch (Compression(format)) {
        case SOUND_RAW:
        case SOUND_RAW_LE:
            return NewPooledDecoder<RawDecoder>();
        case SOUND_ADPCM:
            return NewPooledDecoder<AdpcmDecoder>();
        case SOUND_MP3:
            return NewPooledDecoder<Mp3Decoder>();
        default:
            return nullptr;
    }
}

void DestroyDecoder(SoundDecoder* decoder) {
    if (!decoder) return;
    decoder->~SoundDecoder();
    FreeBlock(decoder);
}

}  // namespace qvz
