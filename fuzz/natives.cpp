// Calls every dispatcher of the native class table with receivers and
// arguments the input chooses. A small movie (clips, a button inside a clip,
// an exported clip and an exported sound) plays in a player with sound and
// scripts; each step of the input picks a table entry, a method number, a
// receiver and up to four arguments from a palette of values (numbers,
// texts naming clips and exports or holding markup, records shaped as
// points, transforms and colour or sound objects, clip references,
// functions, null, undefined), makes the call as the interpreter would, and
// ticks the player now and then so removed clips and stopped sounds take
// effect between calls.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/font_caches.h"
#include "authoring/assembler_syntax.h"
#include "authoring/source_compiler.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "player/player_sound.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/script_prompt.h"
#include "platform/wav_audio_sink.h"
#include "script/collector.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/object.h"
#include "script/targets.h"
#include "sound/sound_mixer.h"

namespace {

using namespace qvz;

const char* const MOVIE_SOURCE =
    "movie version 6 rect 0 2000 0 2000 rate 10 frames 2\nbackground #000000\n"
    "shape 1 form 1 bounds 0 400 0 400 {\n  fillstyle solid #ff0000\n  move 0 0 fill0 1\n"
    "  line 400 0\n  line 0 400\n  line -400 0\n  line 0 -400\n}\n"
    "sound 2 format 63 samples 2 e803d007e803d007\n"
    "button 3 {\n  part up|over|down|hit 1 layer 1\n}\n"
    "clip 10 {\n  place2 depth 1 id 1 matrix 1 0 0 1 0 0\n  frame\n}\n"
    "clip 11 {\n  place2 depth 1 id 3 matrix 1 0 0 1 0 0 name \"go\"\n  frame\n}\n"
    "export 10 \"box\" 2 \"tone\"\n"
    "place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"a\"\n"
    "place2 depth 2 id 11 matrix 2 0 0 2 400 400 name \"b\"\n"
    "frame\nframe\nend\n";

const std::vector<uint8_t>& Movie() {
    static const std::vector<uint8_t> movie = [] {
        std::vector<uint8_t> bytes;
        SourceError error;
        AssemblerSyntax actions;
        CompileOptions options;
        options.actions = &actions;
        CompileMovieSource(MOVIE_SOURCE, options, bytes, error);
        return bytes;
    }();
    return movie;
}

// Reads the input a byte at a time; zeros once it runs out.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool Done() const { return at >= size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = v << 8 | Byte();
        return int32_t(v);
    }
};

const char* const TEXTS[] = {"a", "b", "b.go", "_top", "_layer0.a", "box", "tone", "nowhere", "", "../a",
                             "_top.b", "/a", "a:x", "<a x='1' x='2'>t&amp;<b/></a>", "<a>b<c"};

double NumberFrom(Input& in) {
    switch (in.Byte() % 6) {
    case 0: return NAN;
    case 1: return HUGE_VAL;
    case 2: return -HUGE_VAL;
    case 3: return double(in.Int32()) / 16;
    default: return in.Int32();
    }
}

void SetNumberMember(ScriptObject* object, const char* name, double d) {
    ScriptValue v;
    SetNumber(v, d);
    SetMember(object, name, v);
}

// A record with members the natives read: a point, a sound transform, a
// colour transform and the members of a colour or sound object.
void RecordFrom(Input& in, ScriptEngine& engine, ScriptValue& out) {
    if (!NewObjectValue(engine, -1, out)) return;
    ScriptObject* o = out.object;
    uint8_t shape = in.Byte();
    if (shape & 1) {
        SetNumberMember(o, POINT_X_MEMBER, NumberFrom(in));
        SetNumberMember(o, POINT_Y_MEMBER, NumberFrom(in));
    }
    if (shape & 2)
        for (const char* name : TRANSFORM_MEMBER_NAMES) SetNumberMember(o, name, NumberFrom(in));
    if (shape & 4) {
        char name[3] = {COLOR_CHANNEL_LETTERS[in.Byte() % 4], char(in.Byte() & 1 ? 'a' : 'b'), 0};
        SetNumberMember(o, name, NumberFrom(in));
    }
    if (shape & 8) {
        ScriptValue v;
        SetString(v, TEXTS[in.Byte() % std::size(TEXTS)]);
        SetMember(o, TARGET_MEMBER, v);
    }
    if (shape & 16) SetNumberMember(o, SOUND_ID_MEMBER, NumberFrom(in));
}

void ValueFrom(Input& in, ScriptEngine& engine, TimelineThread* root, ScriptValue& out) {
    switch (in.Byte() % 9) {
    case 0: SetNumber(out, NumberFrom(in)); break;
    case 1: SetBoolean(out, in.Byte() & 1); break;
    case 2: SetString(out, TEXTS[in.Byte() % std::size(TEXTS)]); break;
    case 3: RecordFrom(in, engine, out); break;
    case 4: {
        TimelineThread* clip = ResolveTarget(engine, root, TEXTS[in.Byte() % 5]);
        if (clip) SetClipReference(engine, out, clip);
        break;
    }
    case 5: SetNull(out); break;
    case 6:
        if (NewObjectValue(engine, -1, out)) out.object->native = NATIVE_CLASS_TABLE[0].dispatcher;
        break;
    case 7: SetNumber(out, in.Byte() % 300); break;  // small integers: depths, key codes, ids
    default: break;                                  // undefined
    }
}

void CallOnce(Input& in, ScriptEngine& engine, TimelineThread* root) {
    const NativeClassEntry& entry = NATIVE_CLASS_TABLE[in.Byte() % NATIVE_CLASS_COUNT];
    NativeCall call;
    call.engine = &engine;
    TimelineThread* caller = ResolveTarget(engine, root, TEXTS[in.Byte() % 5]);
    call.clip = caller ? caller : root;
    call.data = in.Byte() % 12;
    call.count = in.Byte() % 5;
    ValueFrom(in, engine, root, call.thisValue);
    ScriptValue arguments[4];
    for (int32_t i = 0; i < call.count; i++) ValueFrom(in, engine, root, arguments[i]);
    call.arguments = arguments;
    entry.dispatcher(call);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t>& movie = Movie();
    if (movie.empty() || size > 4096) return 0;
    VirtualClock clock;
    WavAudioSink sink(nullptr, clock);
    SoundMixer mixer;
    mixer.Initialise(&sink, &clock);
    PlayerSound sound(mixer);
    PlayerHost host;
    Player player(clock, host);
    RecordingCursor cursor;
    player.input.cursor = &cursor;
    player.sound = &sound;
    {
        PlayerClipHost scripts(player);
        HeadlessScriptPrompt prompt;
        scripts.engine.prompt = &prompt;
        if (!scripts.ready || !player.display.SetViewSize(16, 16)) {
            player.sound = nullptr;
            return 0;
        }
        player.PushBytes(movie.data(), movie.size());
        player.CheckFirstFrame();
        player.FinishLoad(true);
        Input in{data, size};
        while (!in.Done()) {
            uint8_t step = in.Byte();
            if (step < 16) {
                player.input.keys.Down(in.Byte(), 0);
            } else if (step < 24) {
                sink.AdvanceTo(clock.NowMs() + player.frameInterval);
                player.Tick(true);
            } else {
                CallOnce(in, scripts.engine, &player);
                scripts.AfterOutermostRun();
            }
        }
        CollectGarbage(scripts.engine, true);
    }
    player.sound = nullptr;
    return 0;
}
