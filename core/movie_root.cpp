// Movie and text-download loading: header gathering, the one movie buffer,
// header parsing once the whole header is held, and frame counting that
// resumes where it stopped. Text downloads grow geometrically and always
// keep room for the terminating zero.
#include "core/movie_root.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/record_codes.h"
#include "geom/pool.h"

namespace qvz {

namespace {

constexpr int32_t MIN_DECLARED_LENGTH = 8;
constexpr int32_t TEXT_GROWTH_SPARE = 2049;

int32_t ReadLittleEndian32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

}  // namespace

void LoaderHooks::FreeText(char* text) { FreeBlock(text); }

int32_t MovieHeaderLength(uint8_t rectFirstByte) {
    int32_t fieldBits = rectFirstByte >> 3;
    int32_t rectBytes = (5 + 4 * fieldBits + 7) / 8;
    return MOVIE_PREFIX_LENGTH + rectBytes + 4;
}

MovieRoot::MovieRoot() { root = this; }

MovieRoot::MovieRoot(LoaderHooks* loaderHooks) : MovieRoot() { hooks = loaderHooks; }

MovieRoot::~MovieRoot() { ResetMovie(); }

MovieRoot* MovieRoot::CreateTextDownload(LoaderHooks* loaderHooks, const LoadTarget& target) {
    void* memory = AllocBlock(sizeof(MovieRoot));
    if (!memory) return nullptr;
    auto* movie = new (memory) MovieRoot(loaderHooks);
    movie->loadTarget = target;
    return movie;
}

void MovieRoot::PushBytes(const uint8_t* bytes, size_t length) {
    if (IsTextDownload())
        PushTextBytes(bytes, length);
    else
        PushMovieBytes(bytes, length);
}

// Collects the 8-byte prefix; true once it is complete and valid and the
// buffer exists.
bool MovieRoot::GatherPrefix(const uint8_t*& bytes, size_t& length) {
    size_t take = std::min(size_t(MOVIE_PREFIX_LENGTH - headerCount), length);
    std::memcpy(headerBytes + headerCount, bytes, take);
    headerCount += int32_t(take);
    bytes += take;
    length -= take;
    if (headerCount < MOVIE_PREFIX_LENGTH) return false;
    if (headerBytes[0] != 'Q' || headerBytes[1] != 'V' || headerBytes[2] != 'Z') {
        loadStatus = LOAD_NOT_A_MOVIE;
        return false;
    }
    version = headerBytes[3];
    int32_t declared = ReadLittleEndian32(headerBytes + 4);
    if (declared < MIN_DECLARED_LENGTH) {
        loadStatus = LOAD_NOT_A_MOVIE;
        return false;
    }
    buffer = static_cast<uint8_t*>(AllocBlock(size_t(declared)));
    if (!buffer) {
        loadStatus = LOAD_NO_MEMORY;
        return false;
    }
    declaredLength = declared;
    std::memcpy(buffer, headerBytes, MOVIE_PREFIX_LENGTH);
    data = buffer;
    limit = MOVIE_PREFIX_LENGTH;
    position = MOVIE_PREFIX_LENGTH;
    return true;
}

void MovieRoot::PushMovieBytes(const uint8_t* bytes, size_t length) {
    if (loadStatus != LOAD_OK) return;
    if (declaredLength < 0 && !GatherPrefix(bytes, length)) return;
    size_t room = size_t(declaredLength - limit);
    if (length > room) length = room;  // bytes past the declared length are dropped
    if (length > 0) {
        std::memcpy(buffer + limit, bytes, length);
        limit += int32_t(length);
    }
    if (!headerParsed) TryParseHeader();
    if (!headerParsed) return;
    if (IsComplete())
        lastFrameLoaded = ALL_FRAMES_LOADED;
    else
        CountLoadedFrames();
}

// Parses the frame rectangle, rate and count once all their bytes are held.
void MovieRoot::TryParseHeader() {
    if (limit <= MOVIE_PREFIX_LENGTH) return;
    int32_t needed = MovieHeaderLength(buffer[MOVIE_PREFIX_LENGTH]);
    if (limit < needed) return;
    TagReader header;
    header.Attach(buffer, limit);
    header.position = MOVIE_PREFIX_LENGTH;
    frameRect = header.ReadRect();
    uint32_t rateWord = header.ReadU16();
    frameCount = int32_t(header.ReadU16());
    frameRate = Fixed(rateWord << 8);
    frameInterval = frameRate > 0 ? int32_t(65536000 / frameRate) : DEFAULT_FRAME_INTERVAL;
    startPosition = position = scanPosition = header.position;
    currentFrame = -1;
    labelPosition = 0;
    headerParsed = true;
}

void MovieRoot::CountLoadedFrames() {
    TagReader scanner;
    scanner.data = buffer;
    scanner.position = scanPosition;
    while (scanner.ReadRecordHeader(limit) >= 0) {
        scanner.position = scanner.recordEnd;
        scanPosition = scanner.position;
        if (scanner.recordCode == TAG_FRAME_END) {
            lastFrameLoaded++;
            if (hooks) hooks->DispatchDataEvent(*this);
        }
    }
}

void MovieRoot::PushTextBytes(const uint8_t* bytes, size_t length) {
    if (loadStatus == LOAD_NO_MEMORY) return;
    int64_t needed = int64_t(limit) + int64_t(length) + 1;  // +1: the terminator
    if (needed > int64_t(declaredLength)) {
        int64_t capacity = std::max(needed + TEXT_GROWTH_SPARE, 2 * int64_t(declaredLength));
        if (capacity > INT32_MAX) capacity = needed;
        auto* grown = needed <= INT32_MAX ? static_cast<uint8_t*>(AllocBlock(size_t(capacity)))
                                          : nullptr;
        if (!grown) {
            loadStatus = LOAD_NO_MEMORY;
            return;
        }
        if (limit > 0) std::memcpy(grown, buffer, size_t(limit));
        FreeBlock(buffer);
        buffer = grown;
        data = buffer;
        declaredLength = int32_t(capacity);
    }
    if (length > 0) std::memcpy(buffer + limit, bytes, length);
    limit += int32_t(length);
}

// Writes the zero after the held text; an empty download gets a buffer of
// its own so that it still delivers the empty text.
bool MovieRoot::TerminateText() {
    if (!buffer) {
        buffer = static_cast<uint8_t*>(AllocBlock(1));
        if (!buffer) return false;
        declaredLength = 1;
        limit = 0;
    }
    buffer[limit] = 0;
    return true;
}

void MovieRoot::CheckFirstFrame() {
    if (!hooks || !hooks->IsLevelZero(*this) || hooks->ScriptsEnabled()) return;
    int result = hooks->SeekToFirstFrame(*this);
    if (result == STEP_DONE || IsComplete()) hooks->StartMovie(*this);
    hooks->UpdateViewAndInvalidate(*this);
}

void MovieRoot::FinishLoad(bool success) {
    if (!IsTextDownload()) {
        if (success && !libraryMode && hooks) hooks->DispatchDataEvent(*this);
        return;
    }
    bool delivered = success && loadStatus == LOAD_OK && TerminateText();
    char* text = nullptr;
    size_t length = 0;
    if (delivered) {
        text = reinterpret_cast<char*>(buffer);
        length = size_t(limit);
        buffer = nullptr;  // handed over to the receiver
        data = nullptr;
    }
    if (hooks)
        hooks->DeliverText(loadTarget, text, length, delivered);
    else
        FreeBlock(text);
    this->~MovieRoot();
    FreeBlock(this);
}

void MovieRoot::FreeBuffer() {
    FreeBlock(buffer);
    buffer = nullptr;
    data = nullptr;
}

void MovieRoot::ResetMovie() {
    FreeBuffer();
    FreeBlock(url);
    url = nullptr;
    static_cast<TimelineThread&>(*this) = TimelineThread();
    root = this;
    declaredLength = -1;
    std::memset(headerBytes, 0, sizeof headerBytes);
    headerCount = 0;
    headerParsed = false;
    frameRect = Rect{0, 1440, 0, 1440};
    frameRate = 0;
    frameInterval = DEFAULT_FRAME_INTERVAL;
    version = 0;
    lastFrameLoaded = -1;
    scanPosition = 0;
    libraryMode = false;
    libraryComplete = false;
    pendingLibrary = -1;
    pendingImport = 0;
}

}  // namespace qvz
