// Scripts reaching the player's sound and levels: stopping every sound
// (event sounds and a stream, which starts again at its next block), the
// sound lead property handed to the streams, and a level's variables
// dropped when a new movie replaces it but kept for a text load.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actions_line.h"
#include "authoring/action_assembler.h"
#include "authoring/source_compiler.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "platform/clock.h"
#include "platform/wav_audio_sink.h"
#include "script/names.h"
#include "script/targets.h"
#include "player/player_sound.h"
#include "sound/sound_mixer.h"

namespace qvz {
namespace {

// 10 frames a second; a stream of 5512 Hz 8-bit mono raw samples, 551 a frame.
const char* const HEADER = "movie version 6 rect 0 2000 0 2000 rate 10 frames 6\nbackground #000000\n";
const std::string STREAM_HEAD = "record 45 0b302702\n";
std::string StreamBlock() { return "record 19 " + std::string(551 * 2, '8') + "\n"; }
// An eight-sample sound looped far beyond the test's time.
const std::string LOOPED_SOUND = "sound 1 format 48 samples 8 8090a0b0c0d0e0f0\nplaysound 1 loops 60000\n";

class PlayerSoundScriptTest : public ::testing::Test {
protected:
    VirtualClock clock;
    std::string wavPath = testing::TempDir() + "player_sound_script.wav";
    WavAudioSink sink{wavPath.c_str(), clock};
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
        player.display.quality = QUALITY_LOW;
    }
    void TearDown() override { player.sound = nullptr; }

    void Load(const std::string& source) {
        SourceError error;
        ASSERT_TRUE(CompileMovieSource(source, CompileOptions(), movie, error))
            << error.line << ": " << error.message;
        player.PushBytes(movie.data(), movie.size());
        player.CheckFirstFrame();
        player.FinishLoad(true);
        ASSERT_TRUE(player.scriptsEnabled);
    }

    // One frame interval of audio played, then the timer's tick.
    void Tick() {
        sink.AdvanceTo(clock.NowMs() + player.frameInterval);
        player.Tick(true);
    }

    int Channels() {
        int n = 0;
        for (SoundChannel* c = mixer.channels; c; c = c->next) n++;
        return n;
    }

    std::string Var(TimelineThread* clip, const char* name) {
        ScriptValue v;
        if (!GetVariable(scripts.engine, clip, name, v)) return "(undefined)";
        char* text = ToString(Conversions{false, false, nullptr}, v);
        std::string s = text ? text : "(null)";
        FreeText(text);
        DestroyValue(v);
        return s;
    }
};

TEST_F(PlayerSoundScriptTest, StopAllSoundsSilencesEverythingAndTheStreamResumesAtItsNextBlock) {
    Load(std::string(HEADER) + LOOPED_SOUND + STREAM_HEAD + StreamBlock() + "frame\n" + StreamBlock() +
         Actions("sounds_silence") + "frame\n" + StreamBlock() + "frame\n" + StreamBlock() + "frame\n" +
         StreamBlock() + "frame\n" + StreamBlock() + "frame\nend\n");
    EXPECT_EQ(Channels(), 2);  // the looped sound and the stream
    EXPECT_TRUE(sound.StreamRunning(player));
    while (player.currentFrame < 1) Tick();
    EXPECT_EQ(Channels(), 0);
    EXPECT_FALSE(sound.StreamRunning(player));
    while (player.currentFrame < 2) Tick();
    EXPECT_TRUE(sound.StreamRunning(player));
    EXPECT_EQ(Channels(), 1);  // the event sound stays stopped
}

// The lead reads as the player's setting, stores int(value) and reaches a
// stream when it is next published.
TEST_F(PlayerSoundScriptTest, SoundLeadReadsAndWritesThePlayersBufferTime) {
    Load(std::string(HEADER) + STREAM_HEAD +
         Actions("values_load \"before\" \"\" 18\nclip_attr_read\nvar_write\n"
                 "values_load \"\" 18 2.7\nclip_attr_write\n"
                 "values_load \"after\" \"\" 18\nclip_attr_read\nvar_write") +
         "frame\n" + StreamBlock() + "frame\nframe\nframe\nframe\nframe\nend\n");
    EXPECT_EQ(Var(&player, "before"), "5");
    EXPECT_EQ(Var(&player, "after"), "2");
    EXPECT_EQ(player.streamBufferSeconds, 2);
    while (player.currentFrame < 1) Tick();
    EXPECT_EQ(sound.bufferSeconds, 2);
}

// Loading a movie into a level starts its root clip afresh (the player's
// mark comes back); loading text into it keeps what scripts stored.
TEST_F(PlayerSoundScriptTest, NewMovieInALevelClearsItsVariablesTextLoadKeepsThem) {
    Load(std::string(HEADER) + Actions("values_load \"a\" 1\nvar_write") + "frame\nframe\nend\n");
    MovieRoot* level = player.levels.Get(2, false);
    ASSERT_NE(level, nullptr);
    ScriptValue v;
    SetNumber(v, 7);
    SetVariable(scripts.engine, level, "kept", v);
    ASSERT_EQ(player.levels.Get(2, true), level);
    EXPECT_EQ(Var(level, "kept"), "7");
    ASSERT_EQ(player.levels.Get(2, false), level);
    EXPECT_EQ(Var(level, "kept"), "(undefined)");
    EXPECT_EQ(Var(level, PLAYER_MARK_VARIABLE), PLAYER_MARK_TEXT);

    EXPECT_EQ(Var(&player, "a"), "1");
    player.CloseMovie();
    EXPECT_EQ(Var(&player, "a"), "(undefined)");
    EXPECT_EQ(Var(&player, PLAYER_MARK_VARIABLE), PLAYER_MARK_TEXT);
}

}  // namespace
}  // namespace qvz
