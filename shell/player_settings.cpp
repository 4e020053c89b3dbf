// The settings key file through GLib's key-file parser; g_key_file_save_to_file
// writes a new file beside the old one and renames it over it.
#include "shell/player_settings.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace qvz {

namespace {

// Finds the per-user settings path and moves one boolean between a key file and PlayerSettings.
// SettingsFilePath yields "" when no folder can be found, and KeyFileSettings takes an empty path
// as nowhere to store: Load returns the defaults and Save reports an error. Both parse the file
// afresh on each call, so Save merges its value into what is on disk at that moment.
constexpr const char* SETTINGS_FOLDER = "qvzplay";
constexpr const char* SETTINGS_FILE = "settings.ini";
constexpr const char* PLAYER_GROUP = "Player";
constexpr const char* OPEN_IN_NEW_WINDOW_KEY = "OpenInNewWindow";
// The folder holds only the user's own settings.
constexpr int SETTINGS_FOLDER_MODE = 0700;

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // An unset, empty or relative HOME is passed over in favour of the password database.
    if (home && *home == '/') return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when the user has no entry, so `found` must be tested as well.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// Kept comments and the parts a key file needs to be written back whole.
constexpr GKeyFileFlags READ_FLAGS = GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);

// Takes over `error` and frees it after copying the message; the caller must not use the pointer
// again.
std::string Reason(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

std::string SettingsFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && *config == '/') {
        folder = config;
    } else {
        std::string home = HomeFolder();
        if (home.empty()) return {};
        folder = home + "/.config";
    }
    return folder + "/" + SETTINGS_FOLDER + "/" + SETTINGS_FILE;
}

PlayerSettings KeyFileSettings::Load() {
    PlayerSettings settings;
    KeyFile file(g_key_file_new());
    if (path_.empty() || !g_key_file_load_from_file(file.get(), path_.c_str(), G_KEY_FILE_NONE, nullptr))
        return settings;
    GError* error = nullptr;
    gboolean value = g_key_file_get_boolean(file.get(), PLAYER_GROUP, OPEN_IN_NEW_WINDOW_KEY, &error);
    // A missing key and an unparsable value both return FALSE, so only `error` tells them from a
    // stored false.
    if (error) g_error_free(error);
    else settings.openInNewWindow = value != FALSE;
    return settings;
}

bool KeyFileSettings::Save(const PlayerSettings& settings, std::string& error) {
    if (path_.empty()) {
        error = "there is no home folder to keep settings in";
        return false;
    }
    KeyFile file(g_key_file_new());
    GError* failure = nullptr;
    if (!g_key_file_load_from_file(file.get(), path_.c_str(), READ_FLAGS, &failure)) {
        // Only a missing file goes on with an empty key file; after any other failure, saving
        // would replace contents that were never read.
        bool missing = g_error_matches(failure, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        if (!missing) {
            error = "cannot read " + path_ + ": " + Reason(failure);
            return false;
        }
        g_error_free(failure);
        // GLib expects a null error pointer on entry, and `failure` is used again for the save
        // below.
        failure = nullptr;
    }
    gchar* folder = g_path_get_dirname(path_.c_str());
    int made = g_mkdir_with_parents(folder, SETTINGS_FOLDER_MODE);
    // Copied at once, since g_free may change errno before the message is built.
    int madeErrno = errno;
    g_free(folder);
    if (made != 0) {
        error = "cannot make the folder of " + path_ + ": " + g_strerror(madeErrno);
        return false;
    }
    g_key_file_set_boolean(file.get(), PLAYER_GROUP, OPEN_IN_NEW_WINDOW_KEY, settings.openInNewWindow);
    if (!g_key_file_save_to_file(file.get(), path_.c_str(), &failure)) {
        error = "cannot write " + path_ + ": " + Reason(failure);
        return false;
    }
    return true;
}

}  // namespace qvz
