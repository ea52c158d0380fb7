// Feeds hostile join links to parseJoinLink. A link is either refused with a reason or holds
// a valid host, pin and label, and formats to a link that reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "accounts/join_link.hpp"
#include "require.hpp"

using namespace vs3::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const JoinLinkParse parsed = parseJoinLink(text);
    if (!parsed.link) {
        require(!parsed.error.empty(), "a refusal says why");
        return 0;
    }
    const JoinLink& link = *parsed.link;
    require(parsed.error.empty(), "no reason for an accepted link");
    require(validServerHost(link.host) && validPin(link.pin) && validServerLabel(link.label),
            "accepted parts are valid");
    require(link.accountsPort >= 1 && link.accountsPort <= 65535 && link.matchPort >= 1 &&
                link.matchPort <= 65535,
            "ports in range");
    const JoinLinkParse again = parseJoinLink(formatJoinLink(link));
    require(again.link && again.link->host == link.host && again.link->pin == link.pin &&
                again.link->label == link.label && again.link->accountsPort == link.accountsPort &&
                again.link->matchPort == link.matchPort,
            "formatted link reads back the same");
    return 0;
}
