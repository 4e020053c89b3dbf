// Runs arbitrary bytes as the frame actions of a small movie: a root clip
// with two children, a fake clock that runs ahead so the long-script check
// stops endless loops at the first check, and the headless prompt's default answer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "authoring/movie_writer.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "geom/matrix.h"
#include "platform/script_prompt.h"
#include "script/clip_properties.h"
#include "script/collector.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/object.h"

namespace {

using namespace qvz;

// Turns the input into a one-frame movie and drives it through the script engine. The bytes become
// a frame action record written by MovieWriter, loaded by MovieRoot and framed again by TagReader.
// SmallHost answers questions about clips from its three Clip entries, which derive from
// TimelineThread so that the handles it gives out are the clips themselves. After the run the
// queued requests are freed, garbage is collected, and the clip variables are dropped before the
// engine is shut down.
struct Clip : TimelineThread {
    const char* name = nullptr;
    Clip* parent = nullptr;
    Clip* children[2] = {};
    ScriptObject* vars = nullptr;
    int32_t level = -1;
    ClipDisplay display;
    int32_t frame = 0;
};

class SmallHost : public ClipHost {
public:
    Clip clips[3];
    // Unsigned, so even after it wraps, two successive readings still differ by LONG_SCRIPT_MS +
    // 1.
    uint32_t clock = 0;

    // The variables are made with the address of their clip, and the parent and child links point
    // into the array too, so the host must stay where it was built.
    explicit SmallHost(ScriptEngine& engine) {
        const char* names[3] = {nullptr, "a", "b"};
        for (int i = 0; i < 3; i++) {
            clips[i].name = names[i];
            clips[i].vars = NewClipVariables(engine, &clips[i]);
        }
        clips[0].level = 0;
        clips[1].parent = clips[2].parent = &clips[0];
        clips[0].children[0] = &clips[1];
        clips[0].children[1] = &clips[2];
    }
    void Drop() {
        for (Clip& c : clips) DeleteClipVariables(c.vars), c.vars = nullptr;
    }
    static Clip* C(TimelineThread* t) { return static_cast<Clip*>(t); }
    TimelineThread* RootClip() override { return &clips[0]; }
    TimelineThread* LevelClip(int32_t level) override { return level == 0 ? &clips[0] : nullptr; }
    int32_t LevelOf(TimelineThread* t) override { return C(t)->level; }
    TimelineThread* ParentClip(TimelineThread* t) override { return C(t)->parent; }
    TimelineThread* ChildClip(TimelineThread* t, const char* name) override {
        // The two children have null slots of their own, so a search below them skips both and
        // finds nothing.
        for (Clip* child : C(t)->children)
            if (child && EqualsIgnoringCase(child->name, name)) return child;
        return nullptr;
    }
    const char* ClipName(TimelineThread* t) override { return C(t)->name; }
    ScriptObject* VariablesOf(TimelineThread* t) override { return C(t)->vars; }
    int32_t CurrentFrame(TimelineThread* t) override { return C(t)->frame; }
    void GotoFrame(TimelineThread* t, int32_t frame) override { C(t)->frame = frame; }
    int32_t LastFrameLoaded(TimelineThread*) override { return 1; }
    ClipDisplay* DisplayOf(TimelineThread* t) override { return &C(t)->display; }
    Rect BoundsInParent(TimelineThread*, const Matrix& m) override {
        return MatrixTransformRect(m, Rect{0, 400, 0, 200});
    }
    // The level tells root from child: the root's 0 gives -1, and a child's default of -1 gives
    // 0x4001.
    int32_t ClipDepth(TimelineThread* t) override { return C(t)->level < 0 ? 0x4001 : -1; }
    // Every reading is a long script's limit after the last, so an endless
    // loop stops at its first long-script check.
    uint32_t Milliseconds() override { return clock += uint32_t(LONG_SCRIPT_MS) + 1; }
    void VisitRoots(ObjectVisitor visit, void* arg) override {
        for (Clip& c : clips) visit(c.vars, arg);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 60000) return 0;
    MovieHeader header;
    // The first byte serves twice: its low bit picks version 4 or 6, and it is also the first
    // action byte. Empty input takes version 6.
    header.version = size && (data[0] & 1) ? 4 : 6;
    MovieWriter writer(header);
    writer.Record(TAG_FRAME_ACTIONS, std::vector<uint8_t>(data, data + size));
    writer.FrameEnd();
    std::vector<uint8_t> file = writer.Finish();
    MovieRoot movie;
    movie.PushBytes(file.data(), file.size());

    ScriptEngine engine;
    SmallHost host(engine);
    HeadlessScriptPrompt prompt(true);
    if (!InitScriptEngine(engine, &host)) return 0;
    engine.prompt = &prompt;
    engine.scriptsEnabled = true;
    TagReader reader;
    reader.data = movie.buffer;
    reader.position = movie.startPosition;
    int32_t code = reader.ReadRecordHeader(movie.limit);
    if (code == TAG_FRAME_ACTIONS) {
        // The same body is queued twice, first for child a and then for the root, so one input is
        // tried against both targets.
        QueueActions(engine, movie.buffer + reader.position, uint32_t(reader.recordEnd - reader.position),
                     &host.clips[1]);
        QueueActions(engine, movie.buffer + reader.position, uint32_t(reader.recordEnd - reader.position),
                     &host.clips[0]);
        RunActions(engine, false);
        for (URLRequest* r = ProcessQueuedRequests(engine); r;) {
            // Read before the request is freed, since r cannot be followed afterwards.
            URLRequest* next = r->next;
            FreeURLRequest(r);
            r = next;
        }
        CollectGarbage(engine, true);
    }
    host.Drop();
    ShutdownScriptEngine(engine);
    return 0;
}
