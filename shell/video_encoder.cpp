// The video file writer over FFmpeg's libraries, the only file that sees
// them. Pictures go BGRA -> YUV 4:2:0 through swscale into a frame of even
// size (an odd last column or row repeats its neighbour); sound goes through
// swresample into a FIFO that hands the audio encoder whole frames. Picture
// k has time k / rate and sound sample k has time k / 44100 s, both from 0,
// so the file keeps the two in step as the caller fed them.
#include "shell/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace qvz {

namespace {

// Turns pictures and 44100 Hz stereo sound into a video file whose container follows from the
// path's extension. Open builds a State that opens both encoders and then the file, and the public
// methods forward to it. AddPicture and AddSound convert their input and send it to an encoder,
// and Drain writes the packets that are ready. Finish must come last: it flushes what the
// resampler, the FIFO and the encoders still hold and completes the file. The first failure is
// kept in State and makes later additions and Finish fail.
constexpr int SOUND_RATE = 44100;
constexpr int SOUND_FRAME_BYTES = 4;
// Sound is converted in pieces of at most this many sample frames.
constexpr int SOUND_PIECE = 4096;

// Each list is in order of preference and ends in null; OpenEncoder moves to the next name when
// one is absent or does not open.
const char* const MP4_VIDEO[] = {"libx264", "mpeg4", nullptr};
const char* const MP4_AUDIO[] = {"aac", nullptr};
const char* const WEBM_VIDEO[] = {"libvpx-vp9", "libvpx", nullptr};
const char* const WEBM_AUDIO[] = {"libopus", "libvorbis", nullptr};
const char* const MKV_VIDEO[] = {"libx264", "libvpx-vp9", "mpeg4", nullptr};
// Not AAC first: Matroska keeps no record of its encoder delay, which would
// put the sound 1024 samples late.
const char* const MKV_AUDIO[] = {"libopus", "libvorbis", "aac", nullptr};

const VideoContainer CONTAINERS[] = {
    {".mp4", "mp4", MP4_VIDEO, MP4_AUDIO},
    {".webm", "webm", WEBM_VIDEO, WEBM_AUDIO},
    {".mkv", "matroska", MKV_VIDEO, MKV_AUDIO},
};

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The even size a 4:2:0 frame needs.
int32_t EvenUp(int32_t n) { return n + (n & 1); }

// OpenVideo reduces the rate first, so a whole rate has a denominator of 1: 2400/100 becomes 24/1
// and prints as 24 fps, while 30000/1001 prints as 29.970 fps (30000/1001).
std::string RateText(AVRational rate) {
    char text[64];
    if (rate.den == 1)
        std::snprintf(text, sizeof text, "%d fps", rate.num);
    else
        std::snprintf(text, sizeof text, "%.3f fps (%d/%d)", av_q2d(rate), rate.num, rate.den);
    return text;
}

}  // namespace

const VideoContainer* FindVideoContainer(const std::string& path) {
    size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a folder name, so clips.mp4/out has no
    // extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return nullptr;
    std::string extension = Lower(path.substr(dot));
    for (const VideoContainer& container : CONTAINERS)
        if (extension == container.extension) return &container;
    return nullptr;
}

// The lists are static and end in a null name, so the caller can keep the pointer and walk it
// without a null check. An encoder not in the table gets the empty list and so runs with its own
// defaults.
const EncoderOption* VideoEncoderOptions(const char* encoder) {
    static const EncoderOption X264[] = {{"preset", "fast"}, {"crf", "18"}, {nullptr, nullptr}};
    // For libvpx-vp9 a bit rate of 0 leaves crf as the sole quality control; for libvpx below, the
    // 2M rate is a ceiling on what its crf may spend.
    static const EncoderOption VP9[] = {{"crf", "31"},        {"b", "0"},       {"deadline", "good"},
                                        {"cpu-used", "4"},    {"row-mt", "1"},  {nullptr, nullptr}};
    static const EncoderOption VP8[] = {{"crf", "10"},     {"b", "2M"},      {"deadline", "good"},
                                        {"cpu-used", "4"}, {nullptr, nullptr}};
    // A fixed quantiser of 3 (the lambda is 3 * FF_QP2LAMBDA).
    static const EncoderOption MPEG4[] = {{"flags", "+qscale"}, {"global_quality", "354"}, {nullptr, nullptr}};
    static const EncoderOption AAC[] = {{"b", "160k"}, {nullptr, nullptr}};
    static const EncoderOption OPUS_VORBIS[] = {{"b", "128k"}, {nullptr, nullptr}};
    static const EncoderOption NONE[] = {{nullptr, nullptr}};
    static const struct {
        const char* name;
        const EncoderOption* options;
    } TABLE[] = {{"libx264", X264}, {"libvpx-vp9", VP9}, {"libvpx", VP8},        {"mpeg4", MPEG4},
                 {"aac", AAC},      {"libopus", OPUS_VORBIS}, {"libvorbis", OPUS_VORBIS}};
    for (const auto& entry : TABLE)
        if (std::strcmp(entry.name, encoder) == 0) return entry.options;
    return NONE;
}

