#include "accounts/join_link.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vs3::accounts {
namespace {

// Exactly 64 lower-case hex digits, the only pin form the parser takes; the refusal cases make
// their bad pins by cutting, extending or upper-casing this one.
const std::string pin = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(JoinLink, ReadsEveryPartOfTheGrammar) {
    // One expected reading per link: with no port in the link the accounts port comes out as 34570
    // and the match port as 34569, and with no name the label is the host itself.
    const struct {
        std::string link;
        std::string host;
        unsigned accountsPort, matchPort;
        std::string label;
    } cases[] = {
        {"vs3://203.0.113.5/?pin=" + pin, "203.0.113.5", 34570, 34569, "203.0.113.5"},
        {"vs3://203.0.113.5:40000/?pin=" + pin + "&name=Friday%20Night&port=40001", "203.0.113.5",
         40000, 40001, "Friday Night"},
        // Scheme in any case, no slash before the query, '+' as a space, any order.
        {"VS3://games.example.org?name=Ace+Club&pin=" + pin, "games.example.org", 34570, 34569,
         "Ace Club"},
        // Unknown parameters are left for later versions.
        {"vs3://host-1.lan/?v=2&pin=" + pin + "&name=%41%62", "host-1.lan", 34570, 34569, "Ab"},
        {"vs3://h/?pin=" + pin + "&name=" + std::string(32, 'x'), "h", 34570, 34569,
         std::string(32, 'x')},
    };
    for (const auto& c : cases) {
        const JoinLinkParse parsed = parseJoinLink(c.link);
        // ASSERT rather than EXPECT, because on a refused link parsed.link is empty and the field
        // checks below must not run; the error text is printed to show why it was refused.
        ASSERT_TRUE(parsed.link) << c.link << ": " << parsed.error;
        EXPECT_EQ(parsed.link->host, c.host) << c.link;
        EXPECT_EQ(parsed.link->accountsPort, c.accountsPort) << c.link;
        EXPECT_EQ(parsed.link->matchPort, c.matchPort) << c.link;
        EXPECT_EQ(parsed.link->pin, pin) << c.link;
        EXPECT_EQ(parsed.link->label, c.label) << c.link;
    }
}

// Each case pins the exact message, so the order of the checks is part of the contract: a
// 1000-byte name reports LINK TOO LONG, not the 32-character name limit, so overall length is
// checked first. Control bytes, raw like the tab or percent-encoded like %0A and %7F, get their
// own message, apart from non-ASCII text such as %C3%A9 and from an empty name.
TEST(JoinLink, RefusesBadLinksWithAReason) {
    // Differs from pin only in its first block being upper-case, so the length is right and only
    // the case rule refuses it.
    const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
    const struct {
        std::string link;
        std::string error;
    } cases[] = {
        {"https://example.org/?pin=" + pin, "NOT A VS3:// JOIN LINK"},
        {"vs3:/host/?pin=" + pin, "NOT A VS3:// JOIN LINK"},
        {"", "NOT A VS3:// JOIN LINK"},
        {"vs3:///?pin=" + pin, "LINK HAS NO SERVER ADDRESS"},
        {"vs3://:34570/?pin=" + pin, "LINK HAS NO SERVER ADDRESS"},
        {"vs3://bad_host/?pin=" + pin, "INVALID SERVER ADDRESS IN LINK"},
        {"vs3://-lead.example/?pin=" + pin, "INVALID SERVER ADDRESS IN LINK"},
        {"vs3://a..b/?pin=" + pin, "INVALID SERVER ADDRESS IN LINK"},
        {"vs3://user@host/?pin=" + pin, "INVALID SERVER ADDRESS IN LINK"},
        {"vs3://host:99999/?pin=" + pin, "INVALID ACCOUNT PORT IN LINK"},
        {"vs3://host:3457a/?pin=" + pin, "INVALID ACCOUNT PORT IN LINK"},
        {"vs3://host:/?pin=" + pin, "INVALID ACCOUNT PORT IN LINK"},
        {"vs3://host/", "LINK HAS NO KEY PIN"},
        {"vs3://host/?name=x", "LINK HAS NO KEY PIN"},
        {"vs3://host/?pin=" + upper, "KEY PIN MUST BE 64 LOWER-CASE HEX DIGITS"},
        {"vs3://host/?pin=" + pin.substr(1), "KEY PIN MUST BE 64 LOWER-CASE HEX DIGITS"},
        {"vs3://host/?pin=" + pin + "0", "KEY PIN MUST BE 64 LOWER-CASE HEX DIGITS"},
        {"vs3://host/?pin=" + pin + "&port=0", "INVALID ROOM PORT IN LINK"},
        {"vs3://host/?pin=" + pin + "&name=" + std::string(33, 'x'),
         "SERVER NAME TOO LONG - 32 CHARACTERS AT MOST"},
        {"vs3://host/?pin=" + pin + "&name=a%0Ab", "CONTROL CHARACTERS IN LINK"},
        {"vs3://host/?pin=" + pin + "&name=a%7Fb", "CONTROL CHARACTERS IN LINK"},
        {"vs3://host/?pin=" + pin + "&name=a\tb", "CONTROL CHARACTERS IN LINK"},
        {"vs3://host/?pin=" + pin + "&name=%C3%A9", "SERVER NAME MUST BE PLAIN TEXT"},
        {"vs3://host/?pin=" + pin + "&name=", "SERVER NAME MUST BE PLAIN TEXT"},
        {"vs3://host/?pin=" + pin + "&name=%2", "MALFORMED SERVER NAME IN LINK"},
        {"vs3://host/?pin=" + pin + "&name=%zz", "MALFORMED SERVER NAME IN LINK"},
        {"vs3://host/?pin=" + pin + "&pin=" + pin, "MALFORMED LINK"},
        {"vs3://host/?pin=" + pin + "&&name=x", "MALFORMED LINK"},
        {"vs3://host/?pin=" + pin + "&flag", "MALFORMED LINK"},
        {"vs3://host/?pin=" + pin + "&name=" + std::string(1000, 'x'), "LINK TOO LONG"},
    };
    for (const auto& c : cases) {
        const JoinLinkParse parsed = parseJoinLink(c.link);
        // A refusal carries no partial link alongside its error.
        EXPECT_FALSE(parsed.link) << c.link;
        EXPECT_EQ(parsed.error, c.error) << c.link;
    }
}

// Labels full of reserved and shell-sensitive characters must survive formatting and parsing
// unchanged, so formatJoinLink has to percent-encode them; ports 1 and 65535 try both ends of the
// port range.
TEST(JoinLink, FormattedLinksReadBackTheSame) {
    const JoinLink links[] = {
        {"203.0.113.5", 34570, 34569, pin, "203.0.113.5"},
        {"games.example.org", 40000, 40001, pin, "Friday Night & 'Co' 100%"},
        {"h", 1, 65535, pin, "~!#$&'()*+,/:;=?@[]"},
    };
    for (const JoinLink& link : links) {
        const std::string text = formatJoinLink(link);
        // Nothing a shell or a chat would take apart.
        EXPECT_EQ(text.find_first_of(" '\"`$\\"), std::string::npos) << text;
        const JoinLinkParse parsed = parseJoinLink(text);
        ASSERT_TRUE(parsed.link) << text << ": " << parsed.error;
        EXPECT_EQ(parsed.link->host, link.host);
        EXPECT_EQ(parsed.link->accountsPort, link.accountsPort);
        EXPECT_EQ(parsed.link->matchPort, link.matchPort);
        EXPECT_EQ(parsed.link->label, link.label);
    }
    // Default ports are left out of the text: 34570 gives no ":port" after the host and 34569
    // gives no port parameter, while the name is still written, here as name=LAN.
    EXPECT_EQ(formatJoinLink({"10.0.0.2", 34570, 34569, pin, "LAN"}),
              "vs3://10.0.0.2/?pin=" + pin + "&name=LAN");
}

}  // namespace
}  // namespace vs3::accounts
