// The user's settings of the desktop player, kept in a key file under the
// user's configuration folder. Reading never fails (a missing file, key or
// unreadable value gives the default); saving replaces the file atomically
// and keeps every other group, key and comment in it.
#pragma once

#include <string>

namespace qvz {

struct PlayerSettings {
    // A second `qvzplay MOVIE` runs a player of its own instead of handing
    // the movie to the running one.
    bool openInNewWindow = false;
};

// Where settings are read and written.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual PlayerSettings Load() = 0;
    // False, with the reason in `error`, when nothing was written.
    virtual bool Save(const PlayerSettings& settings, std::string& error) = 0;
};

// The settings file: $XDG_CONFIG_HOME/qvzplay/settings.ini, or
// ~/.config/qvzplay/settings.ini when that variable is unset or not an
// absolute path; "" without a home folder.
std::string SettingsFilePath();

// Group [Player], key OpenInNewWindow (true or false).
class KeyFileSettings : public SettingsStore {
public:
    explicit KeyFileSettings(std::string path) : path_(std::move(path)) {}
    PlayerSettings Load() override;
    // Creates the folder when needed; a file that is there but is no key
    // file is left as it is.
    bool Save(const PlayerSettings& settings, std::string& error) override;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qvz
