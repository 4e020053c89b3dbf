// Address conversion, parsing and resolution.
#include "shell/address.h"

#include <unistd.h>

#include <cctype>
#include <cstring>

namespace qvz {

namespace {

// Turns local paths into file addresses, splits addresses into kind, host, path and query, and
// resolves relative addresses against a base. PathToAddress escapes the bytes of a path and
// ParseAddress undoes that through DecodePath for file addresses; for other kinds the path keeps
// its escapes and its query. The functions keep no state, and the working folder matters just for
// relative paths.
constexpr const char* KNOWN_PREFIXES[] = {HTTP_PREFIX, HTTPS_PREFIX, FTP_PREFIX, FILE_PREFIX};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string WorkingFolder() {
    std::vector<char> buffer(4096);
    // Also taken when the folder's path does not fit the buffer.
    if (!getcwd(buffer.data(), buffer.size())) return "/";
    return buffer.data();
}

// Decodes %XX escapes; an invalid escape or an escaped zero byte names no
// path at all, so the decoded path is never a shortened one.
bool DecodePath(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Digits missing at the end of the text count as invalid, so "%2" fails instead of reading
        // past the end.
        int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0 || (high | low) == 0) return false;
        out += char(high * 16 + low);
        i += 2;
    }
    return true;
}

}  // namespace

bool HasPrefix(const std::string& text, const char* prefix) {
    size_t length = std::strlen(prefix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; i++)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string PathToAddress(const std::string& text) {
    if (text.empty()) return {};
    // Text that is already an address goes back unchanged; escaping it would damage its colon.
    for (const char* prefix : KNOWN_PREFIXES)
        if (HasPrefix(text, prefix)) return text;
    std::string path = text[0] == '/' ? text : WorkingFolder() + "/" + text;
    static const char HEX[] = "0123456789ABCDEF";
    std::string address = FILE_PREFIX;
    // The bytes are taken as unsigned: isalnum needs that, and so do the shifts that index HEX. A
    // space, 32, becomes "%20".
    for (unsigned char c : path) {
        if (c == '/' || c == '.' || std::isalnum(c)) {
            address += char(c);
        } else {
            address += '%';
            address += HEX[c >> 4];
            address += HEX[c & 15];
        }
    }
    return address;
}

ParsedAddress ParseAddress(const std::string& address) {
    ParsedAddress parsed;
    if (HasPrefix(address, FILE_PREFIX)) {
        parsed.kind = ADDRESS_FILE;
        std::string rest = address.substr(std::strlen(FILE_PREFIX));
        // Removes the host name but leaves its slash, so "localhost/tmp" becomes "/tmp".
        if (HasPrefix(rest, "localhost/")) rest.erase(0, std::strlen("localhost"));
        // The cut comes before decoding, so an escaped "?" or "#" remains part of the file name.
        size_t end = rest.find_first_of("?#");
        if (end != std::string::npos) {
            // Takes the text between '?' and '#': "/a?x=1#top" gives "x=1". Without a '#' the
            // count is huge and substr clamps it to the end.
            if (rest[end] == '?') parsed.query = rest.substr(end + 1, rest.find('#', end) - end - 1);
            rest.resize(end);
        }
        parsed.valid = !rest.empty() && rest[0] == '/' && DecodePath(rest, parsed.path);
        // Decoding may have stopped halfway, and the part already decoded must not pass for a
        // path.
        if (!parsed.valid) parsed.path.clear();
        return parsed;
    }
    size_t start = 0;
    if (HasPrefix(address, FTP_PREFIX)) {
        parsed.kind = ADDRESS_FTP;
        start = std::strlen(FTP_PREFIX);
    } else if (HasPrefix(address, HTTP_PREFIX)) {
        start = std::strlen(HTTP_PREFIX);
    } else if (HasPrefix(address, HTTPS_PREFIX)) {
        start = std::strlen(HTTPS_PREFIX);
    }
    // Starts behind the scheme, whose own slashes would otherwise end the host.
    size_t slash = address.find('/', start);
    if (slash == std::string::npos) {
        parsed.host = address.substr(start);
        parsed.path = "/";
    } else {
        parsed.host = address.substr(start, slash - start);
        parsed.path = address.substr(slash);
    }
    return parsed;
}

std::string ResolveAddress(const std::string& base, const std::string& relative) {
    size_t end = relative.find_first_of("/?");
    size_t colon = relative.find(':');
    // A colon before any '/' or '?' marks an address with its own scheme, while in "a/b:c" the
    // colon is part of a name.
    if (colon != std::string::npos && (end == std::string::npos || colon < end)) return relative;

    std::string out = base;
    size_t slashes = out.find("//");
    size_t hostStart = slashes == std::string::npos ? 0 : slashes + 2;
    size_t hostEnd = out.find('/', hostStart);
    if (hostEnd == std::string::npos) {
        out += '/';
        hostEnd = out.size() - 1;
    }
    const size_t keep = hostEnd + 1;  // scheme, host and its '/' are never trimmed

    if (!relative.empty() && relative[0] == '/') return out.substr(0, keep) + relative.substr(1);

    // The query goes first, since a slash inside it would be taken for a folder border.
    size_t query = out.find('?', keep);
    if (query != std::string::npos) out.resize(query);
    auto trimLastName = [&] {
        // Without removing this slash the loop below would stop at once and a parent step would go
        // nowhere. From /a/b/c the first call leaves /a/b/ and one parent step leaves /a/.
        if (out.size() > keep && out.back() == '/') out.pop_back();
        while (out.size() > keep && out.back() != '/') out.pop_back();
    };
    trimLastName();
    size_t at = 0;
    const size_t parentLength = std::strlen(PARENT_PREFIX);
    // at advances only after a match, so it stays within the text. Surplus parent steps have no
    // effect once out is down to keep characters.
    while (relative.compare(at, parentLength, PARENT_PREFIX) == 0) {
        at += parentLength;
        trimLastName();
    }
    return out + relative.substr(at);
}

std::string ChooseDroppedFile(const std::vector<std::string>& names) {
    // Only the first name counts; if it is empty or too long, no other is tried.
    if (names.empty() || names[0].empty() || names[0].size() >= MAX_DESKTOP_PATH) return {};
    return names[0];
}

std::string FolderOfPath(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // A slash in first place is the root itself and is kept: "/a" gives "/", while "/a/b" gives
    // "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace qvz
