// Action blocks in the movie source through the real assembler: compiled,
// printed back in mnemonics, compiled again to the same bytes; assembler
// errors carry the source's line numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/assembler_syntax.h"
#include "authoring/source_compiler.h"
#include "authoring/source_printer.h"

namespace qvz {
namespace {

// Compiles a movie with action blocks through the real assembler, prints it, and compiles the
// printed text again, expecting identical bytes. One AssemblerSyntax serves both directions, set
// in the compile options and in the print options. The source holds a block in a frame and one
// nested in an event handler, so both places are covered.
const char* const SOURCE = R"(movie version 6 rect 0 2000 0 2000 rate 12 frames 1
actions {
  values_load "x" 5
  var_write
  timeline_halt
  end
}
place2 depth 1 id 1 name "c" events {
  on load {
    values_load "y"
    var_read
    end
  }
}
frame
end
)";

TEST(AssemblerSyntax, ActionBlocksRoundTripThroughMnemonics) {
    AssemblerSyntax syntax;
    CompileOptions compile;
    compile.actions = &syntax;
    std::vector<uint8_t> movie;
    SourceError error;
    ASSERT_TRUE(CompileMovieSource(SOURCE, compile, movie, error)) << error.line << ": " << error.message;
    PrintOptions print;
    print.actions = &syntax;
    std::string text, printError;
    ASSERT_TRUE(PrintMovie(movie, print, text, printError)) << printError;
    // Equal bytes alone would not prove much, because lists printed as hex also compile back
    // unchanged. These searches show that mnemonics were really printed.
    EXPECT_NE(text.find("values_load \"x\" 5"), std::string::npos) << text;
    EXPECT_NE(text.find("timeline_halt"), std::string::npos);
    std::vector<uint8_t> again;
    ASSERT_TRUE(CompileMovieSource(text, compile, again, error)) << error.line << ": " << error.message;
    EXPECT_EQ(again, movie);
}

TEST(AssemblerSyntax, ErrorsPointAtTheSourceLine) {
    AssemblerSyntax syntax;
    CompileOptions compile;
    compile.actions = &syntax;
    std::vector<uint8_t> movie;
    SourceError error;
    const char* source = "movie version 6 rect 0 20 0 20 rate 12 frames 1\nactions {\n  end\n  no_such_op\n}\nframe\n";
    EXPECT_FALSE(CompileMovieSource(source, compile, movie, error));
    EXPECT_EQ(error.line, 4);
    EXPECT_NE(error.message.find("no_such_op"), std::string::npos) << error.message;
}

}  // namespace
}  // namespace qvz
