// The loader of one movie or one text download. Bytes arrive in pieces of
// any size; the header is checked as it arrives, a movie's bytes go into one
// buffer of exactly its declared length, and complete frames are counted as
// they are held. Each byte is scanned once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/character_dictionary.h"
#include "core/timeline_thread.h"
#include "geom/owned_text.h"
#include "geom/types.h"

namespace qvz {

constexpr int32_t LOAD_OK = 0;
constexpr int32_t LOAD_NOT_A_MOVIE = -1;
constexpr int32_t LOAD_NO_MEMORY = -2;

// lastFrameLoaded once every declared byte is held.
constexpr int32_t ALL_FRAMES_LOADED = 16000;
// Frame interval used while the rate is unknown or declared as 0.
constexpr int32_t DEFAULT_FRAME_INTERVAL = 83;
constexpr int32_t MOVIE_PREFIX_LENGTH = 8;

// What the received bytes are: a movie (undefined), or text for an object,
// a clip path or a level. The script layer owns the object it names.
struct LoadTarget {
    enum class Kind { MOVIE, OBJECT, CLIP_PATH, LEVEL };
    Kind kind = Kind::MOVIE;
    void* object = nullptr;
    const char* path = nullptr;
    double level = 0;
};

// What the loader asks of the player it belongs to. Every method has an
// inert default, so a MovieRoot works on its own.
class LoaderHooks {
public:
    virtual ~LoaderHooks() = default;
    // EVENT_DATA to the movie's root clip.
    virtual void DispatchDataEvent(MovieRoot& movie) { (void)movie; }
    // CheckFirstFrame acts only for the level-0 movie before scripts run.
    virtual bool IsLevelZero(const MovieRoot& movie) { (void)movie; return false; }
    virtual bool ScriptsEnabled() { return false; }
    // Seeks the root timeline to frame 0 with a rebuild; a step result.
    virtual int SeekToFirstFrame(MovieRoot& movie) { (void)movie; return STEP_NEED_DATA; }
    // The movie starts: scripts on, quality, frame timer, queued actions.
    virtual void StartMovie(MovieRoot& movie) { (void)movie; }
    virtual void UpdateViewAndInvalidate(MovieRoot& movie) { (void)movie; }
    // The import library at `address` (as written in the importing movie):
    // an existing one, or one started now; null when none can be had.
    virtual MovieRoot* LibraryFor(MovieRoot& importer, const char* address) {
        (void)importer, (void)address;
        return nullptr;
    }
    virtual MovieRoot* LibraryById(int32_t id) { (void)id; return nullptr; }
    // A text download ended. `text` is zero-terminated and handed over
    // (FreeBlock it), or null on failure.
    virtual void DeliverText(const LoadTarget& target, char* text, size_t length, bool success) {
        (void)target, (void)length, (void)success;
        FreeText(text);
    }

protected:
    static void FreeText(char* text);
};

struct MovieRoot : TimelineThread {
    uint8_t* buffer = nullptr;
    int32_t declaredLength = -1;
    uint8_t headerBytes[MOVIE_PREFIX_LENGTH] = {};
    int32_t headerCount = 0;
    bool headerParsed = false;
    Rect frameRect{0, 1440, 0, 1440};
    Fixed frameRate = 0;
    int32_t frameInterval = DEFAULT_FRAME_INTERVAL;
    uint32_t version = 0;
    int32_t lastFrameLoaded = -1;
    int32_t scanPosition = 0;
    OwnedText url;  // the address the movie was loaded from, or none
    LoadTarget loadTarget;
    bool libraryMode = false;
    bool libraryComplete = false;
    int32_t pendingLibrary = -1;
    int32_t pendingImport = 0;
    int32_t pendingImportEnd = 0;
    // Set with libraryComplete when the library's data failed.
    bool libraryFailed = false;
    int32_t libraryId = -1;
    bool jpegTablesSeen = false;
    // Shared count of the timelines that play from `buffer`, or null.
    int32_t* bufferHolders = nullptr;
    LoaderHooks* hooks = nullptr;
    CharacterDictionary dictionary;

    MovieRoot();
    explicit MovieRoot(LoaderHooks* loaderHooks);
    MovieRoot(const MovieRoot&) = delete;
    MovieRoot& operator=(const MovieRoot&) = delete;
    ~MovieRoot();

    bool IsTextDownload() const { return loadTarget.kind != LoadTarget::Kind::MOVIE; }
    bool IsComplete() const { return declaredLength >= 0 && limit >= declaredLength; }

    void PushBytes(const uint8_t* bytes, size_t length);
    void CheckFirstFrame();
    // For a text download this delivers the text and destroys the object
    // (it must come from CreateTextDownload).
    void FinishLoad(bool success);
    void ResetMovie();

    static MovieRoot* CreateTextDownload(LoaderHooks* loaderHooks, const LoadTarget& target);
    // A movie in AllocBlock memory, for levels, libraries and loaded movies.
    static MovieRoot* Create(LoaderHooks* loaderHooks);
    static void Destroy(MovieRoot* movie);

    // Counts this movie as a holder of its buffer; false on exhaustion.
    bool HoldBuffer();
    // Plays the complete buffer of `source`, sharing its holder count.
    bool ShareBufferOf(MovieRoot& source);

    // An import record's body [body, end) has been read.
    void BeginImport(int32_t body, int32_t end);
    // True when no import waits for its library; resolves a waiting import
    // once its library is complete.
    bool ImportsReady();

private:
    void PushMovieBytes(const uint8_t* bytes, size_t length);
    void PushTextBytes(const uint8_t* bytes, size_t length);
    bool GatherPrefix(const uint8_t*& bytes, size_t& length);
    void TryParseHeader();
    void CountLoadedFrames();
    bool TerminateText();
    void FreeBuffer();
    void ResolveImports(const MovieRoot* library);
    void CompleteLibrary(bool success);
};

// Bytes a movie header needs in all, given its first 9 bytes (the frame
// rectangle's field width sits in the top 5 bits of byte 8).
int32_t MovieHeaderLength(uint8_t rectFirstByte);

}  // namespace qvz
