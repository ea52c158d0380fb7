/*
 * Tests the trusted-server list: reading its versioned text format line by line, saving and
 * reloading through a temp file, and the in-memory operations trustServer, trustedServerFor,
 * steppedServer and forgetServer. The read helper seeds its output with a KEPT entry, so a test
 * can tell a read that failed and left the vector alone from one that replaced it.
 */
#include "app/online/trusted_servers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_folder.hpp"

namespace vs3 {
namespace {

const std::string pinA(64, 'a');
const std::string pinB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// On failure the seeded KEPT entry must survive; on success it is gone, as the good-file results
// below never contain it.
std::vector<TrustedServer> read(const std::string& text, bool expectOk = true) {
    std::istringstream in(text);
    std::vector<TrustedServer> servers{{"kept.example", 34570, pinA, 1, "KEPT"}};
    EXPECT_EQ(readTrustedServers(in, servers), expectOk) << text;
    return servers;
}

TEST(TrustedServers, DamagedLinesAreSkippedNeverFatal) {
    // A line holds host[:port], accounts port, a 64-character pin, a last-used stamp and a label
    // that may contain spaces.
    const std::string good = "10.0.0.2 34570 " + pinA + " 100 LAN Party\n";
    // The header and the second good line end in CRLF, which the reader must accept.
    const std::string text = "VS3_TRUSTED_SERVERS 1\r\n" + good + "games.example.org:34581 40000 " +
                             pinB + " 200 Friday\r\n" +
                             // damaged: each line breaks one rule
                             "bad_host 34570 " + pinA + " 1 X\n" +  //
                             "10.0.0.3 0 " + pinA + " 1 X\n" +      //
                             "10.0.0.3 70000 " + pinA + " 1 X\n" +  //
                             "10.0.0.3 34570 " + pinA.substr(1) + " 1 X\n" + "10.0.0.3 34570 " +
                             std::string(64, 'A') + " 1 X\n" + "10.0.0.3 34570 " + pinA +
                             " -1 X\n" + "10.0.0.3 34570 " + pinA + " 1\n" + "10.0.0.3 34570 " +
                             pinA + " 1 " + std::string(33, 'x') + "\n" + "10.0.0.3 34570 " + pinA +
                             " 1 a\tb\n" + "10.0.0.3:99999 34570 " + pinA + " 1 X\n" +
                             "10.0.0.3  34570 " + pinA + " 1 X\n" + "\n" + "garbage\n" +
                             // the same address again: the first line holds
                             "10.0.0.2 34570 " + pinB + " 900 Other\n";
    const std::vector<TrustedServer> servers = read(text);
    ASSERT_EQ(servers.size(), 2u);
    // The last used first.
    EXPECT_EQ(servers[0], (TrustedServer{"games.example.org:34581", 40000, pinB, 200, "Friday"}));
    EXPECT_EQ(servers[1], (TrustedServer{"10.0.0.2", 34570, pinA, 100, "LAN Party"}));

    // An empty file, a wrong version, a missing header or a header with trailing text fails the
    // whole read, leaving KEPT in place.
    for (const std::string& bad : {std::string(), "VS3_TRUSTED_SERVERS 2\n" + good, good,
                                   "VS3_TRUSTED_SERVERS 1 extra\n" + good})
        EXPECT_EQ(read(bad, false).front().label, "KEPT");
    // A valid header with no entries succeeds and empties the vector.
    EXPECT_TRUE(read("VS3_TRUSTED_SERVERS 1\n").empty());
}

TEST(TrustedServers, WrittenFileReadsBackAndIsReplacedWhole) {
    TempFolder folder;
    const std::string path = folder.path() + "trusted-servers-v1.txt";
    std::vector<TrustedServer> servers;
    // A file that does not exist yet loads as an empty list.
    EXPECT_TRUE(loadTrustedServers(path).empty());
    ASSERT_TRUE(trustServer(servers, {"10.0.0.2", 34570, pinA, 100, "LAN"}));
    ASSERT_TRUE(trustServer(servers, {"games.example.org", 40000, pinB, 50, "Spaced  Label !"}));
    ASSERT_TRUE(saveTrustedServers(path, servers));
    EXPECT_EQ(loadTrustedServers(path), servers);
    // A successful save leaves no .tmp file beside the real one.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A save that cannot happen keeps the old file.
    std::filesystem::create_directory(path + ".tmp");
    // A directory holding the .tmp name makes the save fail, and the reload still returns the
    // earlier two servers.
    EXPECT_FALSE(saveTrustedServers(path, {}));
    EXPECT_EQ(loadTrustedServers(path), servers);
    // An empty path is refused rather than written.
    EXPECT_FALSE(saveTrustedServers("", servers));
}

TEST(TrustedServers, TrustForgetFindAndStep) {
    std::vector<TrustedServer> servers;
    // A pin that is not 64 characters long, or a label with a leading space, is refused without
    // changing the list.
    EXPECT_FALSE(trustServer(servers, {"10.0.0.2", 34570, "short", 1, "X"}));
    EXPECT_FALSE(trustServer(servers, {"10.0.0.2", 34570, pinA, 1, " lead"}));
    ASSERT_TRUE(trustServer(servers, {"a.lan", 34570, pinA, 10, "A"}));
    ASSERT_TRUE(trustServer(servers, {"b.lan:40001", 34570, pinA, 30, "B"}));
    ASSERT_TRUE(trustServer(servers, {"c.lan", 34570, pinA, 20, "C"}));
    // Trusting an address again replaces it (a new pin, used now).
    ASSERT_TRUE(trustServer(servers, {"a.lan", 41000, pinB, 40, "A2"}));
    // The order follows the stamp, highest first: A2 (40), B (30), C (20).
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0].label, "A2");
    EXPECT_EQ(servers[1].label, "B");
    EXPECT_EQ(servers[2].label, "C");