// Holds everything one output file needs. The pointers start null and are filled in step by step
// while opening, so the destructor can clean up from whichever step the opening stopped at.
struct VideoEncoder::State {
    VideoSettings settings;
    std::string description;
    std::string error;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    uint8_t** converted = nullptr;  // resampler output, `convertedCapacity` frames
    int convertedCapacity = 0;
    int soundFrameSize = 0;
    // The next picture's time in ticks of 1 / rate; soundPts below counts samples at the encoder's
    // rate, which may differ from SOUND_RATE.
    int64_t picturePts = 0;
    int64_t soundPts = 0;
    bool fileOpen = false;
    bool headerWritten = false;
    bool finished = false;
    bool removable = false;  // the path is ours to remove on failure
    bool failed = false;

    ~State() {
        // The file is closed before the format context that holds pb is freed. A file still open
        // here was not completed by Finish, so the partial output is deleted where that is
        // allowed.
        if (fileOpen) {
            avio_closep(&format->pb);
            if (!finished && removable) std::remove(settings.path.c_str());
        }
        if (converted) av_freep(&converted[0]);
        av_freep(&converted);
        av_packet_free(&packet);
        av_frame_free(&sound);
        av_frame_free(&picture);
        if (fifo) av_audio_fifo_free(fifo);
        swr_free(&resampler);
        sws_freeContext(scaler);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        avformat_free_context(format);
    }

    // Only the first reason is kept, so the message names the cause and not its consequences. The
    // false result lets callers fail and return in one statement.
    bool Fail(const std::string& reason) {
        if (!failed) error = reason;
        failed = true;
        return false;
    }
    bool Fail(const std::string& what, int code) { return Fail(what + ": " + AvError(code)); }
    bool WriteFailed(int code) { return Fail("cannot write " + settings.path, code); }

    // The first encoder of `names` that the libraries offer and that opens
    // with `setUp`'s parameters.
    template <typename SetUp>
    AVCodecContext* OpenEncoder(const char* const* names, SetUp setUp, std::string& tried) {
        for (const char* const* name = names; *name; name++) {
            if (!tried.empty()) tried += ", ";
            tried += *name;
            const AVCodec* codec = avcodec_find_encoder_by_name(*name);
            if (!codec) continue;
            AVCodecContext* context = avcodec_alloc_context3(codec);
            if (!context) continue;
            // The parameters and the global-header flag must be in place before avcodec_open2
            // reads them. Formats with AVFMT_GLOBALHEADER keep the codec's setup data in the file
            // header instead of in the packets.
            setUp(codec, context);
            if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            AVDictionary* options = nullptr;
            for (const EncoderOption* option = VideoEncoderOptions(*name); option->name; option++)
                av_dict_set(&options, option->name, option->value, 0);
            int status = avcodec_open2(context, codec, &options);
            av_dict_free(&options);
            if (status >= 0) return context;
            avcodec_free_context(&context);
        }
        return nullptr;
    }

