// File associations: the desktop entry's Exec quoting, the packaged copies
// in data/, and writing into a data folder that is not the user's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/file_types.h"

namespace qvz {
namespace {

// Checks the text and files that tie the player to its movies on a desktop. Files are read back as
// bytes and compared whole with what the text builders return, so one changed character fails. A
// file that cannot be opened reads as an empty string. The packaged copies have relative paths, so
// the tests must run from the folder that holds data/.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ExecLine(const std::string& entry) {
    // The leading newline ties the match to the start of a line, so TryExec= is not taken for this
    // key; the 6 skips the matched text.
    size_t at = entry.find("\nExec=");
    if (at == std::string::npos) return {};
    return entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
}

// Two layers of escaping add up: a $ comes out behind two backslashes, and one backslash comes out
// as four. A percent sign is doubled so that it is not read as a field code like the closing %f.
TEST(FileTypes, ExecLineQuoting) {
    struct Case {
        const char* name;
        std::string path;
        std::string exec;
    } cases[] = {
        {"plain", "/usr/bin/qvzplay", "\"/usr/bin/qvzplay\" %f"},
        {"space", "/opt/my player/qvzplay", "\"/opt/my player/qvzplay\" %f"},
        {"shell characters", "/a/$x`y\"z", "\"/a/\\\\$x\\\\`y\\\\\"z\" %f"},
        {"backslash", "/a\\b", "\"/a\\\\\\\\b\" %f"},
        {"percent", "/a%f", "\"/a%%f\" %f"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExecLine(DesktopEntryText(c.path)), c.exec) << c.name;
    // The newline would start a second Exec line, so such a path gets no entry at all.
    EXPECT_EQ(DesktopEntryText("/a\nExec=/bin/evil"), "");
}

TEST(FileTypes, PackagedCopiesMatch) {
    EXPECT_EQ(ReadFile("data/qvzplay-movie.xml"), MimePackageText());
    EXPECT_EQ(ReadFile("data/qvzplay.desktop"), DesktopEntryText("qvzplay"));
}

TEST(FileTypes, WritesIntoTheGivenDataFolder) {
    char pattern[] = "/tmp/qvz-file-types-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern must be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string home = pattern;
    ASSERT_TRUE(WriteFileAssociations(home, "/opt/qvz/qvzplay"));
    std::string entry = home + "/applications/" + DESKTOP_ENTRY_NAME;
    std::string package = home + "/mime/packages/" + MIME_PACKAGE_NAME;
    EXPECT_EQ(ReadFile(entry), UserDesktopEntryText("/opt/qvz/qvzplay"));
    EXPECT_EQ(ReadFile(package), MimePackageText());

    // The entry follows the program; a package already there is kept.
    std::ofstream(package) << "kept";
    ASSERT_TRUE(WriteFileAssociations(home, "/elsewhere/qvzplay"));
    EXPECT_EQ(ReadFile(entry), UserDesktopEntryText("/elsewhere/qvzplay"));
    EXPECT_EQ(ReadFile(package), "kept");
    EXPECT_NE(ReadFile(entry).find("\nTryExec=/elsewhere/qvzplay\n"), std::string::npos);

    // An entry the user wrote (it lacks the mark) is never replaced.
    std::ofstream(entry) << "[Desktop Entry]\nExec=my-own-player %f\n";
    EXPECT_FALSE(WriteFileAssociations(home, "/opt/qvz/qvzplay"));
    EXPECT_EQ(ReadFile(entry), "[Desktop Entry]\nExec=my-own-player %f\n");

    EXPECT_FALSE(WriteFileAssociations("relative/folder", "/opt/qvz/qvzplay"));
    EXPECT_FALSE(WriteFileAssociations("", "/opt/qvz/qvzplay"));
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace qvz
