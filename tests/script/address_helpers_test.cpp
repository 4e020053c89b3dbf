// The permission check and domains: registrable domains from the public
// suffix list, numeric hosts kept whole, and the ways an address could
// slip past the check to another site.
#include <gtest/gtest.h>

#include <string>

#include "script/address_helpers.h"
#include "script/value.h"

namespace qvz {
namespace {

// Runs tables of addresses through DomainOf, SameDomain and URLAllowed and compares each answer
// with the expected one. This helper copies the text DomainOf returns into a std::string and frees
// the original, so the tables can compare by value; a null result would show as "(null)". The
// domain cases come first because the later tests rely on the same notion of a site.
std::string Domain(const char* url, bool keepFull = false) {
    char* text = DomainOf(url, keepFull);
    std::string out = text ? text : "(null)";
    FreeText(text);
    return out;
}

// Port, user part, letter case and a trailing dot do not survive into the result. In
// x.shop.example.co.uk the public suffix is co.uk, so one more label is kept, giving
// example.co.uk; co.uk alone comes back whole. With keepFull the host keeps all its labels, and
// addresses without a host part, such as mailto or a relative path, come back unchanged.
TEST(AddressHelpersTest, DomainOfTakesTheRegistrableDomain) {
    struct Case {
        const char* url;
        bool keepFull;
        const char* domain;
    } cases[] = {
        {"http://a.b.c/x", false, "b.c"},
        {"http://www.Example.COM:8080/m.qvz", false, "example.com"},
        {"http://www.example.com./m.qvz", false, "example.com"},
        {"https://x.shop.example.co.uk/", false, "example.co.uk"},
        {"http://x.co.uk/", false, "x.co.uk"},
        {"http://co.uk/", false, "co.uk"},
        {"ftp://files.example.org/a", true, "files.example.org"},
        {"http://192.168.1.20/m.qvz", false, "192.168.1.20"},
        {"http://[::1]:80/m.qvz", false, "[::1]"},
        {"http://localhost/m.qvz", false, "localhost"},
        {"http://who@www.example.com/", false, "example.com"},
        {"mailto:someone@example.com", false, "mailto:someone@example.com"},
        {"movies/m.qvz", false, "movies/m.qvz"},
    };
    for (const Case& c : cases) EXPECT_EQ(Domain(c.url, c.keepFull), c.domain) << c.url;
}

TEST(AddressHelpersTest, SameDomainComparesRegistrableDomains) {
    EXPECT_TRUE(SameDomain("http://a.example.com/x", "https://B.EXAMPLE.com/y"));
    EXPECT_TRUE(SameDomain("http://a.example.co.uk/", "http://b.example.co.uk/"));
    // Comparing just the last two labels would find co.uk on both sides and wrongly match them.
    EXPECT_FALSE(SameDomain("http://x.co.uk/", "http://y.co.uk/"));
    EXPECT_FALSE(SameDomain("http://10.0.0.1/", "http://10.0.0.2/"));
    // Even identical file addresses do not count as the same domain.
    EXPECT_FALSE(SameDomain("file:///a", "file:///a"));
}

TEST(AddressHelpersTest, CheckPassesSameSiteAndLocalMoviesOnly) {
    const char* base = "http://www.example.com/movies/main.qvz";
    struct Case {
        const char* url;
        bool check;
        bool allowed;
    } cases[] = {
        {"http://other.net/x", false, true},
        {"vars.txt", true, true},
        {"/top/vars.txt", true, true},
        {"https://cdn.example.com/vars.txt", true, true},
        {"http://other.net/vars.txt", true, false},
        // Another host without a scheme, or written the way parsers disagree on.
        {"//other.net/vars.txt", true, false},
        {"http://www.example.com\\@other.net/x", true, false},
        {"http://www.example.com@other.net/x", true, false},
        {"http://user:pw@www.example.com/x", true, false},
        {"http://other.net?.example.com/x", true, false},
        {"http://other.net#.example.com/x", true, false},
        {"http://www.example.com\t.other.net/x", true, false},
        {"http://x.co.uk/", true, false},
        // Same host, but not a scheme of the list.
        {"file:///etc/passwd", true, false},
        {"gopher://www.example.com/x", true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(URLAllowed(c.url, base, c.check), c.allowed) << c.url;

    // A movie loaded from a local file may reach any of these sites, whatever the case of the
    // scheme and with localhost as host.
    EXPECT_TRUE(URLAllowed("http://other.net/x", "file:///home/me/main.qvz", true));
    EXPECT_TRUE(URLAllowed("http://other.net/x", "FILE://localhost/home/me/main.qvz", true));
    EXPECT_FALSE(URLAllowed("http://a.x.co.uk/", "http://b.y.co.uk/m.qvz", true));
    // With no base address even a relative one is refused, since there is no site to compare it
    // with.
    EXPECT_FALSE(URLAllowed("vars.txt", "", true));
}

}  // namespace
}  // namespace qvz
