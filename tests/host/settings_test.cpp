/*
 * Tests the host settings text format both ways: settingsText writes a HostSettings as text,
 * parseSettings reads text back into one, and readSettings loads a file. The tests cover defaults
 * surviving a write and a reread, single keys overriding defaults, error messages that name the
 * line and leave the target untouched, and the message for a file that cannot be read.
 */
#include "host/settings.hpp"

#include <gtest/gtest.h>

namespace vs3::host {
namespace {

TEST(Settings, TheWrittenDefaultsReadBackUnchanged) {
    HostSettings defaults;
    // Gives seasonStart a nonzero value so the written text carries it through the round trip.
    defaults.seasonStart = 1765000000;
    std::string text = settingsText(defaults);
    HostSettings read;
    std::string error;
    ASSERT_TRUE(parseSettings(text, "settings.conf", read, error)) << error;
    // Writing what was read must give back the same text, so parsing and writing agree on every
    // key and every comment line.
    EXPECT_EQ(settingsText(read), text);
    EXPECT_EQ(read.casual.port, 34569u);
    EXPECT_EQ(read.accountsPort, 34570u);
    EXPECT_EQ(read.duel.port, 34571u);
    EXPECT_EQ(read.ranked.port, 34572u);
    EXPECT_EQ(read.argonMemoryKib, 19456u);
    EXPECT_EQ(read.maxPlayers, 128u);
    EXPECT_EQ(read.casualRooms, 16u);
    EXPECT_EQ(read.duelRooms, 16u);
    EXPECT_EQ(read.rankedRooms, 8u);
    EXPECT_EQ(read.emptyRoomSeconds, 60u);
    // The written text explains settings in lines that start with "# ", so at least one must
    // follow a newline.
    EXPECT_NE(text.find("\n# "), std::string::npos) << "every setting is explained";
}

TEST(Settings, ValuesOverrideTheDefaults) {
    HostSettings s;
    std::string error;
    // The input mixes a comment, a blank line, spaces around key and value, a CRLF ending and a
    // pair with no spaces around '='. The parser must skip the first two and trim the rest,
    // including the carriage return. A value with inner spaces, as mail_command has here, stays
    // whole.
    ASSERT_TRUE(
        parseSettings("# comment\n\n  casual_port = 4000  \r\nduel_port=0\n"
                      "ranked_arena = random-frontier\nmail_command = /usr/sbin/sendmail -t\n"
                      "casual_cpu_opponents = no\n",
                      "s", s, error))
        << error;
    EXPECT_EQ(s.casual.port, 4000u);
    // duel_port takes 0, while accounts_port refuses it, as the error cases below show.
    EXPECT_EQ(s.duel.port, 0u);
    EXPECT_EQ(s.ranked.arena, ArenaId::RandomFrontier);
    EXPECT_EQ(s.mailCommand, "/usr/sbin/sendmail -t");
    EXPECT_FALSE(s.casualCpuOpponents);
}

TEST(Settings, ErrorsNameTheLineAndTheReason) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"casual_port = 34569\nprot = 1\n", "settings.conf line 2: unknown key 'prot'"},
        {"\n\njust words\n", "settings.conf line 3: expected key = value"},
        {"accounts_port = 70000\n",
         "settings.conf line 1: accounts_port: expected a whole number from 1 to 65535"},
        {"accounts_port = 0x10\n",
         "settings.conf line 1: accounts_port: expected a whole number from 1 to 65535"},
        {"bind_address = example.org\n",
         "settings.conf line 1: bind_address: expected a numeric IPv4 address"},
        {"ranked_players = 9\n",
         "settings.conf line 1: ranked_players: expected a whole number from 4 to 8"},
        {"casual_rooms = 0\n",
         "settings.conf line 1: casual_rooms: expected a whole number from 1 to 1000"},
        {"max_players = 100001\n",
         "settings.conf line 1: max_players: expected a whole number from 1 to 100000"},
        {"casual_cpu_opponents = maybe\n",
         "settings.conf line 1: casual_cpu_opponents: expected yes or no"},
        {"duel_port = 1\nduel_port = 2\n", "settings.conf line 2: 'duel_port' is set twice"},
        {"duel_port = 34569\n", "settings.conf: two rooms share UDP port 34569"},
    };
    for (const Case& c : cases) {
        HostSettings s;
        // Sets casual to 34569 so that the last case, which sets duel_port to the same number,
        // trips the shared-port check.
        s.casual.port = 34569;
        std::string error;
        EXPECT_FALSE(parseSettings(c.text, "settings.conf", s, error)) << c.text;
        EXPECT_EQ(error, c.error);
        // 34571 is the default duel port. It stays there even in the case where duel_port parsed
        // before a later line failed, so the target is written only when the whole text is
        // accepted.
        EXPECT_EQ(s.duel.port, 34571u) << "untouched on failure";
    }
}

TEST(Settings, AMissingFileIsNamed) {
    HostSettings s;
    std::string error;
    EXPECT_FALSE(readSettings("/nonexistent/settings.conf", s, error));
    EXPECT_EQ(error, "cannot read /nonexistent/settings.conf");
}

}  // namespace
}  // namespace vs3::host
