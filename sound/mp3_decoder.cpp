// The MPEG audio adapter over libmpg123 in feed mode. The library is asked
// for no more output than the caller still needs, so nothing decoded is
// left in our output buffer when a new block opens: it stays queued inside
// the library and comes out on the next read.
#include "sound/mp3_decoder.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>

#include "sound/mp3_frame_header.h"

namespace qvz {

namespace {

// Reads in a row that may announce a format without giving samples.
constexpr int MAX_FORMAT_ONLY_READS = 8;

mpg123_handle* MakeHandle() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = mpg123_init() == MPG123_OK; });
    if (!ready) return nullptr;
    int error = 0;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (!h) return nullptr;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Every frame's samples are output, as the movie's block counts assume.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    if (mpg123_open_feed(h) != MPG123_OK) {
        mpg123_delete(h);
        return nullptr;
    }
    return h;
}

}  // namespace

Mp3Decoder::Mp3Decoder() {
    // Tried twice, as a busy library may refuse one attempt.
    handle_ = MakeHandle();
    if (!handle_) handle_ = MakeHandle();
}

Mp3Decoder::~Mp3Decoder() {
    if (handle_) mpg123_delete(handle_);
}

void Mp3Decoder::Fail() {
    mpg123_delete(handle_);
    handle_ = nullptr;
}

void Mp3Decoder::SetOutputFormat() {
    // Output in the sound's own rate and channel count, 16-bit; the library
    // converts a stream that disagrees with its format byte.
    if (!handle_) return;
    mpg123_format_none(handle_);
    int channels = IsStereo(info_.format) ? MPG123_STEREO : MPG123_MONO;
    if (mpg123_format(handle_, SampleRate(info_.format), channels, MPG123_ENC_SIGNED_16) != MPG123_OK) Fail();
}

void Mp3Decoder::Open(const SoundInfo& info, bool reset) {
    bool formatChanged = (info.format & 0x0F) != (info_.format & 0x0F) || !info_.data;
    info_ = info;
    held_ = taken_ = 0;
    consumed_ = 0;
    if (handle_ && reset) {
        // Drops buffered input and decoding state (and a bit reservoir).
        mpg123_close(handle_);
        if (mpg123_open_feed(handle_) != MPG123_OK) Fail();
        formatChanged = true;
    }
    if (formatChanged) SetOutputFormat();
    Decode(nullptr, info.startDelay);
}

Mp3Decoder::Read Mp3Decoder::ReadSome(int64_t wanted) {
    size_t room = size_t(wanted < MP3_OUTPUT_BYTES ? wanted : MP3_OUTPUT_BYTES);
    size_t done = 0;
    int status = mpg123_read(handle_, output_, room, &done);
    held_ = int32_t(done);
    taken_ = 0;
    switch (status) {
        case MPG123_OK:
        case MPG123_NEW_FORMAT:
            return Read::OUTPUT;
        case MPG123_NEED_MORE:
            if (done > 0) return Read::OUTPUT;
            return Read::NEED_INPUT;
        case MPG123_DONE:
            return done > 0 ? Read::OUTPUT : Read::STOP;
        default:
            return Read::FATAL;
    }
}

void Mp3Decoder::SkipWholeFrames(int64_t& bytesNeeded, int64_t& framesToSkip) {
    const int fs = FrameSize(DecodedFormat(info_.format));
    while (framesToSkip > 0 && info_.dataLength - consumed_ >= 4) {
        const uint8_t* p = info_.data + consumed_;
        uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        Mp3FrameHeader header;
        ParseMp3FrameHeader(word, &header);
        int64_t s = Mp3FrameSamples(header);
        int64_t end = consumed_ + header.frameBits / 8;
        // Frames close to the target are decoded, for the bit reservoir.
        if (s == 0 || s + info_.startDelay >= framesToSkip || end > info_.dataLength) break;
        consumed_ = end;
        framesToSkip -= s;
        bytesNeeded -= s * fs;
    }
}

bool Mp3Decoder::FeedPiece() {
    int64_t left = info_.dataLength - consumed_;
    if (left <= 0) return false;
    int64_t k = left < MP3_FEED_PIECE ? left : MP3_FEED_PIECE;
    if (mpg123_feed(handle_, info_.data + consumed_, size_t(k)) != MPG123_OK) return false;
    consumed_ += k;
    return true;
}

void Mp3Decoder::Decode(uint8_t* output, int32_t n) {
    if (n <= 0) return;
    const int fs = FrameSize(DecodedFormat(info_.format));
    int64_t needed = int64_t(n) * fs;
    auto take = [&]() {
        int64_t k = held_ - taken_;
        if (k > needed) k = needed;
        if (k <= 0) return;
        if (output) {
            std::memcpy(output, output_ + taken_, size_t(k));
            output += k;
        }
        taken_ += int32_t(k);
        needed -= k;
        if (taken_ == held_) held_ = taken_ = 0;
    };
    take();
    int formatOnlyReads = 0;
    while (needed > 0 && handle_) {
        Read r = ReadSome(needed);
        if (r == Read::OUTPUT) {
            if (held_ > 0) {
                formatOnlyReads = 0;
                take();
                continue;
            }
            // A new format announced without samples: read again.
            if (++formatOnlyReads <= MAX_FORMAT_ONLY_READS) continue;
            break;
        }
        if (r == Read::NEED_INPUT) {
            int64_t framesToSkip = output ? 0 : needed / fs;
            if (framesToSkip > 0) SkipWholeFrames(needed, framesToSkip);
            if (needed <= 0 || !FeedPiece()) break;
            continue;
        }
        if (r == Read::FATAL) Fail();
        break;
    }
    // Whatever the data did not give is silence.
    if (output && needed > 0) std::memset(output, 0, size_t(needed));
}

}  // namespace qvz
