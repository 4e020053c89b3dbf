// Address permission check and domains: libcurl parses and resolves,
// libpsl finds the registrable domain. Addresses that libcurl cannot parse
// have no domain, and so never pass a check.
#include "script/address_helpers.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <libpsl.h>

#include <cstring>
#include <string>

#include "script/value.h"

namespace qvz {

namespace {

// Owns a parsed address.
class ParsedUrl {
public:
    ParsedUrl() : handle_(curl_url()) {}
    ~ParsedUrl() { curl_url_cleanup(handle_); }
    // A copy would clean up the same handle twice, so copying is ruled out.
    ParsedUrl(const ParsedUrl&) = delete;
    ParsedUrl& operator=(const ParsedUrl&) = delete;

    // Parses `url`; a relative one resolves against what was set before.
    bool Set(const char* url) {
        // The flag lets libcurl parse schemes it has no transfer support for, so the callers
        // filter schemes themselves. A handle that could not be created makes Set fail, which
        // callers treat like an unparsable address.
        return handle_ && curl_url_set(handle_, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    }
    bool Clear(CURLUPart part) { return curl_url_set(handle_, part, nullptr, 0) == CURLUE_OK; }
    bool Has(CURLUPart part) const {
        char* text = nullptr;
        bool has = curl_url_get(handle_, part, &text, 0) == CURLUE_OK && text;
        curl_free(text);
        return has;
    }
    std::string Get(CURLUPart part) const {
        char* text = nullptr;
        std::string out;
        if (curl_url_get(handle_, part, &text, 0) == CURLUE_OK && text) out = text;
        curl_free(text);
        return out;
    }

private:
    CURLU* handle_;
};

bool StartsWithListedScheme(const char* url) {
    // An empty entry is skipped because an empty prefix would match any address.
    for (const char* scheme : SCHEME_LIST)
        if (*scheme && StartsWithIgnoringCase(url, scheme)) return true;
    return false;
}

bool HasRefusedBytes(const char* url) {
    // The bytes are read as unsigned so that those above 127, such as UTF-8 sequences, do not turn
    // negative and fall under the test for values below 32.
    for (const auto* p = reinterpret_cast<const unsigned char*>(url); *p; p++)
        if (*p < 32 || *p == 127 || *p == '\\') return true;
    return false;
}

const psl_ctx_t* SuffixList() {
    // Loaded on the first call and kept for later ones; the built-in list stands in when
    // psl_latest returns none.
    static const psl_ctx_t* list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

bool IsNumericHost(const std::string& host) {
    // libcurl gives IPv6 hosts in their brackets, so the first character settles those; inet_pton
    // then recognises dotted IPv4.
    if (!host.empty() && host[0] == '[') return true;
    unsigned char address[sizeof(struct in_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1;
}

std::string NormalisedHost(std::string host) {
    // Only ASCII letters are folded, whatever the locale, and one final dot goes: "Example.COM."
    // becomes "example.com". The suffix lookup and the later comparisons rely on this form.
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (!host.empty() && host.back() == '.') host.pop_back();
    return host;
}

// The domain of a parsed network address, or "" when it has none.
std::string DomainOfParsed(const ParsedUrl& url, bool keepFull) {
    std::string host = NormalisedHost(url.Get(CURLUPART_HOST));
    if (host.empty() || keepFull || IsNumericHost(host)) return host;
    const psl_ctx_t* list = SuffixList();
    const char* registrable = list ? psl_registrable_domain(list, host.c_str()) : nullptr;
    // The lookup returns a pointer into host's own characters, so it is copied before host is
    // destroyed. Without a list the whole host is the domain, and only identical hosts then match.
    return registrable ? std::string(registrable) : host;
}

// Parses an address of SCHEME_LIST; false for anything else.
bool ParseNetworkUrl(const char* url, ParsedUrl& parsed) {
    return StartsWithListedScheme(url) && !HasRefusedBytes(url) && parsed.Set(url);
}

}  // namespace

bool URLAllowed(const char* url, const char* base, bool check) {
    if (!check) return true;
    if (!url || !base) return false;
    if (StartsWithIgnoringCase(base, LOCAL_BASE_PREFIX_A) || StartsWithIgnoringCase(base, LOCAL_BASE_PREFIX_B))
        return true;
    if (HasRefusedBytes(url)) return false;
    ParsedUrl baseParsed;
    if (!ParseNetworkUrl(base, baseParsed)) return false;
    // This must be taken before the next Set, because target is the same object and the base's
    // host is overwritten there.
    std::string baseDomain = DomainOfParsed(baseParsed, false);
    // Setting the address over the base resolves a relative one against it.
    ParsedUrl& target = baseParsed;
    if (!target.Set(url)) return false;
    std::string resolved = target.Get(CURLUPART_URL);
    // The scheme is tested on the resolved text, since url may be relative and have no scheme of
    // its own.
    if (!StartsWithListedScheme(resolved.c_str())) return false;
    if (target.Has(CURLUPART_USER) || target.Has(CURLUPART_PASSWORD)) return false;
    std::string domain = DomainOfParsed(target, false);
    // The empty test keeps two addresses without a host from counting as one domain.
    return !domain.empty() && domain == baseDomain;
}

char* DomainOf(const char* url, bool keepFull) {
    ParsedUrl parsed;
    if (!ParseNetworkUrl(url, parsed)) return NewText(url);
    return NewText(DomainOfParsed(parsed, keepFull).c_str());
}

bool SameDomain(const char* a, const char* b) {
    ParsedUrl first, second;
    if (!ParseNetworkUrl(a, first) || !ParseNetworkUrl(b, second)) return false;
    std::string domain = DomainOfParsed(first, false);
    return !domain.empty() && domain == DomainOfParsed(second, false);
}

std::string WebReferrer(const char* base) {
    if (!base || !(StartsWithIgnoringCase(base, "http://") || StartsWithIgnoringCase(base, "https://")) ||
        HasRefusedBytes(base))
        return {};
    ParsedUrl parsed;
    // If any part cannot be removed the result is empty, so a referrer never goes out with a user
    // name or password left in it.
    if (!parsed.Set(base) || !parsed.Clear(CURLUPART_USER) || !parsed.Clear(CURLUPART_PASSWORD) ||
        !parsed.Clear(CURLUPART_FRAGMENT))
        return {};
    return parsed.Get(CURLUPART_URL);
}

}  // namespace qvz
