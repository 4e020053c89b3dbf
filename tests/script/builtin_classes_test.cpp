// The committed class movie matches its source, and loading it through a
// global clip builds the classes that conversions and constructors use.
#include <zlib.h>

#include <cstdio>
#include <string>

#include "authoring/action_assembler.h"
#include "authoring/movie_writer.h"
#include "core/record_codes.h"
#include "script/builtin_classes.h"
#include "script/names.h"
#include "script_fixture.h"

namespace qvz {
namespace {

std::vector<uint8_t> BuildClassMovie() {
    AssemblyResult actions = AssembleActions(BUILTIN_CLASS_SOURCE);
    EXPECT_TRUE(actions.ok()) << actions.error;
    MovieHeader header;
    header.version = 6;
    MovieWriter writer(header);
    writer.Record(TAG_FRAME_ACTIONS, actions.bytes);
    writer.FrameEnd();
    return writer.Finish();
}

TEST(BuiltinClassMovie, MatchesItsSource) {
    std::vector<uint8_t> movie = BuildClassMovie();
    std::vector<uint8_t> packed(compressBound(uLong(movie.size())));
    uLongf packedLength = uLongf(packed.size());
    ASSERT_EQ(compress2(packed.data(), &packedLength, movie.data(), uLong(movie.size()), 9), Z_OK);
    packed.resize(packedLength);
    std::vector<uint8_t> committed(BUILTIN_CLASS_MOVIE, BUILTIN_CLASS_MOVIE + BUILTIN_CLASS_MOVIE_LENGTH);
    if (committed != packed || BUILTIN_CLASS_MOVIE_INFLATED != movie.size()) {
        std::string text;
        char b[8];
        for (size_t i = 0; i < packed.size(); i++) {
            std::snprintf(b, sizeof b, "0x%02x,", packed[i]);
            text += b;
            text += (i % 12 == 11) ? "\n" : " ";
        }
        ADD_FAILURE() << "new bytes (" << packed.size() << " bytes, inflated " << movie.size() << "):\n" << text;
    }
}

// A host with a global clip that loads the class movie like the player.
class GlobalClipHost : public FakeHost {
public:
    FakeClip* global = nullptr;
    std::vector<std::unique_ptr<MovieRoot>> movies;

    TimelineThread* GlobalClip() override { return global; }
    bool LoadGlobalClip(const uint8_t* bytes, size_t length) override {
        movies.push_back(std::make_unique<MovieRoot>());
        MovieRoot& movie = *movies.back();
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
};

TEST(BuiltinClassMovie, BuildsTheClasses) {
    ScriptEngine engine;
    GlobalClipHost host;
    host.engine = &engine;
    host.global = host.AddLevel(15999, false);
    host.levels.erase(15999);  // never reachable as a level
    FakeClip* root = host.AddLevel(0, false);
    ASSERT_TRUE(InitScriptEngine(engine, &host));
    EXPECT_TRUE(engine.global->IsClipVariables());
    engine.scriptsEnabled = true;
    RunActions(engine, false);
    for (const char* name : {OBJECT_CLASS, ARRAY_CLASS, CLIP_CLASS, NUMBER_CLASS, BOOLEAN_CLASS, STRING_CLASS}) {
        MemberNode* c = FindMember(engine.global, name);
        ASSERT_NE(c, nullptr) << name;
        ASSERT_EQ(c->value.tag, VALUE_OBJECT) << name;
        EXPECT_NE(FindMember(c->value.object, PROTOTYPE_MEMBER), nullptr) << name;
    }
    // A list now gets its class, and text converts to an object.
    static const uint8_t list[] = {0x96, 0x05, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00};
    QueueActions(engine, list, sizeof list, root);
    RunActions(engine, false);
    ASSERT_EQ(engine.stackCount, 1u);
    ASSERT_EQ(engine.stack[0].tag, VALUE_OBJECT);
    MemberNode* maker = FindMember(engine.stack[0].object, CONSTRUCTOR_MEMBER);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->value.object, FindMember(engine.global, ARRAY_CLASS)->value.object);
    Discard(engine);
    ScriptValue text;
    SetString(text, "abc");
    EXPECT_NE(ToObject(engine, text), nullptr);
    DestroyValue(text);
    host.DropVariables();
    ShutdownScriptEngine(engine);
}

}  // namespace
}  // namespace qvz
