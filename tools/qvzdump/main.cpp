// qvzdump MOVIE: prints a movie as qvzc source that compiles back to the
// same bytes. Exit status 0, 1 when the file cannot be read or is not a
// movie, 2 on bad usage.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/input_file.h"
#include "tools/qvzdump/dump.h"

namespace {

// The options, in the order of OPTIONS.
enum Option : size_t { HELP, VERSION };
const std::vector<qvz::OptionEntry> OPTIONS = {qvz::HELP_OPTION, qvz::VERSION_OPTION};

constexpr const char* USAGE = "usage: qvzdump [OPTION...] MOVIE\n";

int UsageError(const std::string& reason) {
    std::fprintf(stderr, "qvzdump: %s\n%sTry 'qvzdump --help' for more information.\n", reason.c_str(), USAGE);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    qvz::ParsedCommandLine parsed;
    std::string error;
    if (!qvz::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), OPTIONS, parsed, error))
        return UsageError(error);
    for (const auto& [index, value] : parsed.options) {
        if (index == HELP) {
            std::printf("%s\nPrints the QVZ movie MOVIE as qvzc source on standard output; qvzc\n"
                        "compiles that source back to the same bytes.\n\n%s\nEXIT STATUS\n"
                        "  0 done, 1 MOVIE cannot be read or is not a movie, 2 bad usage.\n",
                        USAGE, qvz::OptionHelp(OPTIONS).c_str());
            return 0;
        }
        if (index == VERSION) {
            std::printf("qvzdump %s\n", qvz::PROJECT_VERSION);
            return 0;
        }
    }
    if (parsed.operands.size() != 1)
        return UsageError(parsed.operands.empty() ? "no movie given" : "only one movie can be given");
    const std::string& path = parsed.operands[0];
    std::string text;
    if (!qvz::ReadInputFile(path, text, error)) {
        std::fprintf(stderr, "qvzdump: cannot read %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return qvz::DumpMovie(bytes, stdout, stderr);
}
