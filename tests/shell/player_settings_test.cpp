// The settings key file: where it lives, what reads back from what a user
// may have written, and saving that creates the folder, keeps the rest of
// the file, replaces it by renaming and leaves a file it cannot read alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "shell/player_settings.h"
#include "temp_folder.h"

namespace qvz {
namespace {

// Checks the settings file through real files and environment variables. One test sets the
// variables that choose the path; the others give KeyFileSettings a path of their own inside a
// temporary folder, write or leave out the file, then load or save and compare. Files are read and
// written as raw bytes here, so what the store did to the text is seen without its own parser.
// Changed variables are put back when their scope ends, which keeps the tests independent of each
// other.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sets (or with nullopt unsets) an environment variable for one scope.
class ScopedVariable {
public:
    // Copies the old value before changing anything, because the pointer from getenv may not
    // survive setenv. The final 1 makes setenv overwrite an existing value.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    // A variable that was unset before is unset again, not left behind as an empty one.
    ~ScopedVariable() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PlayerSettings, FileUnderTheConfigurationFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> configHome;
        std::string expected;
    } cases[] = {
        {"XDG_CONFIG_HOME set", "/cfg", "/cfg/qvzplay/settings.ini"},
        {"unset: under the home folder", std::nullopt, "/home/ada/.config/qvzplay/settings.ini"},
        {"empty counts as unset", "", "/home/ada/.config/qvzplay/settings.ini"},
        {"a relative path is ignored", "cfg", "/home/ada/.config/qvzplay/settings.ini"},
    };
    // Stays in force for the whole loop, while the configuration variable is set and restored once
    // per case.
    ScopedVariable home("HOME", "/home/ada");
    for (const Case& c : cases) {
        ScopedVariable config("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(SettingsFilePath(), c.expected) << c.name;
    }
}

TEST(PlayerSettings, LoadTakesTheDefaultForAnythingUnreadable) {
    test::TempFolder temp{"settings-load"};
    struct Case {
        const char* name;
        std::optional<std::string> contents;  // nullopt: no file
        bool openInNewWindow;
    } cases[] = {
        {"no file", std::nullopt, false},
        {"on", "[Player]\nOpenInNewWindow=true\n", true},
        {"off", "[Player]\nOpenInNewWindow=false\n", false},
        {"not a boolean", "[Player]\nOpenInNewWindow=maybe\n", false},
        {"key in another group", "[Other]\nOpenInNewWindow=true\n", false},
        {"not a key file", "OpenInNewWindow=true\n", false},
        {"comments and other keys around it", "# mine\n[Player]\nVolume=3\nOpenInNewWindow=true\n", true},
    };
    for (const Case& c : cases) {
        std::string path = temp.Path() + "/settings.ini";
        // Removes the previous case's file, so that the case without contents really finds none;
        // on the first pass there is nothing to remove and the result is ignored.
        unlink(path.c_str());
        if (c.contents) WriteAll(path, *c.contents);
        EXPECT_EQ(KeyFileSettings(path).Load().openInNewWindow, c.openInNewWindow) << c.name;
    }
}

TEST(PlayerSettings, SaveMakesTheFolderAndReadsBack) {
    test::TempFolder temp{"settings-save"};
    // Neither `config` nor `qvzplay` exists yet, so Save has to create two levels of folder.
    KeyFileSettings store(temp.Path() + "/config/qvzplay/settings.ini");
    std::string error;
    ASSERT_TRUE(store.Save(PlayerSettings{true}, error)) << error;
    EXPECT_TRUE(store.Load().openInNewWindow);
    struct stat folder {};
    ASSERT_EQ(stat((temp.Path() + "/config/qvzplay").c_str(), &folder), 0);
    // The mask drops the file type bits and leaves the permissions: the new folder is open to its
    // owner only.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // A second save over the file just made must turn the value back, so the first result can't be
    // mistaken for a fixed answer.
    ASSERT_TRUE(store.Save(PlayerSettings{false}, error)) << error;
    EXPECT_FALSE(store.Load().openInNewWindow);
}

// The user's other lines stay, and the old file is replaced, not written
// over: a second name for it still holds what it held.
TEST(PlayerSettings, SaveKeepsTheRestAndReplacesTheFile) {
    test::TempFolder temp{"settings-keep"};
    std::string path = temp.Path() + "/settings.ini", before = temp.Path() + "/before.ini";
    const std::string mine = "# my comment\n[Player]\nOpenInNewWindow=false\nZoom=2\n\n[Other]\nName=Ada\n";
    WriteAll(path, mine);
    // A hard link gives the same file a second name. Renaming a new file onto `path` leaves this
    // name on the old contents, whereas writing in place would change what both names show.
    ASSERT_EQ(link(path.c_str(), before.c_str()), 0);
    std::string error;
    ASSERT_TRUE(KeyFileSettings(path).Save(PlayerSettings{true}, error)) << error;
    std::string saved = ReadAll(path);
    // Looks for each piece separately, so the order and spacing of the saved file are left open.
    for (const char* kept : {"# my comment", "Zoom=2", "[Other]", "Name=Ada", "OpenInNewWindow=true"})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << " in\n" << saved;
    EXPECT_EQ(ReadAll(before), mine);
}

TEST(PlayerSettings, SaveRefusesWhatItCannotRead) {
    test::TempFolder temp{"settings-refuse"};
    struct Case {
        const char* name;
        std::string path;
        // Only the start of the message is compared, as the rest may vary. The second case puts a
        // regular file where a folder is needed.
        std::string errorStart;
    } cases[] = {
        {"not a key file", temp.Path() + "/garbage.ini", "cannot read "},
        {"the folder is a file", temp.Path() + "/garbage.ini/settings.ini", "cannot "},
        {"no home folder", "", "there is no home folder"},
    };
    const std::string garbage = "not = a [key file\n";
    WriteAll(temp.Path() + "/garbage.ini", garbage);
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(KeyFileSettings(c.path).Save(PlayerSettings{true}, error)) << c.name;
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // message begins with this text.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.name << ": " << error;
    }
    // After the refused saves the unreadable file must still hold exactly what was written to it.
    EXPECT_EQ(ReadAll(temp.Path() + "/garbage.ini"), garbage);
}

}  // namespace
}  // namespace qvz
