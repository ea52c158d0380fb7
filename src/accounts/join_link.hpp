#pragma once

#include <optional>
#include <string>
#include <string_view>

// Join links: what a host hands players so that one click trusts its account service and fills
// the account form.
//
//   link   = "vs3://" host [ ":" accounts-port ] [ "/" ] "?" param *( "&" param )
//   host   = dotted IPv4 address | DNS name (letters, digits, '-' and '.', at most 253)
//   param  = "pin=" 64 lower-case hex digits       (required: SHA-256 of the service's key)
//          | "name=" label                          (optional; the host when left out)
//          | "port=" casual-room-port               (optional; 34569 when left out)
//          | other-name "=" value                   (ignored, for later additions)
//   label  = 1 to 32 printable ASCII characters after percent-decoding ("%20" or "+" a space)
//
// The scheme is matched without regard to case; ports are 1 to 65535 written as plain decimal
// digits; pin, name and port may each appear once; a link is at most 1024 bytes.
namespace vs3::accounts {

inline constexpr size_t joinLinkLimit = 1024;
inline constexpr size_t serverLabelLimit = 32;
inline constexpr unsigned defaultAccountsPort = 34570;
inline constexpr unsigned defaultCasualPort = 34569;

struct JoinLink {
    std::string host;
    unsigned accountsPort = defaultAccountsPort;
    unsigned matchPort = defaultCasualPort;
    std::string pin;
    std::string label;
};

// A parsed link, or the reason it was refused as an upper-case line for the player.
struct JoinLinkParse {
    std::optional<JoinLink> link;
    std::string error;
};

JoinLinkParse parseJoinLink(std::string_view text);
// The link for a server; the label is percent-encoded where needed.
std::string formatJoinLink(const JoinLink& link);

// Checks shared with the trusted-servers file and the host.
bool validPin(std::string_view pin);
// A dotted IPv4 address or a DNS name of 1 to 253 characters.
bool validServerHost(std::string_view host);
// 1 to 32 printable ASCII characters, not starting or ending with a space.
bool validServerLabel(std::string_view label);

}  // namespace vs3::accounts
