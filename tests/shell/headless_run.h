// Runs the headless player as the command line would and keeps the lines it
// wrote to stderr.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "shell/headless_options.h"
#include "shell/headless_player.h"

namespace qvz::test {

// The run's exit status; `lines` gets every stderr line, newline kept.
inline int RunHeadlessCapturing(const PlayerOptions& options, std::vector<std::string>& lines) {
    FILE* errors = tmpfile();
    int status = RunHeadless(options, errors);
    rewind(errors);
    char line[512] = {};
    lines.clear();
    while (fgets(line, sizeof line, errors)) lines.push_back(line);
    fclose(errors);
    return status;
}

// The run's exit status; `first` gets its first stderr line, or "".
inline int RunHeadlessFirstLine(const PlayerOptions& options, std::string& first) {
    std::vector<std::string> lines;
    int status = RunHeadlessCapturing(options, lines);
    first = lines.empty() ? std::string() : lines.front();
    return status;
}

}  // namespace qvz::test
