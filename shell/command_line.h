// Command lines by the common conventions, for every program of the
// project: getopt_long over a table of options, so `--opt value`,
// `--opt=value`, `-o value`, `-ovalue`, `--` and options after operands all
// work alike, and the help text comes from the same table. Each program
// keeps its options as one table entry each.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qvz {

struct OptionEntry {
    const char* longName;
    char shortName;         // 0: long form only
    const char* valueName;  // null: a flag without a value
    // What the option does; '\n' starts a further line of help.
    const char* help;
};

struct ParsedCommandLine {
    // Index into the table and the value ("" for a flag), in command order.
    std::vector<std::pair<size_t, std::string>> options;
    std::vector<std::string> operands;
};

// Parses argv[1..]; false with a one-line reason ("unknown option --x",
// "--frames needs a value", "--help takes no value") on bad usage.
bool ParseCommandLine(const std::vector<std::string>& arguments,
                      const std::vector<OptionEntry>& table, ParsedCommandLine& parsed,
                      std::string& error);

// The table as help lines: "  -o, --output=FILE  what it does".
std::string OptionHelp(const std::vector<OptionEntry>& table);

// The entries every program has.
constexpr OptionEntry HELP_OPTION = {"help", 'h', nullptr, "show this help and exit"};
constexpr OptionEntry VERSION_OPTION = {"version", 0, nullptr, "show the version and exit"};

// The project's version, which every program's --version prints.
constexpr const char* PROJECT_VERSION = "0.1";

}  // namespace qvz
