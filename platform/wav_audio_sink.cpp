// The WAV writer sink: a queue of played buffers drained at 44.1 frames per
// virtual millisecond.
#include "platform/wav_audio_sink.h"

#include <cstring>

namespace qvz {

namespace {

// Plays queued PCM buffers into a WAV file and a tap, paced by a virtual clock. AdvanceTo drives
// it: for each millisecond it sets the clock, PlayUntil drains the queue up to the frame due by
// then, and the service callback may run after that. Write stores only the caller's pointer, so
// the bytes have to stay valid until they are played. The header goes out first with a data size
// of zero, and Finish rewrites it.
constexpr int32_t WAV_RATE = 44100;
constexpr int32_t WAV_FRAME = 4;

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace

WavAudioSink::WavAudioSink(const char* path, VirtualClock& clock, PlayedSoundTap* tap)
    : clock_(clock), tap_(tap), fileWanted_(path != nullptr) {
    if (path) file_ = std::fopen(path, "wb");
    if (file_ && !WriteHeader(0)) failed_ = true;
}

WavAudioSink::~WavAudioSink() { Finish(); }

bool WavAudioSink::WriteHeader(uint32_t dataBytes) {
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    PutU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, 2);
    PutU32(h + 24, WAV_RATE);
    PutU32(h + 28, WAV_RATE * WAV_FRAME);
    PutU16(h + 32, WAV_FRAME);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
    return std::fwrite(h, 1, sizeof h, file_) == sizeof h;
}

bool WavAudioSink::Finish() {
    if (!file_) return !failed_;
    uint64_t bytes = uint64_t(framesWritten_) * WAV_FRAME;
    // The cap leaves room for the 36 added in the header: 0xFFFFFFD0 + 36 = 0xFFFFFFF4 still fits
    // 32 bits.
    uint32_t dataBytes = bytes > 0xFFFFFFD0u ? 0xFFFFFFD0u : uint32_t(bytes);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || !WriteHeader(dataBytes)) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

bool WavAudioSink::Open(const PcmFormat& format, BufferDoneFn done, void* user) {
    if (format.rate != WAV_RATE || format.channels != 2 || format.bits != 16) return false;
    open_ = true;
    done_ = done;
    doneUser_ = user;
    head_ = count_ = 0;
    headOffset_ = 0;
    return true;
}

void WavAudioSink::Write(int32_t index, const uint8_t* bytes, uint32_t length) {
    if (!open_ || count_ == QUEUE_SIZE) return;
    // The length is cut to whole frames, so 1023 bytes become 1020 and PlayUntil can end exactly
    // on the buffer's end.
    queue_[(head_ + count_) % QUEUE_SIZE] = {index, bytes, length - length % WAV_FRAME};
    count_++;
}

void WavAudioSink::Reset() {
    head_ = count_ = 0;
    headOffset_ = 0;
}

void WavAudioSink::Close() {
    Reset();
    open_ = false;
}

bool WavAudioSink::StartService(int32_t periodMs, ServiceFn service, void* user) {
    service_ = service;
    serviceUser_ = user;
    period_ = periodMs > 0 ? periodMs : 1;
    nextService_ = clock_.NowMs() + period_;
    return true;
}

void WavAudioSink::StopService() { service_ = nullptr; }

void WavAudioSink::WriteFrames(const uint8_t* bytes, int64_t frames) {
    if (frames <= 0) return;
    // Counted before the file is looked at, so playback keeps pace with the clock without a file
    // or after a write error.
    framesWritten_ += frames;
    if (tap_) tap_->Played(bytes, frames);
    if (!file_ || failed_) return;
    size_t size = size_t(frames) * WAV_FRAME;
    if (bytes) {
        if (std::fwrite(bytes, 1, size, file_) != size) failed_ = true;
        return;
    }
    static const uint8_t zeros[1024] = {};
    while (size > 0) {
        size_t k = size < sizeof zeros ? size : sizeof zeros;
        if (std::fwrite(zeros, 1, k, file_) != k) failed_ = true;
        size -= k;
    }
}

void WavAudioSink::PlayUntil(int64_t frame) {
    while (framesWritten_ < frame) {
        int64_t wanted = frame - framesWritten_;
        if (count_ == 0) {
            WriteFrames(nullptr, wanted);
            return;
        }
        Queued& q = queue_[head_];
        int64_t held = (q.length - headOffset_) / WAV_FRAME;
        int64_t k = held < wanted ? held : wanted;
        WriteFrames(q.bytes + headOffset_, k);
        headOffset_ += uint32_t(k * WAV_FRAME);
        if (headOffset_ >= q.length) {
            // The index is copied and the slot freed before the callback, which may queue a new
            // buffer or reset the queue.
            int32_t index = q.index;
            head_ = (head_ + 1) % QUEUE_SIZE;
            count_--;
            headOffset_ = 0;
            if (done_) done_(doneUser_, index);
        }
    }
}

void WavAudioSink::AdvanceTo(int64_t ms) {
    for (int64_t t = clock_.NowMs() + 1; t <= ms; t++) {
        clock_.Set(t);
        // Computed from the absolute time, so rounding never adds up: 1 ms gives frame 44, 10 ms
        // gives 441.
        PlayUntil(t * WAV_RATE / 1000);
        if (service_ && t >= nextService_) {
            // Moved on before the call, so a StartService made inside the callback keeps the time
            // it sets.
            nextService_ += period_;
            service_(serviceUser_);
        }
    }
}

}  // namespace qvz
