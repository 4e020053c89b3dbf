// The table-driven getopt_long. getopt keeps its state in globals, so each
// parse starts it afresh (optind = 0) and runs with its own messages off.
#include "shell/command_line.h"

#include <getopt.h>

namespace qvz {

namespace {

// getopt_long's value for entry `index` of a table.
constexpr int LONG_ONLY_BASE = 256;

std::string OptionName(const OptionEntry& entry) {
    return std::string("--") + entry.longName;
}

// Which entry getopt's `code` names; the table's size when none.
size_t EntryFor(int code, const std::vector<OptionEntry>& table) {
    // Codes from 256 up carry the table index, clear of the one-byte short names: 258 is entry 2.
    if (code >= LONG_ONLY_BASE) return size_t(code - LONG_ONLY_BASE);
    // Long-only entries have the short name 0, so a code of 0, which getopt leaves in optopt for
    // an unknown long option, must not match them.
    for (size_t i = 0; i < table.size(); i++)
        if (code != 0 && table[i].shortName == code) return i;
    return table.size();
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments,
                      const std::vector<OptionEntry>& table, ParsedCommandLine& parsed,
                      std::string& error) {
    parsed = ParsedCommandLine();
    // getopt takes argv[0] for the program name and skips it, so a placeholder stands there. argv
    // points into these strings, so `words` must not change once argv is filled.
    std::vector<std::string> words = {"program"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // A leading ':' reports a missing value apart from an unknown option.
    std::string shortOptions = ":";
    std::vector<option> longOptions;
    for (size_t i = 0; i < table.size(); i++) {
        const OptionEntry& entry = table[i];
        int code = entry.shortName ? entry.shortName : int(LONG_ONLY_BASE + i);
        if (entry.shortName)
            shortOptions += std::string(1, entry.shortName) + (entry.valueName ? ":" : "");
        longOptions.push_back(
            {entry.longName, entry.valueName ? required_argument : no_argument, nullptr, code});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;
    optind = 0;
    int argc = int(words.size());
    for (;;) {
        int code =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (code == -1) break;
        // getopt permutes argv (operands go last), so words are read from it.
        std::string word = argv[size_t(optind - 1 < argc ? optind - 1 : argc - 1)];
        // With the leading ':' in the short options, ':' means a missing value. '?' covers both an
        // unknown option and a flag that was given a value; the lookup of optopt tells these two
        // apart.
        if (code == '?' || code == ':') {
            size_t entry = EntryFor(optopt, table);
            if (entry == table.size()) {
                // An unknown long option has no optopt, so its name comes from the word itself,
                // cut at the value: `--foo=1` is reported as `--foo`.
                error = "unknown option " +
                        (optopt ? std::string("-") + char(optopt) : word.substr(0, word.find('=')));
            } else {
                // The message names the option in the form the user typed, long or short.
                std::string name = word.rfind("--", 0) == 0
                                       ? OptionName(table[entry])
                                       : std::string("-") + table[entry].shortName;
                error = name + (code == ':' ? " needs a value" : " takes no value");
            }
            return false;
        }
        parsed.options.emplace_back(EntryFor(code, table),
                                    optarg ? std::string(optarg) : std::string());
    }
    // After the permutation, the operands are what stands from optind to the end.
    for (int i = optind; i < argc; i++) parsed.operands.push_back(argv[size_t(i)]);
    return true;
}

std::string OptionHelp(const std::vector<OptionEntry>& table) {
    constexpr size_t HELP_COLUMN = 26;
    std::string text;
    for (const OptionEntry& entry : table) {
        std::string line =
            entry.shortName ? std::string("  -") + entry.shortName + ", " : std::string("      ");
        line += OptionName(entry);
        if (entry.valueName) line += std::string("=") + entry.valueName;
        // At least two spaces part option and help. "  -o, --output=FILE" has 19 characters and
        // gets 7 more to reach column 26; with over 24 characters the help starts on a line of its
        // own.
        line += line.size() + 2 <= HELP_COLUMN ? std::string(HELP_COLUMN - line.size(), ' ')
                                               : "\n" + std::string(HELP_COLUMN, ' ');
        for (const char* c = entry.help; *c; c++) {
            line += *c;
            if (*c == '\n') line += std::string(HELP_COLUMN, ' ');
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace qvz
