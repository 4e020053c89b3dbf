// Sound objects in a playing movie, heard through the headless WAV sink:
// the volume and the balance of the whole player, a clip's own transform
// shaping only that clip's sounds, reading them back, and stopping by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions_line.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "player/player_sound.h"
#include "platform/clock.h"
#include "platform/wav_audio_sink.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "scripted_player.h"
#include "sound/sound_mixer.h"

namespace qvz {
namespace {

std::string Item(const std::string& item) { return "values_load " + item + "\n"; }
std::string Text(const std::string& text) { return Item("\"" + text + "\""); }
std::string Get(const std::string& name) { return Text(name) + "var_read\n"; }
std::string Arguments(const std::vector<std::string>& args) {
    std::string s;
    for (size_t i = args.size(); i-- > 0;) s += args[i];
    return s + Item(std::to_string(args.size()));
}
std::string Method(const std::string& object, int method, const std::vector<std::string>& args = {}) {
    return Arguments(args) + object + Text(SOUND_METHODS[method]) + "method_invoke\n";
}
std::string Drop(const std::string& value) { return value + "branch_when_true d%\nd%:\n"; }
std::string Assign(const std::string& name, const std::string& value) { return Text(name) + value + "var_write\n"; }
std::string NewAudio(const std::vector<std::string>& args) {
    return Arguments(args) + Text(SOUND_CLASS) + "construct_by_name\n";
}

// Keeps the last frame the sink played.
class LastFrame : public PlayedSoundTap {
public:
    int16_t left = 0, right = 0;
    void Played(const uint8_t* bytes, int64_t frames) override {
        if (!bytes || frames <= 0) {
            left = right = 0;
            return;
        }
        const uint8_t* f = bytes + (frames - 1) * 4;
        left = int16_t(f[0] | f[1] << 8);
        right = int16_t(f[2] | f[3] << 8);
    }
};

// 16-bit stereo 44.1 kHz raw frames of (1000, 2000), exported as "tone",
// and a clip "kid" that plays it too.
std::string Tone() {
    std::string frames;
    for (int i = 0; i < 64; i++) frames += "e803d007";
    return "sound 1 format 63 samples 64 " + frames + "\nexport 1 \"tone\"\n";
}

enum { BALANCE, MIX, LOUDNESS, SET_BALANCE, SET_MIX, SET_LOUDNESS, SILENCE, USE_EXPORT, PLAY };

class PlayerSoundNativesTest : public ::testing::Test {
protected:
    VirtualClock clock;
    LastFrame heard;
    WavAudioSink sink{nullptr, clock, &heard};
    SoundMixer mixer;
    PlayerSound sound{mixer};
    PlayerHost host;
    Player player{clock, host};
    PlayerClipHost scripts{player};
    std::vector<uint8_t> movie;

    void SetUp() override {
        ASSERT_TRUE(scripts.ready);
        mixer.Initialise(&sink, &clock);
        player.sound = &sound;
    }
    void TearDown() override { player.sound = nullptr; }

