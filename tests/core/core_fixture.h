// Fixture movies and recording hooks for the timeline, dictionary and
// display-list tests: record bodies built with the authoring writers, a
// stage (display list plus level-0 movie) and a log of what reached the
// hooks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "authoring/bit_writer.h"
#include "authoring/movie_writer.h"
#include "core/display_list.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "core/stage_hooks.h"
#include "core/timeline_thread.h"

namespace qvz::test {

using Bytes = std::vector<uint8_t>;

// Body of a record that starts with a character id. The bytes of rest follow unchanged, so the
// default gives a body holding the id alone.
inline Bytes IdBody(uint32_t id, const Bytes& rest = {}) {
    BitWriter w;
    w.WriteU16(id);
    w.WriteBytes(rest);
    return w.TakeBytes();
}

inline Bytes ShapeBody(uint32_t id, Rect bounds = Rect{0, 200, 0, 200}) {
    BitWriter w;
    w.WriteU16(id);
    w.WriteRect(bounds);
    w.WriteU8(0xAB);  // stands for the shape records
    return w.TakeBytes();
}

// The frame count goes ahead of the records, and it is read before TakeRecords takes them out of
// the writer. The clip is therefore a non-const reference and should hold its finished timeline
// when passed in.
inline Bytes ClipBody(uint32_t id, MovieWriter& clip) {
    int32_t frames = clip.FramesWritten();
    BitWriter w;
    w.WriteU16(id);
    w.WriteU16(uint32_t(frames));
    w.WriteBytes(clip.TakeRecords());
    return w.TakeBytes();
}

// Input for PlaceBody. A field reaches the record only if its flag is set, so a matrix without
// PLACE_MATRIX is dropped. The name and clip actions are the exceptions: filling them in is
// enough.
struct Placement {
    uint32_t flags = PLACE_CHARACTER;
    uint32_t depth = 1;
    uint32_t id = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    uint32_t ratio = 0;
    std::string name;
    uint32_t clipDepth = 0;
    Bytes clipActions;
};

// Writes the optional fields in one fixed order, with the flags byte telling a reader which are
// present. Place(2, 1) gives flags, depth 1 and id 2: five bytes in all.
inline Bytes PlaceBody(const Placement& p) {
    BitWriter w;
    uint32_t flags = p.flags;
    // The caller's flags are kept, so setting PLACE_NAME by hand with an empty name still writes
    // an empty string.
    if (!p.name.empty()) flags |= PLACE_NAME;
    if (!p.clipActions.empty()) flags |= PLACE_CLIP_ACTIONS;
    w.WriteU8(flags);
    w.WriteU16(p.depth);
    if (flags & PLACE_CHARACTER) w.WriteU16(p.id);
    if (flags & PLACE_MATRIX) w.WriteMatrix(p.matrix);
    if (flags & PLACE_COLOR_TRANSFORM) w.WriteColorTransform(p.colorTransform, true);
    if (flags & PLACE_RATIO) w.WriteU16(p.ratio);
    if (flags & PLACE_NAME) w.WriteString(p.name);
    if (flags & PLACE_CLIP_DEPTH) w.WriteU16(p.clipDepth);
    // Needs no flag test, because an empty block adds no bytes.
    w.WriteBytes(p.clipActions);
    return w.TakeBytes();
}

inline Bytes Place(uint32_t id, uint32_t depth) {
    Placement p;
    p.id = id;
    p.depth = depth;
    return PlaceBody(p);
}

// A modify record without a character: it names the depth and carries a matrix whose other members
// keep their defaults.
inline Bytes MoveTo(uint32_t depth, int32_t tx) {
    Placement p;
    p.flags = PLACE_MODIFY | PLACE_MATRIX;
    p.depth = depth;
    p.matrix.tx = tx;
    return PlaceBody(p);
}

inline Bytes U16Body(uint32_t value) {
    BitWriter w;
    w.WriteU16(value);
    return w.TakeBytes();
}

inline Bytes TextBody(const std::string& text) {
    BitWriter w;
    w.WriteString(text);
    return w.TakeBytes();
}

// A handler block: leading zero word, union mask, handlers, terminator.
struct Handler {
    uint32_t mask;
    Bytes actions;
};

// One handler with two action bytes gives 14 bytes: zero word, union, mask, four-byte size, the
// actions and the closing zero. Passing terminate as false leaves that closing zero out, for
// blocks that simply stop after their last handler.
inline Bytes ClipActions(const std::vector<Handler>& handlers, bool terminate = true) {
    BitWriter w;
    w.WriteU16(0);
    uint32_t all = 0;
    // The union is written ahead of the handlers, so it takes a pass of its own.
    for (const Handler& h : handlers) all |= h.mask;
    w.WriteU16(all);
    for (const Handler& h : handlers) {
        w.WriteU16(h.mask);
        w.WriteU32(uint32_t(h.actions.size()));
        w.WriteBytes(h.actions);
    }
    if (terminate) w.WriteU16(0);
    return w.TakeBytes();
}

inline Bytes ExportBody(const std::vector<std::pair<uint32_t, std::string>>& names) {
    BitWriter w;
    w.WriteU16(uint32_t(names.size()));
    for (const auto& [id, name] : names) {
        w.WriteU16(id);
        w.WriteString(name);
    }
    return w.TakeBytes();
}

// An import is an address followed by the same counted id and name list that an export carries.
inline Bytes ImportBody(const std::string& address,
                        const std::vector<std::pair<uint32_t, std::string>>& names) {
    BitWriter w;
    w.WriteString(address);
    w.WriteBytes(ExportBody(names));
    return w.TakeBytes();
}

inline Bytes SoundBody(uint32_t id, uint32_t format, const Bytes& samples = {1, 2, 3, 4}) {
    BitWriter w;
    w.WriteU16(id);
    w.WriteU8(format);
    w.WriteU32(uint32_t(samples.size()));
    // The high four bits of the format decide this: 0x2A >> 4 is 2 and gets the extra word, 0x1A
    // does not. The size written before it counts the samples alone.
    if ((format >> 4) == 2) w.WriteU16(7);
    w.WriteBytes(samples);
    return w.TakeBytes();
}

inline Bytes PlaySoundBody(uint32_t id) {
    BitWriter w;
    w.WriteU16(id);
    w.WriteSoundStart(SoundStartParams());
    return w.TakeBytes();
}

// What reached the hooks, in order, one text per call.
class RecordingHooks : public StageHooks {
public:
    std::vector<std::string> log;
    std::vector<uint32_t> soundsStarted;
    int buttonsPlaced = 0;
    int editTextsAttached = 0;
    int queueRuns = 0;

