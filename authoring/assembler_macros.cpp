// Macro expansion for assembler sources: constants first, then macro
// definitions are collected and calls replaced line by line. Every
// expansion gets its own number for %u, so labels inside macros are unique.
#include "authoring/assembler_macros.h"

#include <vector>

namespace qvz {

namespace {

// Calls at depths 0 to 15 expand and one at depth 16 fails, so a macro that calls itself ends in
// an error instead of endless recursion.
constexpr int MAX_DEPTH = 16;

struct Macro {
    std::vector<std::string> parameters;
    std::vector<std::string> lines;
};

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Splits at spaces, tabs and carriage returns, so a CRLF source leaves no stray character on its
// last word. A ';' ends the line only where a word would start: in `a;b` or inside quotes it is
// ordinary text. Quote marks stay in the word, which lets an argument survive a second split when
// a macro body passes it on.
std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
            i++;
            continue;
        }
        if (text[i] == ';') break;
        size_t start = i;
        bool quoted = false;
        while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t' && text[i] != '\r'))) {
            // A quote after a backslash does not toggle the state, so `"a \" b"` stays one word.
            if (text[i] == '"' && (i == start || text[i - 1] != '\\')) quoted = !quoted;
            i++;
        }
        words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

class Expander {
public:
    Expander(const std::map<std::string, std::string>& constants) : constants_(constants) {}

    // Makes one pass from top to bottom, so a macro must be defined above the first line that
    // calls it. A body may name a macro defined later, because bodies are looked up only when
    // expanded. Definition lines produce no output.
    bool Run(std::string_view source, std::string& out) {
        std::vector<std::string> lines;
        size_t start = 0;
        // The `<=` lets the loop run once more at the very end: an empty source, or one ending in
        // a newline, yields a final empty line.
        while (start <= source.size()) {
            size_t end = source.find('\n', start);
            if (end == std::string_view::npos) end = source.size();
            lines.emplace_back(source.substr(start, end - start));
            start = end + 1;
        }
        Macro* defining = nullptr;
        for (size_t n = 0; n < lines.size(); n++) {
            line_ = int(n + 1);
            std::string text;
            if (!Constants(lines[n], text)) return false;
            std::vector<std::string> words = SplitWords(text);
            if (!words.empty() && words[0] == ".macro") {
                if (defining) return Fail("macro inside a macro");
                if (words.size() < 2) return Fail("macro name expected");
                // References into a std::map stay valid while other entries are added, so this
                // pointer can be kept across lines. Defining a name again replaces its parameters
                // and body.
                defining = &macros_[words[1]];
                defining->parameters.assign(words.begin() + 2, words.end());
                defining->lines.clear();
                continue;
            }
            if (!words.empty() && words[0] == ".end") {
                if (!defining) return Fail(".end without .macro");
                defining = nullptr;
                continue;
            }
            if (defining) {
                // The stored text already has its constants replaced, but its % names wait for a
                // call.
                defining->lines.push_back(text);
                continue;
            }
            if (!Line(text, out, 0)) return false;
        }
        if (defining) return Fail("macro not closed");
        return true;
    }

    std::string error;

private:
    const std::map<std::string, std::string>& constants_;
    std::map<std::string, Macro> macros_;
    int line_ = 0;
    int expansions_ = 0;

    bool Fail(const std::string& what) {
        error = "line " + std::to_string(line_) + ": " + what;
        return false;
    }

    // Appends to `out`, so the caller passes an empty string. The longest run of name characters
    // after '$' is the name, and a '$' without one is kept. The replacement text is not scanned
    // again.
    bool Constants(const std::string& line, std::string& out) {
        for (size_t i = 0; i < line.size(); i++) {
            if (line[i] != '$' || i + 1 >= line.size() || !IsNameChar(line[i + 1])) {
                out += line[i];
                continue;
            }
            size_t end = i + 1;
            while (end < line.size() && IsNameChar(line[end])) end++;
            std::string name = line.substr(i + 1, end - i - 1);
            auto found = constants_.find(name);
            if (found == constants_.end()) return Fail("unknown constant $" + name);
            out += found->second;
            i = end - 1;
        }
        return true;
    }

    // Writes a plain line as it is, or expands a call by sending each filled-in body line back
    // through itself, which is how nested calls work. Errors inside a body carry the number of the
    // outermost calling line, since line_ changes only in Run.
    bool Line(const std::string& text, std::string& out, int depth) {
        std::vector<std::string> words = SplitWords(text);
        if (words.empty() || words[0][0] != '@') {
            out += text;
            out += '\n';
            return true;
        }
        if (depth >= MAX_DEPTH) return Fail("macros nested too deeply");
        auto found = macros_.find(words[0].substr(1));
        if (found == macros_.end()) return Fail("unknown macro " + words[0]);
        const Macro& macro = found->second;
        if (words.size() - 1 != macro.parameters.size())
            return Fail("macro " + words[0] + " takes " + std::to_string(macro.parameters.size()) + " arguments");
        // Taken before the body runs, so nested expansions raise the counter without changing this
        // one's number. In the first expansion `loop%u:` becomes `loopm1:`.
        std::string unique = std::to_string(++expansions_);
        for (const std::string& body : macro.lines) {
            std::string expanded;
            for (size_t i = 0; i < body.size(); i++) {
                if (body[i] != '%' || i + 1 >= body.size() || !IsNameChar(body[i + 1])) {
                    expanded += body[i];
                    continue;
                }
                size_t end = i + 1;
                while (end < body.size() && IsNameChar(body[end])) end++;
                std::string name = body.substr(i + 1, end - i - 1);
                // Tested before the parameters, so a parameter called `u` can never be reached.
                if (name == "u") {
                    expanded += "m" + unique;
                } else {
                    size_t k = 0;
                    while (k < macro.parameters.size() && macro.parameters[k] != name) k++;
                    if (k == macro.parameters.size()) return Fail("macro " + words[0] + ": unknown parameter %" + name);
                    // words[0] is the macro name, so parameter k is filled from word k + 1; the
                    // count check above keeps that index in range.
                    expanded += words[k + 1];
                }
                i = end - 1;
            }
            if (!Line(expanded, out, depth + 1)) return false;
        }
        return true;
    }
};

}  // namespace

MacroResult ExpandMacros(std::string_view source, const std::map<std::string, std::string>& constants) {
    Expander expander(constants);
    MacroResult result;
    if (!expander.Run(source, result.text)) {
        // Run may have appended lines before it failed, so the partial text is dropped.
        result.text.clear();
        result.error = expander.error;
    }
    return result;
}

}  // namespace qvz
