// Movie and text-download loading: header gathering, the one movie buffer,
// header parsing once the whole header is held, and frame counting that
// resumes where it stopped. Text downloads grow geometrically and always
// keep room for the terminating zero.
#include "core/movie_root.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/display_list.h"
#include "format/record_codes.h"
#include "core/stage_hooks.h"
#include "geom/pool.h"

namespace qvz {

namespace {

// A declared length counts the 8-byte prefix itself, so nothing below 8 can be valid.
constexpr int32_t MIN_DECLARED_LENGTH = 8;
constexpr int32_t TEXT_GROWTH_SPARE = 2049;

// Each byte is widened to unsigned before its shift, because shifting a top byte of 128 or more as
// a signed int would reach the sign bit. The bytes 15 01 00 00 (hex) give 21 + 256 = 277.
int32_t ReadLittleEndian32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

}  // namespace

void LoaderHooks::FreeText(char* text) { FreeBlock(text); }

// The rectangle holds a 5-bit width and four fields of that width, rounded up to whole bytes; the
// last 4 bytes are the rate and the frame count. A first byte of 0x78 gives 15-bit fields, so (5 +
// 60 + 7) / 8 = 9 bytes and a header of 8 + 9 + 4 = 21.
int32_t MovieHeaderLength(uint8_t rectFirstByte) {
    int32_t fieldBits = rectFirstByte >> 3;
    int32_t rectBytes = (5 + 4 * fieldBits + 7) / 8;
    return MOVIE_PREFIX_LENGTH + rectBytes + 4;
}

// Both links point back into this very object, so a MovieRoot must stay at the address where it
// was constructed.
MovieRoot::MovieRoot() {
    root = this;
    dictionary.movie = this;
}

MovieRoot::MovieRoot(LoaderHooks* loaderHooks) : MovieRoot() { hooks = loaderHooks; }

MovieRoot::~MovieRoot() { ResetMovie(); }

// The target is copied as plain pointers, so its object and path must stay valid until FinishLoad
// hands them to DeliverText. Returns null when the block cannot be had.
MovieRoot* MovieRoot::CreateTextDownload(LoaderHooks* loaderHooks, const LoadTarget& target) {
    void* memory = AllocBlock(sizeof(MovieRoot));
    if (!memory) return nullptr;
    auto* movie = new (memory) MovieRoot(loaderHooks);
    movie->loadTarget = target;
    return movie;
}

MovieRoot* MovieRoot::Create(LoaderHooks* loaderHooks) {
    void* memory = AllocBlock(sizeof(MovieRoot));
    return memory ? new (memory) MovieRoot(loaderHooks) : nullptr;
}

// Undoes placement new by hand: destructor first, then the block. Only movies made in AllocBlock
// memory may come here; null is ignored.
void MovieRoot::Destroy(MovieRoot* movie) {
    if (!movie) return;
    movie->~MovieRoot();
    FreeBlock(movie);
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
    // Takes no more than the prefix still lacks. Both parameters are references, so the caller
    // goes on with the bytes after the prefix, which belong to the movie body.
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
    // The length is signed, so a stored value with its top bit set reads as negative and is
    // refused here as well.
    if (declared < MIN_DECLARED_LENGTH) {
        loadStatus = LOAD_NOT_A_MOVIE;
        return false;
    }
    buffer = static_cast<uint8_t*>(AllocBlock(size_t(declared)));
    if (!buffer) {
        loadStatus = LOAD_NO_MEMORY;
        return false;
    }
    // Set only once the buffer exists: PushMovieBytes takes a negative declaredLength to mean that
    // the prefix is still being gathered. The failure paths above leave it at -1 and rely on
    // loadStatus to stop later pushes.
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
    // Cannot be negative, since limit starts at the prefix length, declaredLength is at least
    // that, and each copy is cut to the room left.
    size_t room = size_t(declaredLength - limit);
    if (length > room) length = room;  // bytes past the declared length are dropped
    if (length > 0) {
        std::memcpy(buffer + limit, bytes, length);
        limit += int32_t(length);
    }
    if (!headerParsed) TryParseHeader();
    if (!headerParsed) return;
    // With all bytes held there is no need to scan the rest: the large constant stands for every
    // frame. The data event for this case comes from FinishLoad, not from the frame counter.
    if (IsComplete())
        lastFrameLoaded = ALL_FRAMES_LOADED;
    else
        CountLoadedFrames();
}

// Parses the frame rectangle, rate and count once all their bytes are held.
void MovieRoot::TryParseHeader() {
    // The byte holding the field width must be held before the header length can be worked out.
    // Until then, and until all needed bytes are in, nothing is changed and the next push tries
    // again.
    if (limit <= MOVIE_PREFIX_LENGTH) return;
    int32_t needed = MovieHeaderLength(buffer[MOVIE_PREFIX_LENGTH]);
    if (limit < needed) return;
    TagReader header;
    header.Attach(buffer, limit);
    header.position = MOVIE_PREFIX_LENGTH;
    frameRect = header.ReadRect();
    uint32_t rateWord = header.ReadU16();
    frameCount = int32_t(header.ReadU16());
    // The rate word has 8 fraction bits and the shift makes it 16. As 65536000 is 1000 * 65536,
    // the interval is 1000 divided by the rate: the word 0x0C00 is 12 frames, stored as 786432,
    // and gives 83. A zero rate would divide by zero, hence the default.
    frameRate = Fixed(rateWord << 8);
    frameInterval = frameRate > 0 ? int32_t(65536000 / frameRate) : DEFAULT_FRAME_INTERVAL;
    startPosition = position = scanPosition = header.position;
    currentFrame = -1;
    labelPosition = 0;
    headerParsed = true;
}

// scanPosition moves only past records whose header was read successfully, so a record that stops
// the loop is tried again on the next push. lastFrameLoaded starts at -1 and therefore becomes 0
// at the first frame end.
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
    // For text, declaredLength is the buffer's capacity, not a promised size. It starts at -1, so
    // even an empty first push allocates.
    int64_t needed = int64_t(limit) + int64_t(length) + 1;  // +1: the terminator
    if (needed > int64_t(declaredLength)) {
        // Pushing 100 bytes into an empty download needs 101 and gets 101 + 2049 = 2150; when 2151
        // are needed, doubling wins with 4300. Near the 32-bit limit the capacity drops to the
        // exact need, and a need beyond it counts as exhausted memory.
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
    // In bounds because every push reserved one byte beyond the text it stored.
    buffer[limit] = 0;
    return true;
}

void MovieRoot::CheckFirstFrame() {
    if (!hooks || !hooks->IsLevelZero(*this) || hooks->ScriptsEnabled()) return;
    int result = hooks->SeekToFirstFrame(*this);
    // A complete movie starts even if the seek did not finish, because no further bytes will come
    // to finish it. Otherwise a later call tries the seek again, as scripts are still off.
    if (result == STEP_DONE || IsComplete()) hooks->StartMovie(*this);
    hooks->UpdateViewAndInvalidate(*this);
}

// A library plays its whole root so that every definition is stored; one
// whose data failed completes too, as failed, so that importers stop waiting.
void MovieRoot::CompleteLibrary(bool success) {
    bool played = false;
    // A transfer that succeeded but ended inside the header still counts as failed, because there
    // is nothing to play.
    if (success && loadStatus == LOAD_OK && headerParsed) played = PlayTo(frameCount) >= 0;
    libraryFailed = !played;
    libraryComplete = true;
}

void MovieRoot::FinishLoad(bool success) {
    if (!IsTextDownload()) {
        if (libraryMode)
            CompleteLibrary(success);
        else if (success && hooks)
            hooks->DispatchDataEvent(*this);
        return;
    }
    // The terminator is written only for a load that succeeded; any failure leaves text null, and
    // the destructor below releases what was held.
    bool delivered = success && loadStatus == LOAD_OK && TerminateText();
    char* text = nullptr;
    size_t length = 0;
    if (delivered) {
        text = reinterpret_cast<char*>(buffer);
        length = size_t(limit);
        // Without this the destructor would free the text the receiver now owns.
        buffer = nullptr;  // handed over to the receiver
        data = nullptr;
    }
    if (hooks)
        hooks->DeliverText(loadTarget, text, length, delivered);
    else
        FreeBlock(text);
    // The object ends itself here, so the caller must not touch the movie after FinishLoad on a
    // text download.
    this->~MovieRoot();
    FreeBlock(this);
}

// Without a holder count this movie is the sole owner and frees the buffer directly. With one, it
// gives up its share, and the last holder frees both buffer and count.
void MovieRoot::FreeBuffer() {
    if (bufferHolders) {
        if (--*bufferHolders <= 0) {
            FreeBlock(buffer);
            FreeBlock(bufferHolders);
        }
        bufferHolders = nullptr;
    } else {
        FreeBlock(buffer);
    }
    buffer = nullptr;
    data = nullptr;
}

// The count is created at 0 and then raised, so the first call records this movie as holder number
// one.
bool MovieRoot::HoldBuffer() {
    if (!bufferHolders) {
        bufferHolders = static_cast<int32_t*>(AllocBlock(sizeof(int32_t)));
        if (!bufferHolders) return false;
        *bufferHolders = 0;
    }
    ++*bufferHolders;
    return true;
}

bool MovieRoot::ShareBufferOf(MovieRoot& source) {
    if (!source.IsComplete() || !source.headerParsed) return false;
    // A source that was sole owner first becomes a counted holder (1), and this movie then makes
    // it 2. The checks come before FreeBuffer, so a refusal leaves this movie's own buffer in
    // place.
    if (!source.bufferHolders && !source.HoldBuffer()) return false;
    FreeBuffer();
    bufferHolders = source.bufferHolders;
    ++*bufferHolders;
    buffer = source.buffer;
    data = buffer;
    declaredLength = source.declaredLength;
    limit = source.limit;
    startPosition = position = scanPosition = source.startPosition;
    frameCount = source.frameCount;
    lastFrameLoaded = source.lastFrameLoaded;
    version = source.version;
    frameRect = source.frameRect;
    frameRate = source.frameRate;
    frameInterval = source.frameInterval;
    headerCount = MOVIE_PREFIX_LENGTH;
    headerParsed = true;
    return true;
}

// The body starts with the library's address, followed by a count and pairs of id and name. Its
// range is remembered so that ResolveImports can read it again later; with no usable library the
// import is dropped.
void MovieRoot::BeginImport(int32_t body, int32_t end) {
    pendingImport = body;
    pendingImportEnd = end;
    TagReader reader;
    reader.data = data;
    reader.position = body;
    reader.recordEnd = end;
    const char* address = reader.ReadString();
    MovieRoot* library = hooks && !reader.overrun ? hooks->LibraryFor(*this, address) : nullptr;
    if (!library || library == this) {
        pendingImport = pendingImportEnd = 0;
        return;
    }
    // A library still loading is remembered by id rather than by pointer, so ImportsReady can
    // notice that it has gone.
    if (library->libraryComplete)
        ResolveImports(library);
    else
        pendingLibrary = library->libraryId;
}

// Aliases every imported name the library exports to an id this movie has
// not defined; the rest stay undefined.
void MovieRoot::ResolveImports(const MovieRoot* library) {
    TagReader reader;
    reader.data = data;
    reader.position = pendingImport;
    reader.recordEnd = pendingImportEnd;
    // Cleared before any early return, so that a failed or missing library also ends the wait; the
    // reader already holds the range.
    pendingLibrary = -1;
    pendingImport = pendingImportEnd = 0;
    if (!library || library->libraryFailed) return;
    reader.ReadString();
    uint32_t count = reader.ReadU16();
    for (uint32_t i = 0; i < count && !reader.overrun; i++) {
        uint32_t id = reader.ReadU16();
        const char* name = reader.ReadString();
        // A pair cut short by the record's end is discarded, and an id this movie already defines
        // keeps its own definition.
        if (reader.overrun || IsPlayerId(id) || dictionary.FindLocal(id)) continue;
        CharacterEntry* exported = library->dictionary.FindExport(name);
        if (!exported) continue;
        if (CharacterEntry* alias = dictionary.Create(id)) {
            alias->kind = KIND_IMPORTED;
            alias->aliasOf = exported;
        }
    }
}

bool MovieRoot::ImportsReady() {
    if (pendingLibrary == -1) return true;
    MovieRoot* library = hooks ? hooks->LibraryById(pendingLibrary) : nullptr;
    // A library that is gone will never complete: stop waiting for it.
    if (library && !library->libraryComplete) return false;
    ResolveImports(library);
    return true;
}

void MovieRoot::ResetMovie() {
    // The level's instance goes first: it shows entries of this dictionary.
    // An instance that owns this movie (a movie loaded into a clip's place)
    // is removed by its owner instead.
    if (instance && displayList && !(instance->ownsThread && instance->thread == this))
        displayList->RemoveInstance(instance);
    instance = nullptr;
    // Queued actions and handler blocks point into the buffer.
    if (displayList) displayList->actions.CancelFor(this, false);
    events.Clear();
    // The hook must run before the flag is cleared at the end of the reset.
    if (jpegTablesSeen) dictionary.Hooks().JpegTablesFreed(*this);
    dictionary.FreeAll();
    FreeBuffer();
    url.Reset();
    Reset();
    // Back to gathering a prefix, so the object can take a new movie. The hooks, loadTarget and
    // libraryId keep their values.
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
    libraryFailed = false;
    pendingLibrary = -1;
    pendingImport = pendingImportEnd = 0;
    jpegTablesSeen = false;
}

}  // namespace qvz
