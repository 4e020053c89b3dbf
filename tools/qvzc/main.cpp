// qvzc SOURCE -o MOVIE: compiles movie source into a movie file. Errors are
// printed as FILE:LINE: message (exit 1); bad usage exits 2.
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/assembler_syntax.h"
#include "authoring/source_compiler.h"
#include "shell/command_line.h"
#include "shell/input_file.h"

namespace {

// The options, in the order of OPTIONS.
enum Option : size_t { HELP, VERSION, OUTPUT };
// Entries must stay in the order of Option, because main compares the index the parser reports
// with those enumerators.
const std::vector<qvz::OptionEntry> OPTIONS = {
    qvz::HELP_OPTION,
    qvz::VERSION_OPTION,
    {"output", 'o', "MOVIE", "write the compiled movie to MOVIE (required)"},
};

constexpr const char* USAGE = "usage: qvzc [OPTION...] SOURCE -o MOVIE\n";

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wbe");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write. It also
    // flushes buffered bytes, so its failure counts as a failed write.
    return std::fclose(file) == 0 && ok;
}

// Media files are named relative to the source file's folder.
std::string DirectoryOf(const std::string& path) {
    // "clip.txt" gives ".", "a/clip.txt" gives "a", and "/clip.txt" gives "/", where the slash
    // itself has to be kept.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string(1, '.');
    return path.substr(0, slash == 0 ? 1 : slash);
}

// Returns the exit status so that main can report and leave in one statement.
int UsageError(const std::string& reason) {
    std::fprintf(stderr, "qvzc: %s\n%sTry 'qvzc --help' for more information.\n", reason.c_str(), USAGE);
    return 2;
}

int Help() {
    std::printf("%s\nCompiles the movie source SOURCE (docs/qvzc.md describes it) into the QVZ\n"
                "movie MOVIE. Media files are named relative to SOURCE's folder.\n\n%s\nEXIT STATUS\n"
                "  0 done, 1 SOURCE cannot be read, has an error (printed as SOURCE:LINE: message)\n"
                "  or MOVIE cannot be written, 2 bad usage.\n",
                USAGE, qvz::OptionHelp(OPTIONS).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qvz::ParsedCommandLine parsed;
    std::string error;
    if (!qvz::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), OPTIONS, parsed, error))
        return UsageError(error);
    std::string output;
    // Options are handled in the order given, before the operands are checked, so --help and
    // --version work without a source or an output.
    for (const auto& [index, value] : parsed.options) {
        if (index == HELP) return Help();
        if (index == VERSION) {
            std::printf("qvzc %s\n", qvz::PROJECT_VERSION);
            return 0;
        }
        // An empty output means that none has been given yet, here and in the check after the
        // loop.
        if (!output.empty()) return UsageError("only one output can be given");
        output = value;
    }
    if (parsed.operands.size() != 1)
        return UsageError(parsed.operands.empty() ? "no source given" : "only one source can be given");
    if (output.empty()) return UsageError("no output given (-o MOVIE)");
    const std::string& source = parsed.operands[0];
    std::string text;
    if (!qvz::ReadInputFile(source, text, error)) {
        std::fprintf(stderr, "qvzc: cannot read %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    std::vector<uint8_t> movie;
    qvz::SourceError sourceError;
    qvz::AssemblerSyntax actions;
    qvz::CompileOptions options;
    options.mediaDirectory = DirectoryOf(source);
    // Only a pointer is stored, so actions must outlive the compile call; both are locals of main.
    options.actions = &actions;
    // The movie is built wholly in memory and the output is opened only afterwards, so a source
    // error leaves an existing MOVIE untouched.
    if (!qvz::CompileMovieSource(text, options, movie, sourceError)) {
        std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), sourceError.line, sourceError.message.c_str());
        return 1;
    }
    if (!WriteBytes(output, movie)) {
        std::fprintf(stderr, "qvzc: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
