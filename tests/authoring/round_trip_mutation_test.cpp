// Whatever the bytes, a printed movie compiles back to them: a movie that
// uses every structured form is damaged one byte at a time and cut at every
// length, and each result must survive dump then compile unchanged.
#include <gtest/gtest.h>

#include "authoring/source_compiler.h"
#include "authoring/source_printer.h"
#include "test_support.h"

namespace qvz {
namespace {

using test::Hex;

// Compiles one feature-rich movie, damages or cuts a copy of it, and requires print then compile
// to give back exactly the same bytes. Damage often makes a record that no structured statement
// can express, so the printer has to notice this and choose a form that keeps the bytes. A
// statement added here is put through the byte changes and the cuts of both tests.
constexpr const char* RICH_SOURCE = R"(movie version 6 rect 0 6400 0 4800 rate 24
background #ffffff
shape 1 form 3 bounds -200 200 -200 200 {
  fillstyle solid #ff000080
  fillstyle radial matrix 0.1 0 0 0.1 0 0 stops 0 #ffffffff 255 #000000ff
  linestyle 40 #000000ff
  move -200 -200 fill0 1 stroke 1
  line 400 0
  curve -200 0 -200 -400
  move 0 0 newstyles
  fillstyle bitmap 9 matrix 20 0 0 20 0 0
  fill1 1
  line 0 10
}
morph 2 bounds 0 100 0 100 endbounds 0 200 0 200 {
  fillstyle linear matrix 1 0 0 1 0 0 matrix 2 0 0 2 0 0 stops 0 #ff0000ff 0 #0000ffff
  linestyle 20 40 #000000ff #ffffffff
  from {
    move 0 0 fill0 1 stroke 1
    line 100 0
  }
  to {
    line 200 0
  }
}
clip 3 {
  place 1 depth 1 matrix 1 0 0 1 0 0
  frame
  place2 depth 1 modify matrix 1 0.5 -0.5 1 10 10 cxform mul 256 128 128 200 add 0 10 -10 0
  frame
}
place2 depth 2 id 3 name "spin" events {
  on load|enterframe 0700
}
export 3 "spin"
import "lib" 7 "thing"
actions 9602000300
place 2 depth 3 matrix 1 0 0 1 100 -100 cxform add 10 20 30
label "a"
remove 2 depth 3
remove depth 2
playsound 4 mode 1 loops 3 envelope 0 32768 0
drop 1
bitmap 9 lossless format 3 width 2 height 1 colours 2 0102
frame
end
)";

// A movie the printer refuses counts as passed, since there is no text to compile. The ASSERT
// macros leave only this function, so callers must check HasFatalFailure themselves.
void ExpectRoundTrip(const std::vector<uint8_t>& movie, const std::string& what) {
    std::string text;
    std::string error;
    if (!PrintMovie(movie, PrintOptions(), text, error)) return;  // not a movie any more
    std::vector<uint8_t> compiled;
    SourceError compileError;
    ASSERT_TRUE(CompileMovieSource(text, CompileOptions(), compiled, compileError))
        << what << ": " << compileError.line << ": " << compileError.message << "\n" << text;
    ASSERT_EQ(Hex(compiled), Hex(movie)) << what << "\n" << text;
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value.
std::vector<uint8_t> RichMovie() {
    std::vector<uint8_t> movie;
    SourceError error;
    EXPECT_TRUE(CompileMovieSource(RICH_SOURCE, CompileOptions(), movie, error)) << error.message;
    return movie;
}

TEST(RoundTripMutation, EveryDamagedByteSurvives) {
    const std::vector<uint8_t> original = RichMovie();
    const uint8_t values[] = {0x00, 0xFF, 0x3F, 0x80};
    for (size_t i = 0; i < original.size(); i++) {
        for (uint8_t value : values) {
            std::vector<uint8_t> movie = original;
            // XOR with 0 would change nothing, so that entry flips the lowest bit instead. A byte
            // 3c thus becomes 3d, c3, 03 and bc in turn. A message ending in "^ 0" therefore means
            // a change by 01.
            movie[i] ^= value == 0 ? 0x01 : value;
            ExpectRoundTrip(movie, "byte " + std::to_string(i) + " ^ " + std::to_string(value));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(RoundTripMutation, EveryTruncationSurvives) {
    const std::vector<uint8_t> original = RichMovie();
    // The range runs from an empty file up to the full length, so the undamaged movie is checked
    // here as well.
    for (size_t length = 0; length <= original.size(); length++) {
        std::vector<uint8_t> movie(original.begin(), original.begin() + long(length));
        ExpectRoundTrip(movie, "cut at " + std::to_string(length));
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace qvz
