// The MPEG audio decoder of compression 2: an adapter that feeds a sound's
// or a block's bytes to libmpg123 in pieces and drains 16-bit PCM in the
// sound's own format. Skipping jumps over whole frames by their headers
// when the decoder wants input. A decoder that cannot be made, or that
// fails, produces silence but keeps the timing.
#pragma once

#include <cstdint>

#include "sound/sound_decoder.h"

struct mpg123_handle_struct;

namespace qvz {

constexpr int32_t MP3_OUTPUT_BYTES = 8192;
// Input bytes handed to the library at a time.
constexpr int32_t MP3_FEED_PIECE = 4096;

class Mp3Decoder final : public SoundDecoder {
public:
    Mp3Decoder();
    ~Mp3Decoder() override;
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    void Open(const SoundInfo& info, bool reset) override;
    void Decode(uint8_t* output, int32_t n) override;

    bool HasHandle() const { return handle_ != nullptr; }
    int64_t consumed() const { return consumed_; }

private:
    enum class Read { OUTPUT, NEED_INPUT, STOP, FATAL };
    Read ReadSome(int64_t wanted);
    void SkipWholeFrames(int64_t& bytesNeeded, int64_t& framesToSkip);
    bool FeedPiece();
    void SetOutputFormat();
    void Fail();

    SoundInfo info_;
    int64_t consumed_ = 0;
    uint8_t output_[MP3_OUTPUT_BYTES];
    mpg123_handle_struct* handle_ = nullptr;
    int32_t held_ = 0;
    int32_t taken_ = 0;
};

}  // namespace qvz
