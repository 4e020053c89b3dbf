// Desktop entry and movie type package texts and their atomic writing.
#include "shell/file_types.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qvz {

namespace {

// The program path as one quoted argument of an Exec line, escaped for the
// quoting and then for the entry's string value; '%' is doubled.
bool QuoteExecArgument(const std::string& path, std::string& out) {
    // Two passes, because a reader undoes two layers: the entry's string escapes, then the
    // argument's quoting. For /a$b the first pass gives "/a\$b" with its quotes, and the second
    // doubles the backslash to "/a\\$b". A backslash in the path itself ends up as four.
    std::string quoted = "\"";
    for (char c : path) {
        // A line break would end the Exec line early and turn the rest of the path into a line of
        // its own.
        if (c == '\n' || c == '\r' || c == '\0') return false;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    out.clear();
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return true;
}

// Creates each missing folder from the top down, as mkdir makes one level at a time. For /a/b it
// makes /a, then /a/b; starting at 1 skips the leading slash. A name that exists already is
// accepted.
bool MakeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); at++) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The text goes into a temporary file in the same folder, so the final rename stays on one file
// system and readers see either the old file or the complete new one.
bool WriteFileAtomically(const std::string& folder, const std::string& name, const std::string& text) {
    if (!MakeFolders(folder)) return false;
    std::string target = folder + "/" + name;
    std::string temporary = target + ".tmp-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    // mkstemp creates the file readable by its owner alone; a desktop entry or package gets the
    // usual 0644.
    bool ok = fchmod(fd, 0644) == 0;
    for (size_t at = 0; ok && at < text.size();) {
        ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the text, so the loop goes on from there; a result of zero
        // counts as failure, or the loop might not end.
        ok = n > 0;
        if (ok) at += size_t(n);
    }
    // close comes first in the condition so that it runs even after a failed write, and its own
    // error counts too.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

// Whether the entry at `path` may be replaced: there is none, or it is one
// this program wrote (it carries the mark). A user's own entry is kept.
bool IsOwnEntry(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rbe");
    // Only a missing file counts as free to write; one that exists but cannot be opened is treated
    // as the user's.
    if (!file) return errno == ENOENT;
    std::string text;
    char piece[4096];
    size_t count;
    while (text.size() < 65536 && (count = std::fread(piece, 1, sizeof piece, file)) > 0) text.append(piece, count);
    std::fclose(file);
    // The newlines on both sides make the mark match as a whole line, not as part of a longer one.
    return text.find(std::string("\n") + OWN_ENTRY_MARK + "\n") != std::string::npos;
}

}  // namespace

std::string DesktopEntryText(const std::string& programPath) {
    std::string exec;
    if (!QuoteExecArgument(programPath, exec)) return {};
    std::string tryExec;
    // TryExec is a plain string value, not a command line, so it needs the backslash escape but
    // neither quotes nor doubled percent signs.
    for (char c : programPath) {
        if (c == '\\') tryExec += '\\';
        tryExec += c;
    }
    return std::string("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=QVZ Player\n"
                       "Comment=Play animated vector movies\n"
                       "TryExec=") +
           tryExec + "\nExec=" + exec + " %f\n" + "Icon=" + ICON_NAME + "\n" +
           "Terminal=false\n"
           "Categories=AudioVideo;Player;\n"
           "MimeType=" + MOVIE_MIME_TYPE + ";\n";
}

std::string UserDesktopEntryText(const std::string& programPath) {
    std::string entry = DesktopEntryText(programPath);
    // The entry ends with a newline, which puts the mark on its own line, as IsOwnEntry expects.
    // An empty entry stays empty, so the refusal is still visible to the caller.
    return entry.empty() ? entry : entry + OWN_ENTRY_MARK + "\n";
}

std::string MimePackageText() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"") +
           MOVIE_MIME_TYPE +
           "\">\n"
           "    <comment>QVZ vector movie</comment>\n"
           "    <magic priority=\"50\">\n"
           "      <match type=\"string\" value=\"QVZ\" offset=\"0\"/>\n"
           "    </magic>\n"
           "    <glob pattern=\"*.qvz\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// A user's own entry stops the work before anything is written, the package included. An entry
// that cannot be made or written does not: the package is still tried, and the result is false.
bool WriteFileAssociations(const std::string& dataHome, const std::string& programPath,
                           bool* packageWritten) {
    if (packageWritten) *packageWritten = false;
    if (dataHome.empty() || dataHome[0] != '/') return false;
    std::string entry = UserDesktopEntryText(programPath);
    std::string folder = dataHome + "/applications";
    if (!IsOwnEntry(folder + "/" + DESKTOP_ENTRY_NAME)) return false;
    bool ok = !entry.empty() && WriteFileAtomically(folder, DESKTOP_ENTRY_NAME, entry);
    std::string packages = dataHome + "/mime/packages";
    struct stat info;
    // A package that is already there is left alone, whoever wrote it.
    if (stat((packages + "/" + MIME_PACKAGE_NAME).c_str(), &info) != 0) {
        bool written = WriteFileAtomically(packages, MIME_PACKAGE_NAME, MimePackageText());
        if (packageWritten) *packageWritten = written;
        ok = written && ok;
    }
    return ok;
}

std::string UserDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored rather than resolved against the current folder, and HOME is
    // tried next.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share";
    return {};
}

}  // namespace qvz
