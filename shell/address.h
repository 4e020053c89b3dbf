// Addresses of movies and data: local paths become file addresses, relative
// addresses resolve against the movie's own address, and an address splits
// into its kind, host and path. Local paths are POSIX paths; a file address
// decodes to exactly one path or to none.
#pragma once

#include <string>
#include <vector>

namespace qvz {

constexpr const char* HTTP_PREFIX = "http://";
constexpr const char* HTTPS_PREFIX = "https://";
constexpr const char* FTP_PREFIX = "ftp://";
constexpr const char* FILE_PREFIX = "file://";
constexpr const char* PARENT_PREFIX = "../";

enum AddressKind { ADDRESS_HTTP = 0, ADDRESS_FTP = 1, ADDRESS_FILE = 2 };

// File names taken from the desktop are held in 256-character buffers; a
// longer one is refused instead of being cut to a different name.
constexpr size_t MAX_DESKTOP_PATH = 256;

struct ParsedAddress {
    AddressKind kind = ADDRESS_HTTP;
    std::string host;  // kinds 0 and 1
    std::string path;  // starts with '/'; for kind 2 the local path
    // Kind 2: the text after '?' (up to a '#'), which names no part of the
    // path: a '?' or '#' in a file name is always escaped.
    std::string query;
    bool valid = true;  // false: a file address that names no path
};

// True when `text` begins with `prefix`, ignoring ASCII case.
bool HasPrefix(const std::string& text, const char* prefix);

// An address stays as it is; anything else is a local path, made absolute
// against the working folder and escaped ('/', '.', letters and digits
// stay, every other byte becomes %XX). Empty text gives an empty result.
std::string PathToAddress(const std::string& text);

ParsedAddress ParseAddress(const std::string& address);

std::string ResolveAddress(const std::string& base, const std::string& relative);

// The first of the dropped file names, or "" when there is none or it does
// not fit MAX_DESKTOP_PATH.
std::string ChooseDroppedFile(const std::vector<std::string>& names);

// The folder part of a local path ("/a/b/m.qvz" gives "/a/b").
std::string FolderOfPath(const std::string& path);

}  // namespace qvz
