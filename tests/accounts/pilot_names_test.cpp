/*
 * Checks the NAMES exchange. nameLines writes one line of identity, TAB and name per asked
 * identity. parseNames accepts a reply only if those lines match the asked list exactly and in
 * order. identityList and readIdentityList carry the request list itself and are just as strict.
 * Refused input must leave the caller's vector as it was.
 */
#include "accounts/pilot_names.hpp"

#include <gtest/gtest.h>

namespace vs3::accounts {
namespace {

using Fields = std::vector<std::string>;

// Mixed human and CPU identities shared by the tests; a reply must name them in this order.
const std::vector<std::string> asked = {"human:12", "cpu-profile:3", "human:7"};

TEST(PilotNames, WrittenRepliesReadBackInTheOrderAsked) {
    const Fields reply = {"NAMES", nameLines(asked, {"Ace", "VEGA CPU", ""})};
    std::vector<std::string> names;
    ASSERT_TRUE(parseNames(reply, asked, names));
    EXPECT_EQ(names, (std::vector<std::string>{"Ace", "VEGA CPU", ""}));
    // Control bytes never reach a line; overlong names are cut.
    const Fields cleaned = {"NAMES", nameLines({"human:1"}, {"a\tb\nc" + std::string(40, 'x')})};
    ASSERT_TRUE(parseNames(cleaned, {"human:1"}, names));
    EXPECT_EQ(names[0], "a?b?c" + std::string(27, 'x'));

    std::vector<std::string> identities;
    ASSERT_TRUE(readIdentityList(identityList(asked), identities));
    EXPECT_EQ(identities, asked);
}

TEST(PilotNames, HostileRepliesLeaveTheNamesUntouched) {
    const std::string good = "human:12\tAce\ncpu-profile:3\tVEGA\nhuman:7\t\n";
    const struct {
        Fields reply;
        const char* why;
    } cases[] = {
        {{"NAMES", good, ""}, "a third field"},
        {{"NAMES"}, "no text"},
        {{"NAME", good}, "another header"},
        {{"NAMES", "human:12\tAce\ncpu-profile:3\tVEGA\n"}, "a name missing"},
        {{"NAMES", good + "human:8\tX\n"}, "a name not asked for"},
        {{"NAMES", "cpu-profile:3\tVEGA\nhuman:12\tAce\nhuman:7\t\n"}, "out of order"},
        {{"NAMES", "human:12\tAce\ncpu-profile:3\tVEGA\nhuman:7\t"}, "the last line unended"},
        {{"NAMES", "human:12\tA\tce\ncpu-profile:3\tVEGA\nhuman:7\t\n"}, "a TAB in a name"},
        {{"NAMES", "human:12\tA\rce\ncpu-profile:3\tVEGA\nhuman:7\t\n"}, "a control byte"},
        {{"NAMES", "human:12\tA\x7f\ncpu-profile:3\tVEGA\nhuman:7\t\n"}, "a DEL byte"},
        {{"NAMES", "human:12\t" + std::string(33, 'A') + "\ncpu-profile:3\tV\nhuman:7\t\n"},
         "a name of 33 bytes"},
        {{"NAMES", "human:12\nAce\ncpu-profile:3\tVEGA\nhuman:7\t\n"}, "a line without TAB"},
        {{"NAMES", "\nhuman:12\tAce\ncpu-profile:3\tVEGA\nhuman:7\t\n"}, "an empty line"},
        {{"NAMES", good + std::string(1024, '\n')}, "an overlong text"},
    };
    for (const auto& c : cases) {
        // A marker entry that every refusal must keep.
        std::vector<std::string> names{"kept"};
        EXPECT_FALSE(parseNames(c.reply, asked, names)) << c.why;
        EXPECT_EQ(names, std::vector<std::string>{"kept"}) << c.why;
    }
    std::vector<std::string> names;
    // An empty asked list is refused, even with an empty text.
    EXPECT_FALSE(parseNames({"NAMES", ""}, {}, names)) << "nothing asked";
}

TEST(PilotNames, RequestListsAreReadStrictly) {
    // Nine distinct identities: a list of the first eight is read, while all nine are refused.
    std::vector<std::string> nine;
    for (int i = 1; i <= 9; ++i)
        nine.push_back("human:" + std::to_string(i));
    // A list must end each identity with LF and hold no duplicates, empty lines or spaces. It may
    // name only profile identities, so cpu-profile:8 is refused.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"human:1\n", true},
        {identityList(std::vector<std::string>(nine.begin(), nine.end() - 1)), true},
        {identityList(nine), false},
        {"", false},
        {"human:1", false},
        {"human:1\nhuman:1\n", false},
        {"self\n", false},
        {"human:0\n", false},
        {"cpu-profile:8\n", false},
        {"human:1 \n", false},
        {"human:1\n\n", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> identities{"kept"};
        EXPECT_EQ(readIdentityList(c.text, identities), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(identities, std::vector<std::string>{"kept"});
        }
    }
}

}  // namespace
}  // namespace vs3::accounts
