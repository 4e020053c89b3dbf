// A fake clip tree behind ClipHost and a fixture that runs assembled action
// lists as the frame actions of a one-frame movie of a given version.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "authoring/action_assembler.h"
#include "authoring/movie_writer.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "geom/matrix.h"
#include "script/clip_properties.h"
#include "platform/script_prompt.h"
#include "script/collector.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/object.h"
#include "script/targets.h"

namespace qvz {

// Fakes a clip tree in memory so that action lists can run without a player. FakeHost answers the
// engine's ClipHost questions from FakeClip fields, and records jumps, removals, drags and
// invalidations for a test to read afterwards. ScriptFixture ties one engine to one host and a
// level 0 root. Source text is assembled, written out as a movie, parsed back, queued for a clip
// and run, and the results are then read from the host log, the value stack or a clip's variables.
// The engine must be started before clips are made, and the variables dropped before it shuts
// down.
struct FakeClip : TimelineThread {
    std::string name;
    bool named = true;
    FakeClip* parent = nullptr;
    std::vector<FakeClip*> children;
    ScriptObject* vars = nullptr;
    int32_t level = -1;
    int32_t depth = 0;
    bool legacy = false;
    int32_t frame = 0;
    bool isPlaying = true;
    int32_t lastLoaded = 16000;
    std::map<std::string, int32_t> labels;
    ClipDisplay display;
    Rect local{0, 2000, 0, 1000};  // the clip's own bounds in twips
    int32_t invalidations = 0;
};

class FakeHost : public ClipHost {
public:
    ScriptEngine* engine = nullptr;
    // Owns every clip ever made. The level map, the child lists and `removed` hold plain pointers
    // into it, which stay valid as the vector grows because each clip is allocated separately.
    std::vector<std::unique_ptr<FakeClip>> clips;
    std::map<int32_t, FakeClip*> levels;
    uint32_t clock = 1000;
    uint32_t clockStep = 0;  // added at every reading
    std::vector<std::string> events;
    std::vector<FakeClip*> removed;
    // The drag scripts asked for: xmin, xmax, ymin, ymax, or none.
    TimelineThread* dragClip = nullptr;
    bool dragLockCenter = false;
    std::vector<int32_t> dragConstraint;

    FakeClip* AddLevel(int32_t level, bool legacy) {
        FakeClip* c = Make("", nullptr, legacy);
        c->level = level;
        // Unnamed clips yield null from ClipName and are skipped by ChildClip.
        c->named = false;
        levels[level] = c;
        return c;
    }
    // The child takes over its parent's legacy flag and keeps level -1. Duplicate names are
    // allowed: ChildClip ignores case and returns the first match in order of adding, so after "a"
    // and then "A" a lookup of "A" finds "a".
    FakeClip* AddChild(FakeClip* parent, const std::string& name, int32_t depth = 1, bool named = true) {
        FakeClip* c = Make(name, parent, parent->legacy);
        c->named = named;
        c->depth = depth;
        parent->children.push_back(c);
        return c;
    }
    // Clearing each pointer keeps VisitRoots and VariablesOf from handing out a deleted object,
    // while the clips themselves live on.
    void DropVariables() {
        for (auto& c : clips) {
            DeleteClipVariables(c->vars);
            c->vars = nullptr;
        }
    }

    // The count test comes first because indexing a std::map with a missing key would insert a
    // null entry.
    TimelineThread* RootClip() override { return levels.count(0) ? levels[0] : nullptr; }
    TimelineThread* LevelClip(int32_t level) override { return levels.count(level) ? levels[level] : nullptr; }
    int32_t LevelOf(TimelineThread* clip) override { return Fake(clip) ? Fake(clip)->level : -1; }
    TimelineThread* ParentClip(TimelineThread* clip) override { return Fake(clip) ? Fake(clip)->parent : nullptr; }
    TimelineThread* ChildClip(TimelineThread* clip, const char* name) override {
        if (!Fake(clip)) return nullptr;
        for (FakeClip* child : Fake(clip)->children)
            if (child->named && EqualsIgnoringCase(child->name.c_str(), name)) return child;
        return nullptr;
    }
    const char* ClipName(TimelineThread* clip) override {
        return Fake(clip) && Fake(clip)->named ? Fake(clip)->name.c_str() : nullptr;
    }
    ScriptObject* VariablesOf(TimelineThread* clip) override { return Fake(clip) ? Fake(clip)->vars : nullptr; }

