// The table-driven command line: the forms a value can take, operands in
// any place, and the one-line reasons of bad usage.
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace qvz {
namespace {

// The order matters: parsed options refer to entries by position, so the expectations below count
// help as 0, output as 1, quiet as 2 and size as 3. A null value name marks an option that takes
// no value, and a 0 letter one without a short form.
const std::vector<OptionEntry> TABLE = {
    HELP_OPTION,
    {"output", 'o', "FILE", "where"},
    {"quiet", 'q', nullptr, "say less"},
    {"size", 0, "WxH", "how big"},
};

// The options as "index=value" words, then the operands.
std::string Describe(const ParsedCommandLine& parsed) {
    std::string text;
    // Options keep the order they were given in, not the table's: --size before -q reads "3=3x4 2=
    // ".
    for (const auto& [index, value] : parsed.options)
        text += std::to_string(index) + "=" + value + " ";
    for (const std::string& operand : parsed.operands) text += "[" + operand + "] ";
    return text;
}

// Short options without values can share one dash, and a value may be attached or follow as the
// next argument, even when it begins with a dash like "-1x2". A lone "-" is an operand, and after
// "--" even "-o" is one.
TEST(CommandLine, AcceptedForms) {
    struct Case {
        std::vector<std::string> arguments;
        std::string parsed;
    };
    const Case cases[] = {
        {{"-o", "a", "in"}, "1=a [in] "},
        {{"-oa", "in"}, "1=a [in] "},
        {{"--output", "a", "in"}, "1=a [in] "},
        {{"--output=a", "in"}, "1=a [in] "},
        {{"--output=", "in"}, "1= [in] "},
        {{"in", "--size", "3x4", "-q"}, "3=3x4 2= [in] "},
        {{"-qh"}, "2= 0= "},
        {{"--out=a"}, "1=a "},  // an unambiguous abbreviation
        {{"--", "-o"}, "[-o] "},
        {{"-", "--size", "-1x2"}, "3=-1x2 [-] "},
        {{}, ""},
    };
    for (const Case& c : cases) {
        ParsedCommandLine parsed;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.arguments, TABLE, parsed, error)) << error;
        EXPECT_EQ(Describe(parsed), c.parsed) << c.arguments.size();
    }
}

// A message names the option without its value, so "--bogus=1" reports only --bogus. In a group
// the letter at fault is blamed: "-qx" accepts q and complains about -x.
TEST(CommandLine, UsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"-qx"}, "unknown option -x"},
        {{"-o"}, "-o needs a value"},
        {{"in", "--output"}, "--output needs a value"},
        {{"--size"}, "--size needs a value"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--help=1"}, "--help takes no value"},
    };
    for (const Case& c : cases) {
        ParsedCommandLine parsed;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.arguments, TABLE, parsed, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Entries appear in table order, and one without a letter is indented so that the long names stay
// aligned.
TEST(CommandLine, HelpListsEveryOption) {
    EXPECT_EQ(OptionHelp(TABLE),
              "  -h, --help              show this help and exit\n"
              "  -o, --output=FILE       where\n"
              "  -q, --quiet             say less\n"
              "      --size=WxH          how big\n");
}

}  // namespace
}  // namespace qvz
