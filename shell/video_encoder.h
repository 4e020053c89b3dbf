// The video file writer: 32-bit images and 16-bit stereo 44100 Hz sound in,
// one container file out, through FFmpeg's libraries. The container comes
// from the file's extension, the codecs from the first encoder of each list
// that the installed libraries offer. Only video_encoder.cpp sees FFmpeg;
// a file that was not finished is removed, so a failed or abandoned export
// leaves nothing half-written behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/device_bitmap.h"
#include "shell/headless_options.h"

namespace qvz {

struct VideoContainer {
    const char* extension;  // with the dot, lower case
    const char* muxer;
    const char* const* videoEncoders;  // preferred first, null-terminated
    const char* const* audioEncoders;
};

// The container for `path`'s extension, or null when it names none.
const VideoContainer* FindVideoContainer(const std::string& path);

// An encoder's setting, by the libraries' own option name.
struct EncoderOption {
    const char* name;
    const char* value;
};
// The settings we encode with for an encoder of the lists above, ending in
// a null name (none for an encoder we do not know).
const EncoderOption* VideoEncoderOptions(const char* encoder);

struct VideoSettings {
    std::string path;
    int32_t width = 0;
    int32_t height = 0;
    FrameRate rate;  // pictures per second, exact
};

class VideoEncoder {
public:
    // Opens the file and both encoders; null with a one-line reason in
    // `error` when the extension, the encoders or the file fail.
    static std::unique_ptr<VideoEncoder> Open(const VideoSettings& settings, std::string& error);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // What is written, in one line: container, codecs, size, rates.
    const std::string& Description() const;
    // The libraries' names of the two encoders in use, as VideoEncoderOptions
    // takes them.
    const char* VideoEncoderName() const;
    const char* SoundEncoderName() const;
    // The next picture, shown for one frame at the settings' rate; the
    // bitmap is 32-bit at the settings' size.
    bool AddPicture(const DeviceBitmap& bitmap);
    // The next `frames` sample frames of 16-bit stereo 44100 Hz sound;
    // null `pcm` is silence.
    bool AddSound(const uint8_t* pcm, int64_t frames);
    // Drains both encoders and completes the file; false (the file removed)
    // on a write error.
    bool Finish();
    // The reason of the first failure, as one line.
    const std::string& Error() const;

private:
    struct State;
    explicit VideoEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qvz