    // When set: the hidden global clip, which loads the class movie as the
    // player's does (its frame actions are queued for the first run).
    FakeClip* global = nullptr;
    // Keeps each class movie alive as long as the host, since the actions queued from it are given
    // as a pointer into the movie's buffer.
    std::vector<std::unique_ptr<MovieRoot>> globalMovies;
    // Makes the global clip; call before InitScriptEngine.
    void AddGlobalClip() {
        global = AddLevel(15999, false);
        levels.erase(15999);  // never reachable as a level
    }
    TimelineThread* GlobalClip() override { return global; }
    // Returns false when AddGlobalClip was not called. Otherwise the records are walked up to the
    // first frame end or a negative header result, so only first-frame actions are queued; they do
    // not run here.
    bool LoadGlobalClip(const uint8_t* bytes, size_t length) override {
        if (!global) return false;
        globalMovies.push_back(std::make_unique<MovieRoot>());
        MovieRoot& movie = *globalMovies.back();
        movie.PushBytes(bytes, length);
        TagReader r;
        r.data = movie.buffer;
        r.position = movie.startPosition;
        while (r.ReadRecordHeader(movie.limit) >= 0 && r.recordCode != TAG_FRAME_END) {
            if (r.recordCode == TAG_FRAME_ACTIONS)
                QueueActions(*engine, movie.buffer + r.position, uint32_t(r.recordEnd - r.position), global);
            r.position = r.recordEnd;
        }
        return true;
    }
    bool IsLegacyClip(TimelineThread* clip) override { return Fake(clip) && Fake(clip)->legacy; }
    int32_t CurrentFrame(TimelineThread* clip) override { return Fake(clip)->frame; }
    // A negative frame becomes 0, so a jump to -3 on clip "a" logs "goto a 0". There is no upper
    // limit, not even the 10 that FrameCount reports, and the jump also stops the clip.
    void GotoFrame(TimelineThread* clip, int32_t frame) override {
        Fake(clip)->frame = frame < 0 ? 0 : frame;
        Fake(clip)->isPlaying = false;
        events.push_back("goto " + Fake(clip)->name + " " + std::to_string(Fake(clip)->frame));
    }
    void Play(TimelineThread* clip) override { Fake(clip)->isPlaying = true; }
    void Stop(TimelineThread* clip) override { Fake(clip)->isPlaying = false; }
    // Labels match by exact case, unlike child names, and -1 means not found.
    int32_t FindLabel(TimelineThread* clip, const char* label) override {
        auto found = Fake(clip)->labels.find(label);
        return found == Fake(clip)->labels.end() ? -1 : found->second;
    }
    int32_t LastFrameLoaded(TimelineThread* clip) override { return Fake(clip)->lastLoaded; }
    std::map<int32_t, std::vector<uint8_t>> frameActions;  // of every clip, by frame
    void CollectFrameActions(TimelineThread* clip, int32_t frame, ScriptQueue& out) override {
        auto found = frameActions.find(frame);
        if (found == frameActions.end()) return;
        QueueEntry entry;
        // The entry points into the vector stored in `frameActions`, so a test must leave that
        // vector unchanged until the queue has run.
        entry.bytes = found->second.data();
        entry.end = uint32_t(found->second.size());
        entry.clip = clip;
        QueueAppend(out, entry);
    }
    int32_t FrameCount(TimelineThread*) override { return 10; }
    ClipDisplay* DisplayOf(TimelineThread* clip) override { return &Fake(clip)->display; }
    Rect BoundsInParent(TimelineThread* clip, const Matrix& m) override {
        return MatrixTransformRect(m, Fake(clip)->local);
    }
    void Invalidate(TimelineThread* clip) override { Fake(clip)->invalidations++; }
    void RenameClip(TimelineThread* clip, const char* name) override { Fake(clip)->name = name; }
    int32_t ClipDepth(TimelineThread* clip) override { return Fake(clip)->depth; }
    void StartDrag(TimelineThread* clip, bool lockCenter, const Rect* constraint) override {
        dragClip = clip;
        dragLockCenter = lockCenter;
        dragConstraint.clear();
        // The bounds are copied, so the caller's rectangle need not outlive the call. An empty
        // vector means the drag has no limits.
        if (constraint) dragConstraint = {constraint->xmin, constraint->xmax, constraint->ymin, constraint->ymax};
    }
    // Only the clip is cleared; the lock flag and limits of the last drag stay readable.
    void EndDrag() override { dragClip = nullptr; }
    // Unlinks the clip from its parent's children but neither frees it nor drops its variables, so
    // pointers held by a test or the engine stay valid.
    void RemoveClip(TimelineThread* clip) override {
        FakeClip* c = Fake(clip);
        removed.push_back(c);
        if (c->parent) std::erase(c->parent->children, c);
    }
    uint32_t Milliseconds() override {
        // The step is added before the reading is returned: with a step of 5 the first call gives
        // 1005 and the second 1010.
        clock += clockStep;
        return clock;
    }
    // Walks the owning list rather than the tree, so removed clips and the hidden global clip
    // still count as roots.
    void VisitRoots(ObjectVisitor visit, void* arg) override {
        for (auto& c : clips)
            if (c->vars) visit(c->vars, arg);
    }

private:
    // An unchecked cast: each thread passed to this host must be a FakeClip or null.
    static FakeClip* Fake(TimelineThread* clip) { return static_cast<FakeClip*>(clip); }
    FakeClip* Make(const std::string& name, FakeClip* parent, bool legacy) {
        clips.push_back(std::make_unique<FakeClip>());
        FakeClip* c = clips.back().get();
        c->name = name;
        c->parent = parent;
        c->legacy = legacy;
        // Needs `engine` to be set already, which is why Start assigns it before anything adds a
        // clip.
        c->vars = NewClipVariables(*engine, c);
        return c;
    }
};

class HostLog : public HostCommandSink {
public:
    std::string lines;
    // A command "read" with argument "1" becomes the word read, a tab, 1 and a newline, appended
    // in call order.
    void HostCommand(const char* name, const char* argument) override {
        lines += name;
        lines += '\t';
        lines += argument;
        lines += '\n';
    }
};

class ScriptFixture : public ::testing::Test {
protected:
    ScriptEngine engine;
    FakeHost host;
    HostLog hostLog;
    HeadlessScriptPrompt prompt{true};
    FakeClip* root = nullptr;
    // Holds the parsed movies until the fixture is destroyed, because queued actions are passed as
    // pointers into their buffers.
    std::vector<std::unique_ptr<MovieRoot>> movies;

