// The permission check on addresses that scripts ask for, and the domain
// rule it rests on. Addresses are parsed by libcurl's URL API, the same
// reading a transfer uses, and domains are compared by their registrable
// part from the public suffix list, so that "a.example.co.uk" and
// "b.example.co.uk" are one site while "x.co.uk" and "y.co.uk" are two.
#pragma once

#include <string>

namespace qvz {

// Prefixes of network addresses whose domain the check compares.
inline constexpr const char* SCHEME_LIST[] = {"http://", "https://", "ftp://", ""};
// A movie whose own address begins with one of these is a local movie and
// may load from anywhere.
inline constexpr const char* LOCAL_BASE_PREFIX_A = "file:///";
inline constexpr const char* LOCAL_BASE_PREFIX_B = "file://localhost/";

// Whether the movie at `base` may fetch `url`. With `check` false every
// address passes. Otherwise a local base passes; an address holding
// control bytes or backslashes, or naming a user, is refused; a relative
// address is resolved against `base`; the result passes exactly when its
// scheme is in SCHEME_LIST and its domain is that of `base`.
bool URLAllowed(const char* url, const char* base, bool check);

// The domain an address belongs to, as a new text (null on exhaustion):
// the host's registrable domain, or the whole host with `keepFull`, for a
// numeric host, or when the host has no registrable part (a public
// suffix or a single label). Lower case, without a trailing dot. An
// address that is not a network address of SCHEME_LIST comes back as it is.
char* DomainOf(const char* url, bool keepFull);

// Both addresses are network addresses of one domain (ASCII case ignored).
bool SameDomain(const char* a, const char* b);

// The referrer a transfer sends for the movie at `base`: the base when it
// is an http or https address, without user name, password and fragment;
// "" for any other base.
std::string WebReferrer(const char* base);

}  // namespace qvz