    bool OpenVideo(const VideoContainer& container) {
        AVRational rate = {settings.rate.numerator, settings.rate.denominator};
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
        std::string tried;
        video = OpenEncoder(
            container.videoEncoders,
            [&](const AVCodec*, AVCodecContext* context) {
                context->width = EvenUp(settings.width);
                context->height = EvenUp(settings.height);
                context->pix_fmt = AV_PIX_FMT_YUV420P;
                // One tick is one picture, so AddPicture can simply number the pictures: at 24
                // fps, picture 48 has time 2 s.
                context->time_base = av_inv_q(rate);
                context->framerate = rate;
                // These tags match what swscale produces from BGRA by default, BT.601 coefficients
                // in limited range. Changing one without the other would shift the colours on
                // playback.
                context->colorspace = AVCOL_SPC_SMPTE170M;
                context->color_range = AVCOL_RANGE_MPEG;
                context->thread_count = 0;
            },
            tried);
        if (!video) return Fail("no video encoder for " + std::string(container.extension) + " (tried " + tried + ")");
        videoStream = avformat_new_stream(format, nullptr);
        if (!videoStream) return Fail("out of memory for the video stream");
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = rate;
        videoStream->r_frame_rate = rate;
        int status = avcodec_parameters_from_context(videoStream->codecpar, video);
        if (status < 0) return Fail("video stream", status);
        // The converter works at the true size, not the even one, so the picture is not stretched:
        // 101 columns stay 101 and PadOddEdges fills the 102nd.
        scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width,
                                settings.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND,
                                nullptr, nullptr, nullptr);
        picture = av_frame_alloc();
        if (!scaler || !picture) return Fail("out of memory for the picture converter");
        picture->format = video->pix_fmt;
        picture->width = video->width;
        picture->height = video->height;
        status = av_frame_get_buffer(picture, 0);
        return status < 0 ? Fail("picture frame", status) : true;
    }

    bool OpenAudio(const VideoContainer& container) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        std::string tried;
        audio = OpenEncoder(
            container.audioEncoders,
            [&](const AVCodec* codec, AVCodecContext* context) {
                context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
                context->sample_rate = SOUND_RATE;
                // 44100 Hz is used if the encoder lists it, otherwise the first rate it lists:
                // libopus has no 44100 and runs at 48000. The resampler bridges the difference.
                if (codec->supported_samplerates) {
                    context->sample_rate = codec->supported_samplerates[0];
                    for (const int* r = codec->supported_samplerates; *r; r++)
                        if (*r == SOUND_RATE) context->sample_rate = SOUND_RATE;
                }
                av_channel_layout_copy(&context->ch_layout, &stereo);
                context->time_base = {1, context->sample_rate};
            },
            tried);
        if (!audio) return Fail("no sound encoder for " + std::string(container.extension) + " (tried " + tried + ")");
        audioStream = avformat_new_stream(format, nullptr);
        if (!audioStream) return Fail("out of memory for the sound stream");
        audioStream->time_base = audio->time_base;
        int status = avcodec_parameters_from_context(audioStream->codecpar, audio);
        if (status < 0) return Fail("sound stream", status);
        status = swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, audio->sample_rate,
                                     &stereo, AV_SAMPLE_FMT_S16, SOUND_RATE, 0, nullptr);
        if (status < 0 || (status = swr_init(resampler)) < 0) return Fail("sound converter", status);
        // A frame_size of 0 means the encoder takes frames of varying length, so 1024 is then just
        // a working size.
        soundFrameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        fifo = av_audio_fifo_alloc(audio->sample_fmt, 2, soundFrameSize * 2);
        // Room for one converted piece plus slack for samples the resampler held back. At 48000
        // Hz, 4096 frames become 4459 when rounded up, so the capacity is 4715.
        convertedCapacity = int(av_rescale_rnd(SOUND_PIECE, audio->sample_rate, SOUND_RATE, AV_ROUND_UP)) + 256;
        sound = av_frame_alloc();
        if (!fifo || !sound ||
            av_samples_alloc_array_and_samples(&converted, nullptr, 2, convertedCapacity, audio->sample_fmt, 0) < 0)
            return Fail("out of memory for the sound converter");
        sound->format = audio->sample_fmt;
        sound->sample_rate = audio->sample_rate;
        sound->nb_samples = soundFrameSize;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        status = av_frame_get_buffer(sound, 0);
        return status < 0 ? Fail("sound frame", status) : true;
    }

    bool OpenFile(const VideoContainer& container) {
        av_log_set_level(AV_LOG_ERROR);
        int status = avformat_alloc_output_context2(&format, nullptr, container.muxer, settings.path.c_str());
        if (status < 0 || !format) return Fail("no " + std::string(container.muxer) + " writer in the installed libraries");
        // Both encoders open before the file does, so a missing encoder leaves an existing file at
        // this path untouched.
        if (!OpenVideo(container) || !OpenAudio(container)) return false;
        struct stat info {};
        // This is decided before avio_open can create the file. A new path or a regular file may
        // be removed after a failure; a link, device or pipe stays. lstat is needed for that, as
        // stat would look through a link.
        removable = lstat(settings.path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
        // The path names a file: without the prefix a name such as
        // "pipe:1.mp4" or "http:x.mp4" would pick one of the libraries'
        // other protocols.
        status = avio_open(&format->pb, ("file:" + settings.path).c_str(), AVIO_FLAG_WRITE);
        if (status < 0) return WriteFailed(status);
        fileOpen = true;
        // Writing the header may change the streams' time bases, which is why Drain rescales each
        // packet.
        status = avformat_write_header(format, nullptr);
        if (status < 0) return WriteFailed(status);
        headerWritten = true;
        description = Describe(container);
        return true;
    }

    std::string Describe(const VideoContainer& container) const {
        char text[512];
        std::snprintf(text, sizeof text, "writing %s (%s): %s by %s, %dx%d at %s; %s by %s, %d Hz stereo",
                      settings.path.c_str(), container.extension + 1, avcodec_get_name(video->codec_id),
                      video->codec->name, video->width, video->height, RateText(video->framerate).c_str(),
                      avcodec_get_name(audio->codec_id), audio->codec->name, audio->sample_rate);
        return text;
    }

    // Writes every packet the encoder has ready.
    bool Drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            int status = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input and EOF that it is fully flushed; both end
            // the loop normally.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
            if (status < 0) return Fail("encoding", status);
            // Packets arrive timed in encoder ticks. With ticks of 1/24 s and a stream that counts
            // milliseconds, picture 3 moves from 3 to 125.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so it can be
            // reused without an unref. It may hold packets back to put the two streams in time
            // order.
            status = av_interleaved_write_frame(format, packet);
            if (status < 0) return WriteFailed(status);
            if (format->pb->error < 0) return WriteFailed(format->pb->error);
        }
    }

    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        // Draining after each send makes room for the next frame, so a full encoder is not
        // expected here. A null frame starts the encoder's flush, and Drain then reads until EOF.
        int status = avcodec_send_frame(codec, frame);
        if (status < 0) return Fail("encoding", status);
        return Drain(codec, stream);
    }

    // 4:2:0 chroma of an odd size already covers the even frame; the luma's
    // extra column and row repeat the last ones.
    void PadOddEdges() {
        uint8_t* luma = picture->data[0];
        int stride = picture->linesize[0];
        // The column goes before the row: the last row then already has its extra pixel when it is
        // copied, which fills the corner.
        if (settings.width & 1)
            for (int32_t y = 0; y < settings.height; y++)
                luma[y * stride + settings.width] = luma[y * stride + settings.width - 1];
        if (settings.height & 1)
            std::memcpy(luma + settings.height * stride, luma + (settings.height - 1) * stride,
                        size_t(picture->width));
    }

    bool AddPicture(const DeviceBitmap& bitmap) {
        if (failed) return false;
        if (bitmap.bitsPerPixel != 32 || bitmap.width != settings.width || bitmap.height != settings.height)
            return Fail("the picture is not a 32-bit image of the video's size");
        // The encoder may still hold a reference to the previous picture's buffer. This gives the
        // frame a buffer of its own, so pixels still being encoded are not overwritten.
        int status = av_frame_make_writable(picture);
        if (status < 0) return Fail("picture frame", status);
        const uint8_t* rows[1] = {RowAt(bitmap, 0)};
        // In a bottom-up bitmap each following row lies earlier in memory, so the stride is
        // negated.
        int strides[1] = {bitmap.bottomUp ? -bitmap.stride : bitmap.stride};
        sws_scale(scaler, rows, strides, 0, settings.height, picture->data, picture->linesize);
        PadOddEdges();
        picture->pts = picturePts++;
        return Encode(video, videoStream, picture);
    }

    // Hands the audio encoder every whole frame in the FIFO, and with
    // `last` the remainder as a shorter final frame.
    bool EncodeSound(bool last) {
        for (;;) {
            int ready = av_audio_fifo_size(fifo);
            // With frames of 1024 and 2500 samples ready, two frames go out and 452 samples wait
            // for more sound; with `last` those 452 form the final frame.
            int take = ready < soundFrameSize ? (last ? ready : 0) : soundFrameSize;
            if (take == 0) return true;
            int status = av_frame_make_writable(sound);
            if (status < 0) return Fail("sound frame", status);
            // Set after av_frame_make_writable, which sizes a new buffer from the old nb_samples.
            // Only the final frame is shorter, so each buffer made before it has full size.
            sound->nb_samples = take;
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), take) != take)
                return Fail("sound buffer underrun");
            sound->pts = soundPts;
            soundPts += take;
            if (!Encode(audio, audioStream, sound)) return false;
        }
    }

    // Runs `frames` input frames (null: flush) through the resampler into
    // the FIFO.
    bool Convert(const uint8_t* pcm, int frames) {
        for (;;) {
            const uint8_t* input[1] = {pcm};
            int out = swr_convert(resampler, converted, convertedCapacity, pcm ? input : nullptr, frames);
            if (out < 0) return Fail("sound conversion", out);
            if (out > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted), out) < out)
                return Fail("out of memory for the sound buffer");
            // One call takes in a whole piece, and the resampler keeps any output that does not
            // fit. A flush has to repeat until nothing more comes out.
            if (pcm || out == 0) return true;
        }
    }

    bool AddSound(const uint8_t* pcm, int64_t frames) {
        static const uint8_t SILENCE[SOUND_PIECE * SOUND_FRAME_BYTES] = {};
        // Working in pieces keeps the count within an int, within SILENCE and within the converted
        // buffer. 10000 frames go through as 4096, 4096 and 1808.
        while (frames > 0 && !failed) {
            int piece = int(frames < SOUND_PIECE ? frames : SOUND_PIECE);
            if (!Convert(pcm ? pcm : SILENCE, piece) || !EncodeSound(false)) return false;
            if (pcm) pcm += size_t(piece) * SOUND_FRAME_BYTES;
            frames -= piece;
        }
        return !failed;
    }

    bool Finish() {
        if (failed) return false;
        // The order matters: the resampler's tail goes into the FIFO, the FIFO's remainder into
        // the sound encoder, and only then do null frames end the encoders. The trailer can be
        // written once their last packets are out.
        if (!Convert(nullptr, 0) || !EncodeSound(true) || !Encode(audio, audioStream, nullptr) ||
            !Encode(video, videoStream, nullptr))
            return false;
        int status = av_write_trailer(format);
        if (status < 0) return WriteFailed(status);
        if (format->pb->error < 0) return WriteFailed(format->pb->error);
        // Closing writes out the last buffered bytes, so it can fail too. It also nulls pb, so
        // fileOpen is cleared to keep the destructor away, and the removal after a failure is done
        // here.
        status = avio_closep(&format->pb);
        fileOpen = false;
        if (status < 0) {
            if (removable) std::remove(settings.path.c_str());
            return WriteFailed(status);
        }
        finished = true;
        return true;
    }
};

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const VideoSettings& settings, std::string& error) {
    const VideoContainer* container = FindVideoContainer(settings.path);
    if (!container) {
        error = "cannot tell the video format of " + settings.path + ": use .mp4, .webm or .mkv";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->settings = settings;
    state->packet = av_packet_alloc();
    if (!state->packet) {
        error = "out of memory for the video file";
        return nullptr;
    }
    if (!state->OpenFile(*container)) {
        error = state->error;
        return nullptr;
    }
    return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(state)));
}

VideoEncoder::VideoEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, because unique_ptr needs the whole type to delete it.
VideoEncoder::~VideoEncoder() = default;

const std::string& VideoEncoder::Description() const { return state_->description; }
// video and audio can be used unchecked in these two, since Open returns an encoder only after
// OpenFile has succeeded.
const char* VideoEncoder::VideoEncoderName() const { return state_->video->codec->name; }
const char* VideoEncoder::SoundEncoderName() const { return state_->audio->codec->name; }
bool VideoEncoder::AddPicture(const DeviceBitmap& bitmap) { return state_->AddPicture(bitmap); }
bool VideoEncoder::AddSound(const uint8_t* pcm, int64_t frames) { return state_->AddSound(pcm, frames); }
bool VideoEncoder::Finish() { return state_->Finish(); }
const std::string& VideoEncoder::Error() const { return state_->error; }

}  // namespace qvz