    void SoundDefined(CharacterEntry& sound) override {
        log.push_back("sound defined " + std::to_string(sound.id));
    }
    void SoundFreed(CharacterEntry& sound) override {
        log.push_back("sound freed " + std::to_string(sound.id));
    }
    // Reads just the id and leaves the start parameters in the record unread.
    void StartSoundRecord(TimelineThread&, TagReader& record) override {
        soundsStarted.push_back(record.ReadU16());
    }
    void StreamHeader(TimelineThread&, TagReader&) override { log.push_back("stream header"); }
    void StreamChunk(TimelineThread&, TagReader&) override { log.push_back("stream chunk"); }
    // Buttons that showed a state (placed shallow enough to play).
    void ButtonPlaced(DisplayObject&, bool showsState) override { buttonsPlaced += showsState; }
    // Released instances, and the kept/fresh pairs of rebuilds.
    std::vector<DisplayObject*> gone;
    std::vector<std::pair<DisplayObject*, DisplayObject*>> replaced;
    // Kept for comparing addresses; the instance is being released and must not be read through
    // this list later.
    void InstanceGone(DisplayObject& instance) override { gone.push_back(&instance); }
    void InstanceReplaced(DisplayObject& fresh, DisplayObject& kept) override {
        // The kept instance goes first, the reverse of the argument order.
        replaced.push_back({&kept, &fresh});
    }
    void AttachEditText(DisplayObject&) override { editTextsAttached++; }
    void RunQueueAfterEvent() override { queueRuns++; }
};

// A display list with a level-0 movie on it.
// A one-frame movie that defines `clip` as character 2 and places it at
// depth 1.
inline Bytes MovieOfClip(MovieWriter& clip) {
    MovieWriter w;
    // The definition precedes the place record so that id 2 is known by the time it is placed.
    w.Record(TAG_CLIP_DEFINITION, ClipBody(2, clip));
    w.Record(TAG_PLACE_FLAGGED, Place(2, 1));
    w.FrameEnd();
    w.TimelineEnd();
    return w.Finish();
}

// The constructor stores pointers between the members, so a copied Stage would still point into
// the original. Members are destroyed in reverse order: the movie first, then the display list,
// and the hooks last, while nothing can call them any more.
struct Stage {
    RecordingHooks hooks;
    DisplayList displayList;
    MovieRoot movie;