    void SetUp() override { Start(6); }
    void TearDown() override {
        // Clip variables go first, while the engine they were made with is still up.
        host.DropVariables();
        ShutdownScriptEngine(engine);
    }

    void Start(uint32_t version) {
        host.engine = &engine;
        ASSERT_TRUE(InitScriptEngine(engine, &host));
        engine.hostSink = &hostLog;
        engine.prompt = &prompt;
        engine.scriptsEnabled = true;
        // Versions below 5 make the root legacy, and children added later inherit that.
        root = host.AddLevel(0, version < 5);
    }

    // Assembles `source` (an `end` is added), writes it as the frame actions
    // of a one-frame movie of `version`, and queues those actions for `clip`.
    void Queue(const std::string& source, uint32_t version, FakeClip* clip) {
        AssemblyResult a = AssembleActions(source + "\nend\n");
        ASSERT_TRUE(a.ok()) << a.error;
        QueueBytes(a.bytes, version, clip);
    }

    // Queues `bytes` as they stand as the frame actions of such a movie.
    void QueueBytes(const std::vector<uint8_t>& bytes, uint32_t version, FakeClip* clip) {
        MovieHeader header;
        header.version = version;
        MovieWriter writer(header);
        writer.Record(TAG_FRAME_ACTIONS, bytes);
        writer.FrameEnd();
        std::vector<uint8_t> file = writer.Finish();
        movies.push_back(std::make_unique<MovieRoot>());
        MovieRoot& movie = *movies.back();
        movie.PushBytes(file.data(), file.size());
        // Confirms that the version survived writing and parsing before the clip's flag is derived
        // from it.
        ASSERT_EQ(movie.version, version);
        // Overrides the flag the clip was made with: a version 4 list makes the clip legacy, a
        // version 6 list makes it not so. Children that already exist keep their own flag.
        clip->legacy = movie.version < 5;
        TagReader r;
        r.data = movie.buffer;
        r.position = movie.startPosition;
        while (r.position < movie.limit) {
            int32_t code = r.ReadRecordHeader(movie.limit);
            // A malformed record fails the test here instead of ending the walk quietly as in
            // LoadGlobalClip.
            ASSERT_GE(code, 0);
            if (code == TAG_FRAME_ACTIONS)
                QueueActions(engine, movie.buffer + r.position, uint32_t(r.recordEnd - r.position), clip);
            if (code == TAG_FRAME_END) break;
            r.position = r.recordEnd;
        }
    }

    // A null clip means the root. Anything queued earlier runs as well, since the whole engine
    // queue is processed.
    void Run(const std::string& source, uint32_t version = 6, FakeClip* clip = nullptr) {
        Queue(source, version, clip ? clip : root);
        RunActions(engine, false);
    }

    // The value stack, bottom first, as text: numbers by their text,
    // strings quoted, others by kind.
    std::string Stack() {
        std::string s;
        for (uint32_t i = 0; i < engine.stack.Count(); i++) {
            const ScriptValue& v = engine.stack[i];
            if (i) s += ' ';
            switch (v.tag) {
            case VALUE_NUMBER: {
                char* t = NumberToText(v.number);
                s += t;
                FreeText(t);
                break;
            }
            case VALUE_BOOLEAN: s += v.boolean ? "T" : "F"; break;
            case VALUE_STRING: s += '"' + std::string(v.text) + '"'; break;
            case VALUE_CLIP: s += "clip:" + std::string(v.text); break;
            case VALUE_OBJECT: s += "object"; break;
            case VALUE_NULL: s += "null"; break;
            default: s += "undef"; break;
            }
        }
        return s;
    }

    void ClearStack() {
        while (engine.stack.Count()) Discard(engine);
    }

    // Returns "(none)" when the clip has no such member and "(null)" when the member exists but
    // its conversion yields no text.
    std::string Var(FakeClip* clip, const char* name) {
        MemberNode* m = FindMember(clip->vars, name);
        if (!m) return "(none)";
        char* t = ToString(Conversions{false, true, nullptr}, m->value);
        std::string s = t ? t : "(null)";
        FreeText(t);
        return s;
    }
};

}  // namespace qvz
