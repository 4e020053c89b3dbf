// The committed class movie matches its source, and loading it through a
// global clip builds the classes that conversions and constructors use.
#include <zlib.h>

#include <cstdio>
#include <string>

#include "format/record_codes.h"
#include "script/builtin_classes.h"
#include "script/names.h"
#include "format/opcodes.h"
#include "script_fixture.h"

namespace qvz {
namespace {

// Checks the class movie that is built into the program as a zlib stream, first as bytes and then
// by running it. InflatedClassMovie unpacks the stream, and its expectations fail the calling test
// when the stored size and the real one differ. The first test feeds those bytes to a MovieRoot
// and walks the tagged records, handing the action list to LastTopLevelOpcode. The second does not
// touch the bytes: it starts an engine on a fake host that already has a global clip, runs the
// queued actions and looks for the classes among the engine's globals.
std::vector<uint8_t> InflatedClassMovie() {
    std::vector<uint8_t> movie(BUILTIN_CLASS_MOVIE_INFLATED);
    uLongf length = uLongf(movie.size());
    EXPECT_EQ(uncompress(movie.data(), &length, BUILTIN_CLASS_MOVIE, uLong(BUILTIN_CLASS_MOVIE_LENGTH)), Z_OK);
    EXPECT_EQ(length, movie.size());
    return movie;
}

// The opcode of the last top-level action before the list's end; function
// bodies are stepped over.
int LastTopLevelOpcode(const uint8_t* p, size_t n) {
    // A list that ends at once gives -1 and one that runs out of bytes gives -2, so neither can be
    // mistaken for an opcode, which is 0 to 255.
    int last = -1;
    size_t i = 0;
    while (i < n && p[i] != OP_END) {
        uint8_t op = p[i++];
        size_t length = 0;
        // Opcodes from 0x80 up carry a two-byte length, low byte first, and that many bytes of
        // data; the smaller ones stand alone.
        if (op >= 0x80) {
            if (i + 2 > n) return -2;
            length = p[i] | size_t(p[i + 1]) << 8;
            i += 2;
        }
        // The last two bytes of a function record give the size of the body that follows it. With
        // a length of 5 and a body of 16 bytes, i moves by 16 here and by 5 below, landing on the
        // action after the body.
        if (op == OP_FUNCTION_DECLARE && length >= 2) i += p[i + length - 2] | size_t(p[i + length - 1]) << 8;
        i += length;
        last = op;
    }
    // Only a stop at OP_END leaves i below n.
    return i < n ? last : -2;
}

TEST(BuiltinClassMovie, IsOneFrameOfVersionFiveOrLaterThatHalts) {
    std::vector<uint8_t> movie = InflatedClassMovie();
    MovieRoot root;
    root.PushBytes(movie.data(), movie.size());
    EXPECT_TRUE(root.IsComplete());
    EXPECT_GE(root.version, 5u);
    TagReader r;
    r.data = root.buffer;
    r.position = root.startPosition;
    int frames = 0, actionRecords = 0;
    // A negative result ends the walk as the end record does, so a movie cut short shows up in the
    // counts below.
    while (r.ReadRecordHeader(root.limit) >= 0 && r.recordCode != TAG_TIMELINE_END) {
        if (r.recordCode == TAG_FRAME_END) frames++;
        if (r.recordCode == TAG_FRAME_ACTIONS) {
            EXPECT_EQ(frames, 0) << "actions after the first frame";
            actionRecords++;
            EXPECT_EQ(LastTopLevelOpcode(root.buffer + r.position, size_t(r.recordEnd - r.position)),
                      OP_TIMELINE_HALT);
        }
        // Jumping to the record's end makes the walk independent of how much of the record was
        // read.
        r.position = r.recordEnd;
        if (r.position >= root.limit) break;
    }
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(actionRecords, 1);
}

TEST(BuiltinClassMovie, BuildsTheClasses) {
    ScriptEngine engine;
    FakeHost host;
    host.engine = &engine;
    host.AddGlobalClip();
    FakeClip* root = host.AddLevel(0, false);
    ASSERT_TRUE(InitScriptEngine(engine, &host));
    EXPECT_TRUE(engine.global->IsClipVariables());
    // The flag is set before RunActions so that the queued class script runs and the lookups below
    // find its work.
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
    ASSERT_EQ(engine.stack.Count(), 1u);
    ASSERT_EQ(engine.stack[0].tag, VALUE_OBJECT);
    MemberNode* maker = FindMember(engine.stack[0].object, CONSTRUCTOR_MEMBER);
    ASSERT_NE(maker, nullptr);
    // Compares object pointers: the list must name the global class itself as its constructor, not
    // an equal copy.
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
