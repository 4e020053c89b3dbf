// Helpers of the tests that play scripted movies through the player: writing
// each movie as a fuzz seed, loading a movie source, a host counting the
// view's invalidations, and reading a root variable as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "authoring/source_compiler.h"
#include "player/player.h"
#include "script/engine.h"
#include "script/targets.h"
#include "script/value.h"

namespace qvz {

// With QVZ_FUZZ_SEEDS=DIR the movie is also written there, named after the
// running test, as a seed of the player fuzz targets.
inline void WriteFuzzSeed(const std::vector<uint8_t>& movie) {
    const char* folder = std::getenv("QVZ_FUZZ_SEEDS");
    if (!folder) return;
    std::string path = std::string(folder) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    std::fwrite(movie.data(), 1, movie.size(), out);
    std::fclose(out);
}

// Compiles the source into `movie` (also written as a fuzz seed) and plays
// it from the start: its first frame's actions have run.
inline void LoadMovieSource(Player& player, const std::string& source, std::vector<uint8_t>& movie) {
    SourceError error;
    ASSERT_TRUE(CompileMovieSource(source, CompileOptions(), movie, error)) << error.line << ": " << error.message;
    WriteFuzzSeed(movie);
    player.PushBytes(movie.data(), movie.size());
    player.CheckFirstFrame();
    player.FinishLoad(true);
    ASSERT_TRUE(player.scriptsEnabled);
}

// A player host that counts the view's invalidations.
class CountingHost : public PlayerHost {
public:
    int invalidations = 0;
    void Invalidate(const Rect&) override { invalidations++; }
};

// A variable as text, read the way a script reads it from the root.
inline std::string RootVariableText(ScriptEngine& engine, Player& player, const char* name) {
    ScriptValue v;
    GetVariable(engine, &player, name, v);
    if (v.tag == VALUE_UNDEFINED) return "(undefined)";
    char* text = ToString(Conversions{false, true, nullptr}, v);
    std::string s = text ? text : "(null)";
    FreeText(text);
    DestroyValue(v);
    return s;
}

}  // namespace qvz