    Stage() {
        displayList.hooks = &hooks;
        movie.displayList = &displayList;
        movie.dictionary.hooks = &hooks;
    }

    void Load(const Bytes& file) { movie.PushBytes(file.data(), file.size()); }
    DisplayObject* Level() const { return movie.instance; }
    // The lookup may return a deeper child when the depth is empty, hence the exact test. With
    // children at 3 and 9, asking for 4 gives null, not the child at 9.
    DisplayObject* ChildAt(int32_t depth) const {
        DisplayObject* child = DisplayList::ChildAtOrAfter(movie.instance, depth);
        return child && child->depth == depth ? child : nullptr;
    }
    // Depths in list order, including the negative ones of clips waiting for a purge; empty while
    // there is no level instance.
    std::vector<int32_t> Depths() const {
        std::vector<int32_t> depths;
        if (!movie.instance) return depths;
        for (DisplayObject* c = movie.instance->firstChild; c; c = c->nextSibling)
            depths.push_back(c->depth);
        return depths;
    }
    // The queued action lists as text, in order; the queue is emptied.
    std::vector<std::string> DrainQueue() {
        std::vector<std::string> lists;
        ActionEntry entry;
        // Texts are built from pointer and length, so a list {'h', 0} becomes two characters, the
        // zero included.
        while (displayList.actions.TakeNext(entry))
            lists.emplace_back(reinterpret_cast<const char*>(entry.block.start),
                               size_t(entry.block.length));
        return lists;
    }
};

}  // namespace qvz::test

namespace qvz::test {

// A movie file around a raw record stream (for framings the writer never
// produces).
inline Bytes FileWithRecords(const Bytes& records) {
    MovieWriter writer;
    Bytes file = writer.Finish();
    file.insert(file.end(), records.begin(), records.end());
    // Bytes 4 to 7 hold the file length, low byte first, and must cover the appended records. A
    // length of 300 (0x12C) is stored as 0x2C, 0x01, 0, 0.
    for (int i = 0; i < 4; i++) file[4 + i] = uint8_t(file.size() >> (8 * i));
    return file;
}

// One movie of the given records, one frame, then the timeline end.
inline Bytes OneFrameMovie(const std::vector<std::pair<int32_t, Bytes>>& records) {
    MovieWriter writer;
    for (const auto& [code, body] : records) writer.Record(code, body);
    writer.FrameEnd();
    writer.TimelineEnd();
    return writer.Finish();
}

}  // namespace qvz::test

namespace qvz::test {

// The player's list of import libraries, by address.
class LibraryDirectory : public LoaderHooks {
public:
    // A library's position here is its libraryId, so entries are appended and never reordered or
    // erased.
    std::vector<std::pair<std::string, MovieRoot*>> libraries;
    int started = 0;

    // The directory owns its libraries. They were created with it as their hooks, so they are
    // destroyed while it still exists.
    ~LibraryDirectory() override {
        for (auto& [address, library] : libraries) MovieRoot::Destroy(library);
    }
    MovieRoot* LibraryFor(MovieRoot&, const char* address) override {
        for (auto& [known, library] : libraries)
            if (known == address) return library;
        MovieRoot* library = MovieRoot::Create(this);
        library->libraryMode = true;
        // Taken before the append below, so the first library gets 0, its own index.
        library->libraryId = int32_t(libraries.size());
        libraries.emplace_back(address, library);
        started++;
        return library;
    }
    MovieRoot* LibraryById(int32_t id) override {
        return id >= 0 && size_t(id) < libraries.size() ? libraries[size_t(id)].second : nullptr;
    }
    // Looks up without creating, unlike LibraryFor, so a test can ask whether a library was
    // started at all.
    MovieRoot* Library(const std::string& address) {
        for (auto& [known, library] : libraries)
            if (known == address) return library;
        return nullptr;
    }
};

// Pushes `bytes` in pieces of `piece` bytes.
inline void PushInPieces(MovieRoot& movie, const Bytes& bytes, size_t piece) {
    // The last piece may be shorter: 20 bytes in pieces of 7 go as 7, 7 and 6. A piece of zero
    // would never advance.
    for (size_t at = 0; at < bytes.size(); at += piece)
        movie.PushBytes(bytes.data() + at, std::min(piece, bytes.size() - at));
}

}  // namespace qvz::test