    void Load(const std::string& frames) {
        std::string source = "movie version 6 rect 0 2000 0 2000 rate 10 frames 30\nbackground #000000\n" + Tone() +
                             "clip 10 {\n  frame\n}\nplace2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"kid\"\n" + frames;
        LoadMovieSource(player, source, movie);
    }
    void Run(const std::string& actions) {
        std::string numbered;
        int label = 0;
        for (char c : actions) numbered += c == '%' ? std::to_string(label++ / 2) : std::string(1, c);
        AssemblyResult a = AssembleActions(numbered + "end\n");
        ASSERT_TRUE(a.ok()) << a.error;
        QueueActions(scripts.engine, a.bytes.data(), uint32_t(a.bytes.size()), &player);
        scripts.RunQueued(false);
        ASSERT_EQ(scripts.engine.stack.Count(), 0u);
    }
    // Long enough for every buffer mixed before a change to have played.
    void Play(int ticks = 5) {
        for (int i = 0; i < ticks; i++) {
            sink.AdvanceTo(clock.NowMs() + player.frameInterval);
            player.Tick(true);
        }
    }
    std::string Var(const char* name) { return RootVariableText(scripts.engine, player, name); }
};

TEST_F(PlayerSoundNativesTest, TransformsAndVolumeReachTheMixedSamples) {
    Load("frame\nend\n");
    Run(Assign("all", NewAudio({})) + Drop(Method(Get("all"), USE_EXPORT, {Text("tone")})) +
        Drop(Method(Get("all"), PLAY, {Item("0"), Item("60000")})));
    Play();
    EXPECT_EQ(heard.left, 1000);
    EXPECT_EQ(heard.right, 2000);
    Run(Drop(Method(Get("all"), SET_LOUDNESS, {Item("50")})));
    Play();
    EXPECT_EQ(heard.left, 500);
    EXPECT_EQ(heard.right, 1000);
    // Balance -50 halves the right side and reads back; 50 the left.
    Run(Drop(Method(Get("all"), SET_BALANCE, {Item("-50")})) + Assign("balance", Method(Get("all"), BALANCE)) +
        Assign("rr", Method(Get("all"), MIX) + Text("rr") + "member_read\n"));
    Play();
    EXPECT_EQ(Var("balance"), "-50");
    EXPECT_EQ(Var("rr"), "50");
    EXPECT_EQ(heard.left, 500);
    EXPECT_EQ(heard.right, 500);
    Run(Drop(Method(Get("all"), SET_BALANCE, {Item("50")})) + Assign("balance", Method(Get("all"), BALANCE)));
    Play();
    EXPECT_EQ(Var("balance"), "50");
    EXPECT_EQ(heard.left, 250);
    EXPECT_EQ(heard.right, 1000);
    // Swapped channels through the matrix terms; a missing term stays.
    Run(Text("m") + Item("0") + "record_build\nvar_write\n" + Get("m") + Text("ll") + Item("0") + "member_write\n" +
        Get("m") + Text("lr") + Item("100") + "member_write\n" + Get("m") + Text("rr") + Item("0") +
        "member_write\n" + Get("m") + Text("rl") + Item("100") + "member_write\n" +
        Drop(Method(Get("all"), SET_MIX, {Get("m")})) + Drop(Method(Get("all"), SET_LOUDNESS, {Item("100")})));
    Play();
    EXPECT_EQ(heard.left, 2000);
    EXPECT_EQ(heard.right, 1000);
    // Unclamped terms wrap in 32 bits.
    Run(Drop(Method(Get("all"), SET_BALANCE, {Item("-2147483648")})) + Assign("wide", Method(Get("all"), BALANCE)));
    EXPECT_EQ(Var("wide"), "2147483448");
    Run(Drop(Method(Get("all"), SILENCE, {})));
    Play();
    EXPECT_EQ(heard.left, 0);
}

// A clip's transform shapes the sounds the clip started and no others;
// stopping by export name stops only the clip's own.
TEST_F(PlayerSoundNativesTest, AClipsTransformShapesOnlyItsSounds) {
    Load("frame\nend\n");
    Run(Assign("kids", NewAudio({Get("kid")})) + Drop(Method(Get("kids"), USE_EXPORT, {Text("tone")})) +
        Drop(Method(Get("kids"), PLAY, {Item("0"), Item("60000")})) +
        Drop(Method(Get("kids"), SET_LOUDNESS, {Item("50")})) + Assign("loudness", Method(Get("kids"), LOUDNESS)));
    Play();
    EXPECT_EQ(Var("loudness"), "50");
    EXPECT_EQ(heard.left, 500);
    Run(Assign("all", NewAudio({})) + Drop(Method(Get("all"), USE_EXPORT, {Text("tone")})) +
        Drop(Method(Get("all"), PLAY, {Item("0"), Item("60000")})));
    Play();
    EXPECT_EQ(heard.left, 1500);  // the clip's at half, the player's whole
    Run(Drop(Method(Get("kids"), SILENCE, {Text("tone")})));
    Play();
    EXPECT_EQ(heard.left, 1000);
    // An object naming no clip does nothing, even after its clip went.
    Run(Assign("gone", NewAudio({Text("nowhere")})) + Drop(Method(Get("gone"), SILENCE, {})) +
        Assign("none", Method(Get("gone"), LOUDNESS)));
    EXPECT_EQ(Var("none"), "(undefined)");
    Play();
    EXPECT_EQ(heard.left, 1000);
}

// A clip that goes while its sound plays: the sound stays with the movie
// (an event sound outlives its clip) and loses the clip's transform; the
// object that named the clip finds nothing and does nothing.
TEST_F(PlayerSoundNativesTest, AnObjectWhoseClipWentDoesNothing) {
    Load("frame\nend\n");
    Run(Drop(Arguments({Text("t"), Item("16384")}) + Get("kid") + Text(CLIP_COPY_AS_METHOD) + "method_invoke\n") +
        Assign("twin", NewAudio({Get("t")})) + Drop(Method(Get("twin"), USE_EXPORT, {Text("tone")})) +
        Drop(Method(Get("twin"), PLAY, {Item("0"), Item("60000")})) +
        Drop(Method(Get("twin"), SET_LOUDNESS, {Item("50")})));
    Play();
    EXPECT_EQ(heard.left, 500);
    Run(Drop(Arguments({}) + Get("t") + Text(CLIP_DISCARD_METHOD) + "method_invoke\n"));
    ASSERT_EQ(scripts.ChildClip(&player, "t"), nullptr);
    Run(Drop(Method(Get("twin"), SET_LOUDNESS, {Item("10")})) + Drop(Method(Get("twin"), SILENCE, {})) +
        Assign("loudness", Method(Get("twin"), LOUDNESS)));
    Play();
    EXPECT_EQ(Var("loudness"), "(undefined)");
    EXPECT_EQ(heard.left, 1000);
}

}  // namespace
}  // namespace qvz