    // The exact address first, then the same host with another room port.
    EXPECT_EQ(trustedServerFor(servers, "b.lan:40001")->label, "B");
    EXPECT_EQ(trustedServerFor(servers, "b.lan")->label, "B");
    // No entry has exactly a.lan:34571, so the match falls back to the a.lan entry by host.
    EXPECT_EQ(trustedServerFor(servers, "a.lan:34571")->label, "A2");
    EXPECT_EQ(trustedServerFor(servers, "d.lan"), nullptr);

    // Steps wrap around: from a.lan (index 0), +1 gives 1 and -1 gives 2, and from c.lan (index
    // 2), +1 gives 0. An address not in the list steps to 0 on +1 and to the last index on -1, and
    // an empty list gives -1.
    EXPECT_EQ(steppedServer(servers, "a.lan", +1), 1);
    EXPECT_EQ(steppedServer(servers, "c.lan", +1), 0);
    EXPECT_EQ(steppedServer(servers, "a.lan", -1), 2);
    EXPECT_EQ(steppedServer(servers, "typed.lan", +1), 0);
    EXPECT_EQ(steppedServer(servers, "typed.lan", -1), 2);
    EXPECT_EQ(steppedServer({}, "a.lan", +1), -1);

    // forgetServer matches the stored address and reports false once the entry is gone.
    EXPECT_TRUE(forgetServer(servers, "b.lan:40001"));
    EXPECT_FALSE(forgetServer(servers, "b.lan:40001"));
    EXPECT_EQ(servers.size(), 2u);

    // The list keeps the most recently used.
    for (int i = 0; i < 70; ++i)
        trustServer(servers, {"h" + std::to_string(i) + ".lan", 34570, pinA, 100 + i, "H"});
    // With h69 at the front and h6 at the back, the limit here is 64 (h6 to h69). A2, C and h0 to
    // h5, which have lower stamps, were dropped.
    ASSERT_EQ(servers.size(), trustedServerLimit);
    EXPECT_EQ(servers.front().address, "h69.lan");
    EXPECT_EQ(servers.back().address, "h6.lan");
}

}  // namespace
}  // namespace vs3
