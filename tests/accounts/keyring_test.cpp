/*
 * Exercises accountKeyring, which saves, loads and forgets one remembered login per server address
 * and key pin in the desktop keyring over D-Bus, returning a RememberedLogin whose ok flag reports
 * success. Tests using the fixture skip themselves when no session bus is named in the
 * environment, and each takes its own entry name. One test writes raw blobs through
 * platform::keyringSave under the entry name accountKeyring uses, so that load's layout checks can
 * be driven directly. The last test runs in a child process against a bus that cannot be reached.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "accounts/flow.hpp"
#include "platform/keyring.hpp"

namespace vs3::accounts {
namespace {

using namespace std::chrono_literals;

const std::string pin(64, 'c');

// Each test keeps its own server address, so parallel runs never share an entry.
std::string address(const char* name) {
    // Adding the process id keeps two concurrent runs of the same test from touching one keyring
    // entry.
    return "127.0.0.1:" + std::string(name) + "-" + std::to_string(getpid());
}

// Must match the entry name that accountKeyring builds from address and pin, or the hand-written
// blobs in LoadChecksTheBlobLayout would never be found by load.
std::string target(const std::string& address) {
    return "VamorSkarvens:" + address + ":" + pin;
}

class Keyring : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
            GTEST_SKIP() << "no D-Bus session bus (run through scripts/test.sh)";
    }
};

TEST_F(Keyring, SaveLoadForgetRoundTrip) {
    std::string server = address("round-trip");
    // Forgetting an entry that does not exist still reports success, so this step also clears
    // anything an earlier crashed run left behind.
    EXPECT_TRUE(accountKeyring("forget", server, pin, "", "").ok) << "missing entry";
    EXPECT_FALSE(accountKeyring("load", server, pin, "", "").ok);

    ASSERT_TRUE(accountKeyring("save", server, pin, "ada", "first password").ok);
    // Sizes at the upper limits, a 24-byte name and a 256-byte secret, are accepted, and this
    // second save replaces the first instead of adding to it.
    ASSERT_TRUE(accountKeyring("save", server, pin, std::string(24, 'u'),
                               std::string(256, 's') /* longest */)
                    .ok);
    RememberedLogin loaded = accountKeyring("load", server, pin, "", "");
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.userName, std::string(24, 'u'));
    EXPECT_EQ(loaded.secret, std::string(256, 's'));
    EXPECT_FALSE(accountKeyring("load", server, std::string(64, 'd'), "", "").ok)
        << "another pin is another server";

    // An empty secret is a valid save and loads back empty, unlike an empty user name.
    ASSERT_TRUE(accountKeyring("save", server, pin, "bob", "").ok);
    loaded = accountKeyring("load", server, pin, "", "");
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.userName, "bob");
    EXPECT_EQ(loaded.secret, "");

    EXPECT_TRUE(accountKeyring("forget", server, pin, "", "").ok);
    EXPECT_FALSE(accountKeyring("load", server, pin, "", "").ok);
}

// Each case is one step past what save takes: 25 bytes, 257 bytes, a 254-byte address, a 63-digit
// pin. After every refused call a load must still find nothing.
TEST_F(Keyring, RefusesWhatTheRecordCannotHold) {
    std::string server = address("refusals");
    struct Case {
        const char* name;
        std::string action, address, pin, user, secret;
    };
    const Case cases[] = {
        {"25-byte user name", "save", server, pin, std::string(25, 'u'), "pw"},
        {"257-byte secret", "save", server, pin, "ada", std::string(257, 's')},
        {"empty user name", "save", server, pin, "", "pw"},
        {"line feed in user name", "save", server, pin, "a\nb", "pw"},
        {"zero byte in secret", "save", server, pin, "ada", std::string("p\0w", 3)},
        {"empty address", "save", "", pin, "ada", "pw"},
        {"254-byte address", "save", std::string(254, 'a'), pin, "ada", "pw"},
        {"short pin", "save", server, pin.substr(1), "ada", "pw"},
        {"unknown action", "store", server, pin, "ada", "pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(accountKeyring(c.action, c.address, c.pin, c.user, c.secret).ok);
        EXPECT_FALSE(accountKeyring("load", server, pin, "", "").ok) << "nothing written";
    }
}

// Blobs written by hand: only a line feed at positions 1 to 24 and a secret of at most 256
// bytes make a login.
TEST_F(Keyring, LoadChecksTheBlobLayout) {
    std::string server = address("blobs");
    struct Case {
        const char* name;
        std::string blob;
        bool ok;
    };
    const Case cases[] = {
        {"line feed at 25", std::string(25, 'u') + "\npw", false},
        {"line feed at 24", std::string(24, 'u') + "\npw", true},
        {"line feed at 0", "\npw", false},
        {"no line feed", "ada", false},
        {"282 bytes", "ada\n" + std::string(278, 's'), false},
        {"secret of 257", "a\n" + std::string(257, 's'), false},
        {"secret with a line feed", "ada\np\nw", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the same entry each round, so each case sees only its own blob.
        ASSERT_TRUE(platform::keyringSave(target(server), "test", c.blob, 4s));
        RememberedLogin loaded = accountKeyring("load", server, pin, "", "");
        EXPECT_EQ(loaded.ok, c.ok);
        if (c.ok) {
            // Load splits at the first line feed only, so "ada\np\nw" gives user "ada" and secret
            // "p\nw", and joining them again restores the blob.
            EXPECT_EQ(loaded.userName + "\n" + loaded.secret, c.blob);
        }
    }
    EXPECT_TRUE(accountKeyring("forget", server, pin, "", "").ok);
}

// With no Secret Service reachable every action fails promptly. Runs in a child process,
// since the bus connection is made once per process.
TEST(KeyringUnavailable, EveryActionFailsWithinFiveSeconds) {
    // The threadsafe style re-runs the test binary to get the child, so the environment changes
    // below affect only that child and it starts with no bus connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vs3-bus", 1);
            unsetenv("DISPLAY");
            auto started = std::chrono::steady_clock::now();
            bool anyOk = false;
            for (const char* action : {"load", "save", "forget"})
                anyOk = anyOk || accountKeyring(action, "127.0.0.1", pin, "ada", "pw").ok;
            bool prompt = std::chrono::steady_clock::now() - started < 5s;
            std::exit(!anyOk && prompt ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vs3::accounts
