// Addresses: local paths to file addresses, parsing, resolution against a
// movie's address, and dropped file names.
#include <gtest/gtest.h>

#include <unistd.h>

#include "shell/address.h"

namespace qvz {
namespace {

// Runs tables of addresses and paths through the four address functions and compares the results
// as exact strings, naming the failing row. Escaping and parsing are also checked against each
// other: what PathToAddress writes, ParseAddress must read back to the same bytes. Nothing is
// opened or fetched, and the one outside input is the working directory, from which a relative
// path is completed.
TEST(Address, PathToAddress) {
    struct Case {
        const char* name;
        const char* text;
        const char* address;
    } cases[] = {
        {"absolute path", "/home/ann/movie.qvz", "file:///home/ann/movie.qvz"},
        {"space becomes %20", "/tmp/my movie.qvz", "file:///tmp/my%20movie.qvz"},
        {"other bytes escaped", "/a_b-c/%\xe9.qvz", "file:///a%5Fb%2Dc/%25%E9.qvz"},
        {"network address kept", "http://host/m.qvz", "http://host/m.qvz"},
        {"prefix in any case kept", "HTTPS://host/m.qvz", "HTTPS://host/m.qvz"},
        {"file address kept", "file:///x.qvz", "file:///x.qvz"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PathToAddress(c.text), c.address) << c.name;

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string relative = PathToAddress("examples/demo.qvz");
    // Comparing the parsed path rather than the address keeps the check valid when the working
    // directory holds characters that get escaped.
    EXPECT_EQ(ParseAddress(relative).path, std::string(cwd) + "/examples/demo.qvz");
}

// A network address keeps its query inside the path, while a file address has query and fragment
// removed and its escapes decoded. An address without a prefix counts as HTTP, and a missing path
// becomes "/". A refused file address keeps its kind but has an empty path.
TEST(Address, ParseAddress) {
    struct Case {
        const char* name;
        const char* address;
        AddressKind kind;
        const char* host;
        const char* path;
        bool valid;
    } cases[] = {
        {"http", "http://www.example.org/dir/m.qvz?a=1", ADDRESS_HTTP, "www.example.org", "/dir/m.qvz?a=1", true},
        {"https host only", "https://example.org", ADDRESS_HTTP, "example.org", "/", true},
        {"ftp", "ftp://files.example.org/pub/m.qvz", ADDRESS_FTP, "files.example.org", "/pub/m.qvz", true},
        {"no prefix", "example.org/m.qvz", ADDRESS_HTTP, "example.org", "/m.qvz", true},
        {"file", "file:///tmp/my%20movie.qvz", ADDRESS_FILE, "", "/tmp/my movie.qvz", true},
        {"file lower-case escape", "FILE:///tmp/%e9", ADDRESS_FILE, "", "/tmp/\xe9", true},
        {"file on localhost", "file://localhost/tmp/a", ADDRESS_FILE, "", "/tmp/a", true},
        {"file query", "file:///tmp/m.qvz?a=1&b=%3F#top", ADDRESS_FILE, "", "/tmp/m.qvz", true},
        // A bad escape or an escaped zero would cut the path to another file.
        {"invalid escape refused", "file:///tmp/a%zz/b", ADDRESS_FILE, "", "", false},
        {"short escape refused", "file:///tmp/a%4", ADDRESS_FILE, "", "", false},
        {"escaped zero refused", "file:///etc/passwd%00.qvz", ADDRESS_FILE, "", "", false},
        {"remote file host refused", "file://server/share/a", ADDRESS_FILE, "", "", false},
    };
    for (const Case& c : cases) {
        ParsedAddress parsed = ParseAddress(c.address);
        EXPECT_EQ(parsed.kind, c.kind) << c.name;
        EXPECT_EQ(parsed.host, c.host) << c.name;
        EXPECT_EQ(parsed.path, c.path) << c.name;
        EXPECT_EQ(parsed.valid, c.valid) << c.name;
    }
    // The query comes back undecoded, so %3F stays as it is, and it ends at the '#'.
    EXPECT_EQ(ParseAddress("file:///tmp/m.qvz?a=1&b=%3F#top").query, "a=1&b=%3F");
    // A '?' after the '#' belongs to the fragment and starts no query.
    EXPECT_EQ(ParseAddress("file:///tmp/m.qvz#x?y").query, "");
}

// These paths break if one character is left unescaped: a bare "%41" would come back as "A", and a
// bare '?' or '#' would end the path early.
TEST(Address, PathsRoundTrip) {
    for (const char* path : {"/tmp/a b/c.qvz", "/x/%41/\x01\xff", "/q?#&=.qvz"})
        EXPECT_EQ(ParseAddress(PathToAddress(path)).path, path);
}

// The base loses its query before its last slash is looked for; otherwise "?x=/y/z" would give the
// folder "/dir/m.qvz?x=/y/". Each "../" removes one folder, so "/a/b/" becomes "/a/", and surplus
// ones stop at the host. A colon marks an absolute address only when no slash comes before it.
TEST(Address, ResolveAddress) {
    struct Case {
        const char* name;
        const char* base;
        const char* relative;
        const char* resolved;
    } cases[] = {
        {"plain name, same folder", "http://host/dir/movie.qvz", "other.qvz", "http://host/dir/other.qvz"},
        {"slash name, top folder", "http://host/dir/movie.qvz", "/other.qvz", "http://host/other.qvz"},
        {"query dropped", "http://host/dir/m.qvz?x=/y/z", "a.txt", "http://host/dir/a.txt"},
        {"parent prefix", "http://host/a/b/m.qvz", "../c.qvz", "http://host/a/c.qvz"},
        {"parents stop at host", "http://host/a/m.qvz", "../../../c.qvz", "http://host/c.qvz"},
        {"host without slash", "http://host", "c.qvz", "http://host/c.qvz"},
        {"absolute kept", "http://host/a/m.qvz", "ftp://other/x", "ftp://other/x"},
        {"colon after slash is relative", "http://host/a/m.qvz", "b/c:d", "http://host/a/b/c:d"},
        {"local plain name", "file:///home/ann/m.qvz", "b.qvz", "file:///home/ann/b.qvz"},
        {"local slash name", "file:///home/ann/m.qvz", "/b.qvz", "file:///b.qvz"},
        {"empty relative", "http://host/a/m.qvz", "", "http://host/a/"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveAddress(c.base, c.relative), c.resolved) << c.name;
}

TEST(Address, DroppedFiles) {
    // The longest accepted path is one character shorter than MAX_DESKTOP_PATH; tooLong has
    // exactly that many characters.
    std::string longest(MAX_DESKTOP_PATH - 1, 'a');
    longest[0] = '/';
    std::string tooLong = longest + "b";
    EXPECT_EQ(ChooseDroppedFile({"/a.qvz", "/b.qvz"}), "/a.qvz");
    EXPECT_EQ(ChooseDroppedFile({longest}), longest);
    // Cutting this one at 256 characters would name the other file.
    EXPECT_EQ(ChooseDroppedFile({tooLong, longest}), "");
    EXPECT_EQ(ChooseDroppedFile({}), "");
}

}  // namespace
}  // namespace qvz
