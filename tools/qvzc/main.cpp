// qvzc SOURCE -o MOVIE: compiles movie source into a movie file. Errors are
// printed as FILE:LINE: message (exit 1); bad usage exits 2.
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/assembler_syntax.h"
#include "authoring/source_compiler.h"

namespace {

// Appends to text in pieces of up to 65536 bytes, so whatever the caller already had there stays
// in front. On a read error it returns false with the part read so far left in text.
bool ReadText(const char* path, std::string& text) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char piece[65536];
    size_t count;
    while ((count = std::fread(piece, 1, sizeof piece, file)) > 0) text.append(piece, count);
    // A zero count from fread means either end of file or an error; only ferror tells them apart,
    // and it must be asked before the file is closed.
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first in the condition so that the file is closed even after a short write.
    // fclose also flushes buffered bytes, so its failure counts as a failed write.
    return std::fclose(file) == 0 && ok;
}

// Media files are named relative to the source file's folder.
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string(1, '.');
    // A slash at index 0 is kept, as cutting there would leave an empty name: "/a.txt" gives "/",
    // while "media/a.txt" has its slash at 5 and gives "media".
    return path.substr(0, slash == 0 ? 1 : slash);
}

int Usage() {
    std::fprintf(stderr, "usage: qvzc SOURCE -o MOVIE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* source = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // A second -o, or one with nothing after it, falls through to Usage, because the next
        // branch refuses a leading dash.
        if (arg == "-o" && i + 1 < argc && !output) output = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && !source) source = argv[i];
        else return Usage();
    }
    if (!source || !output) return Usage();
    std::string text;
    if (!ReadText(source, text)) {
        std::fprintf(stderr, "%s: cannot read the file\n", source);
        return 1;
    }
    std::vector<uint8_t> movie;
    qvz::SourceError error;
    qvz::AssemblerSyntax actions;
    qvz::CompileOptions options;
    options.mediaDirectory = DirectoryOf(source);
    options.actions = &actions;
    // The output is opened only after compiling succeeds, so a source error leaves an existing
    // movie file as it was.
    if (!qvz::CompileMovieSource(text, options, movie, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", source, error.line, error.message.c_str());
        return 1;
    }
    if (!WriteBytes(output, movie)) {
        std::fprintf(stderr, "qvzc: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
