#include "accounts/join_link.hpp"

#include <algorithm>
#include <cctype>

namespace vs3::accounts {

namespace {

constexpr std::string_view scheme = "vs3://";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Plain decimal digits, 1 to 65535.
std::optional<unsigned> portNumber(std::string_view text) {
    // Refusing more than five digits first keeps value at or below 99999, so it cannot overflow.
    // "0" and "65536" fail the range check, and "+1" fails the digit check.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" and "+" decoded; nullopt for a broken escape.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass this check. validServerLabel later restricts a label to
        // printable ASCII.
        return byte < 0x20 || byte == 0x7F;
    });
}

// Callers treat an empty error as success, so every refusal must carry a non-empty message.
JoinLinkParse refused(std::string message) {
    return {std::nullopt, std::move(message)};
}

// The values are views into the query text, so that text must outlive the Parameters that point
// into it.
struct Parameters {
    std::optional<std::string_view> pin;
    std::optional<std::string_view> name;
    std::optional<std::string_view> port;
};

// Splits "a=b&c=d"; false for a part without "=" or a known name given twice.
bool splitParameters(std::string_view query, Parameters& out) {
    while (true) {
        const size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        const size_t equals = part.find('=');
        if (equals == std::string_view::npos || equals == 0) return false;
        const std::string_view name = part.substr(0, equals);
        const std::string_view value = part.substr(equals + 1);
        std::optional<std::string_view>* slot = name == "pin"    ? &out.pin
                                                : name == "name" ? &out.name
                                                : name == "port" ? &out.port
                                                                 : nullptr;
        if (slot) {
            if (slot->has_value()) return false;
            *slot = value;
        }
        if (amp == std::string_view::npos) return true;
        query.remove_prefix(amp + 1);
    }
}

// Host and accounts port from "HOST[:PORT]".
JoinLinkParse readAuthority(std::string_view authority, JoinLink& link) {
    // Only the first colon splits host from port, so "h:1:2" hands "1:2" to portNumber and is
    // refused. "h:" is refused because the port text is empty.
    const size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) return refused("LINK HAS NO SERVER ADDRESS");
    if (!validServerHost(host)) return refused("INVALID SERVER ADDRESS IN LINK");
    link.host = std::string(host);
    if (colon != std::string_view::npos) {
        const std::optional<unsigned> port = portNumber(authority.substr(colon + 1));
        if (!port) return refused("INVALID ACCOUNT PORT IN LINK");
        link.accountsPort = *port;
    }
    return {};
}

JoinLinkParse readParameters(const Parameters& parameters, JoinLink& link) {
    // The pin is required. The label defaults to the host cut to serverLabelLimit. A name
    // parameter replaces it only after it decodes, has no control characters, fits the limit and
    // is plain text, and each failure gives its own message.
    if (!parameters.pin) return refused("LINK HAS NO KEY PIN");
    if (!validPin(*parameters.pin)) return refused("KEY PIN MUST BE 64 LOWER-CASE HEX DIGITS");
    link.pin = std::string(*parameters.pin);
    if (parameters.port) {
        const std::optional<unsigned> port = portNumber(*parameters.port);
        if (!port) return refused("INVALID ROOM PORT IN LINK");
        link.matchPort = *port;
    }
    link.label = link.host.substr(0, serverLabelLimit);
    if (parameters.name) {
        const std::optional<std::string> label = percentDecoded(*parameters.name);
        if (!label) return refused("MALFORMED SERVER NAME IN LINK");
        if (hasControlCharacter(*label)) return refused("CONTROL CHARACTERS IN LINK");
        if (label->size() > serverLabelLimit)
            return refused("SERVER NAME TOO LONG - 32 CHARACTERS AT MOST");
        if (!validServerLabel(*label)) return refused("SERVER NAME MUST BE PLAIN TEXT");
        link.label = *label;
    }
    return {};
}

}  // namespace

bool validPin(std::string_view pin) {
    // Only lower-case hex is accepted, so a pin in upper case is refused.
    return pin.size() == 64 && std::all_of(pin.begin(), pin.end(), [](char c) {
               return isDigit(c) || (c >= 'a' && c <= 'f');
           });
}

bool validServerHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    size_t start = 0;
    while (start <= host.size()) {
        const size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view part = host.substr(start, dot - start);
        if (part.empty() || part.size() > 63 || part.front() == '-' || part.back() == '-')
            return false;
        for (const char c : part)
            if (!isLetter(c) && !isDigit(c) && c != '-') return false;
        start = dot + 1;
    }
    return true;
}

bool validServerLabel(std::string_view label) {
    // Only printable ASCII from space to '~' is allowed, with no space at either end.
    if (label.empty() || label.size() > serverLabelLimit || label.front() == ' ' ||
        label.back() == ' ')
        return false;
    return std::all_of(label.begin(), label.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

JoinLinkParse parseJoinLink(std::string_view text) {
    // The length is checked before any other work on the text.
    if (text.size() > joinLinkLimit) return refused("LINK TOO LONG");
    if (hasControlCharacter(text)) return refused("CONTROL CHARACTERS IN LINK");
    const bool ourScheme =
        text.size() >= scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), text.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    if (!ourScheme) return refused("NOT A VS3:// JOIN LINK");
    text.remove_prefix(scheme.size());
    const size_t query = text.find('?');
    if (query == std::string_view::npos) return refused("LINK HAS NO KEY PIN");
    std::string_view authority = text.substr(0, query);
    if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
    JoinLink link;
    if (JoinLinkParse bad = readAuthority(authority, link); !bad.error.empty()) return bad;
    Parameters parameters;
    if (!splitParameters(text.substr(query + 1), parameters)) return refused("MALFORMED LINK");
    if (JoinLinkParse bad = readParameters(parameters, link); !bad.error.empty()) return bad;
    return {std::move(link), {}};
}

// Only letters, digits and "-._~" stay as they are. Every other byte becomes %XX with upper-case
// hex, so a space is written as "%20", not '+'.
std::string formatJoinLink(const JoinLink& link) {
    std::string text = std::string(scheme) + link.host;
    if (link.accountsPort != defaultAccountsPort) text += ":" + std::to_string(link.accountsPort);
    text += "/?pin=" + link.pin + "&name=";
    constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : link.label) {
        if (isLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            text += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            text += '%';
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
    }
    // The room port is written only when it differs from defaultCasualPort, the same way the
    // accounts port is written only when it differs from defaultAccountsPort.
    if (link.matchPort != defaultCasualPort) text += "&port=" + std::to_string(link.matchPort);
    return text;
}

}  // namespace vs3::accounts
