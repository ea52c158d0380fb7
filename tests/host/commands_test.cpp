/*
 * Drives the host's command line in this process: run() puts the program name first and hands the
 * words to hostMain, whose exit status the tests compare. The tests cover init copying another
 * host's identity and shared settings, the invite text read back through parseJoinLink, and
 * migrate moving an SQLite host into PostgreSQL and switching it over with one settings line.
 * Settings are written with setSetting and read back through readSettings. In the cases shown,
 * status 1 answers a folder, file or database that cannot be used, and 2 a malformed option list.
 */
#include "host/ops/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "accounts/join_link.hpp"
#include "host/log.hpp"
#include "host/ops/demo_season.hpp"
#include "host/ops/tls_identity.hpp"
#include "host/settings.hpp"
#include "host/storage/storage.hpp"
#include "host_fixture.hpp"
#include "test_database.hpp"

namespace vs3::host {
namespace {

// Reads DIR/settings.conf, failing the current test with the reader's message if it does not read,
// but still returning the settings.
HostSettings settingsOf(const std::string& dir) {
    HostSettings settings;
    std::string error;
    EXPECT_TRUE(readSettings(dir + "/settings.conf", settings, error)) << error;
    return settings;
}

// args is taken by value so its strings can be handed to hostMain as char*; argv is built after
// the insert, so its pointers stay valid while args lives.
int run(std::vector<std::string> args) {
    args.insert(args.begin(), "vs3-server");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return hostMain(static_cast<int>(argv.size()), argv.data());
}

TEST(Commands, InitFromAnotherHostTakesItsIdentitySeasonStartAndDatabase) {
    TempFolder folder;
    const std::string first = folder / "first", second = folder / "second";
    initHost(first, "192.0.2.10");
    setSetting(first, "season_start", "1700000000");
    setSetting(first, "database", "host=db.example.org dbname=vs3 user=vs3");
    EXPECT_EQ(run({"init", second, "--identity-from", first, "--address", "192.0.2.11"}), 0);
    // The pin and TLS key are copied byte for byte, and checkIdentity finds nothing to object to
    // in the copy.
    EXPECT_EQ(readAll(second + "/accounts.pin"), readAll(first + "/accounts.pin"));
    EXPECT_EQ(readAll(second + "/key.pem"), readAll(first + "/key.pem"));
    EXPECT_EQ(checkIdentity(second), "");
    // The copied key must carry no permission bits for others.
    EXPECT_EQ(std::filesystem::status(second + "/key.pem").permissions() &
                  std::filesystem::perms::others_all,
              std::filesystem::perms::none);
    const HostSettings settings = settingsOf(second);
    EXPECT_EQ(settings.seasonStart, 1700000000);
    EXPECT_EQ(settings.database, "host=db.example.org dbname=vs3 user=vs3");
    // Only the address given on the command line differs from the source; no SQLite file is made
    // because the copied database setting points elsewhere.
    EXPECT_EQ(settings.publicAddress, "192.0.2.11") << "its own address";
    EXPECT_FALSE(std::filesystem::exists(second + "/accounts.db")) << "the data is shared";

    // Refusals leave nothing behind.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"init", folder / "third", "--identity-from", folder / "nothing"}, 1},
        {{"init", folder / "third", "--identity-from"}, 2},
        {{"init", folder / "third", "--identity-from", first, "--identity-from", first}, 2},
        {{"init", folder / "third", "--colour", "blue"}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.status) << c.args.size();
        EXPECT_FALSE(std::filesystem::exists(folder / "third"));
    }
    // A database setting that readSettings cannot accept makes the source unusable, so init from
    // it fails with 1.
    setSetting(first, "database", "host=/nowhere nonsense_key=1");
    EXPECT_EQ(run({"init", folder / "third", "--identity-from", first}), 1)
        << "a settings file that does not read";
}

TEST(Commands, InviteLinkReadsBackAsTheHost) {
    TempFolder folder;
    const std::string dir = folder / "host";
    initHost(dir, "192.0.2.10");
    // The first 64 characters of accounts.pin are the pin the link must carry.
    const std::string pin = readAll(dir + "/accounts.pin").substr(0, 64);
    setSetting(dir, "accounts_port", "40000");
    setSetting(dir, "casual_port", "40001");

    // With empty host and name the invite is exactly three lines: the link, a chat line containing
    // it, and a check line.
    std::istringstream lines(inviteText(dir, "", ""));
    std::string link, chat, check, extra;
    ASSERT_TRUE(std::getline(lines, link) && std::getline(lines, chat) &&
                std::getline(lines, check));
    EXPECT_FALSE(std::getline(lines, extra)) << "a link and two lines for a chat";
    const accounts::JoinLinkParse parsed = accounts::parseJoinLink(link);
    ASSERT_TRUE(parsed.link) << parsed.error;
    EXPECT_EQ(parsed.link->host, "192.0.2.10");
    EXPECT_EQ(parsed.link->accountsPort, 40000u);
    EXPECT_EQ(parsed.link->matchPort, 40001u);
    EXPECT_EQ(parsed.link->pin, pin);
    // Without a name the label falls back to the host address.
    EXPECT_EQ(parsed.link->label, "192.0.2.10");
    EXPECT_NE(chat.find(link), std::string::npos);
    // The check line shows the pin cut to its first and last 8 characters: substr(56) of a
    // 64-character pin leaves 8.
    EXPECT_NE(check.find(pin.substr(0, 8) + " ... " + pin.substr(56)), std::string::npos);

    const std::string invite = inviteText(dir, "games.example.org", "Friday Night & Co");
    const accounts::JoinLinkParse named =
        accounts::parseJoinLink(invite.substr(0, invite.find('\n')));
    ASSERT_TRUE(named.link) << named.error;
    EXPECT_EQ(named.link->host, "games.example.org");
    EXPECT_EQ(named.link->label, "Friday Night & Co");

    // A 33-character name and a host with a space are refused with 1, an unknown option with 2,
    // and a folder that is not a host with 1.
    EXPECT_EQ(run({"invite", dir, "--name", std::string(33, 'x')}), 1);
    EXPECT_EQ(run({"invite", dir, "--host", "bad host"}), 1);
    EXPECT_EQ(run({"invite", dir, "--colour", "blue"}), 2);
    EXPECT_EQ(run({"invite", folder / "nothing"}), 1);
}

// Migrates a host holding a verified player and a demo league, switches it with the database
// setting alone, and checks the PostgreSQL host answers as the SQLite one did.
TEST(Commands, MigrateMovesAnSqliteHostAndOneSettingsLineSwitchesIt) {
    if (!testServer()) GTEST_SKIP() << "no PostgreSQL test server";
    TestDatabase database;
    HostFixture f;
    {
        // The host stops at the end of this block, before Storage opens the file directly.
        Host host(f.dir, HostFixture::tweaks());
        f.ask(host.accountsPort(), {"register", "Ace", "ace@example.org", "password-1"});
        f.ask(host.accountsPort(), {"verify", f.takeCode(), "password-1"});
    }
    {
        Storage storage(f.dir + "/accounts.db");
        Log log;
        log.setQuiet(true);
        DemoLeague league;
        league.pilots = 6;
        league.seasonStart = 1'700'000'000;
        // The league ends three spans of 1,209,600 seconds (14 days each) after its start.
        league.end = league.seasonStart + 3 * 1'209'600;
        league.matches = 40;
        // Ace is added to the league's pilots, so the migrated data includes the account that logs
        // in later.
        league.alsoFlying = {storage.accountByName("Ace")->id};
        playDemoLeague(storage, log, league);
    }
    Storage before(f.dir + "/accounts.db");
    // migrateHost returns the counts it moved, which must equal the SQLite file's own counts.
    EXPECT_EQ(migrateHost(f.dir, database.connection), before.counts());

    setSetting(f.dir, "database", database.connection);
    // Moving the SQLite file aside leaves the host only the PostgreSQL database to read.
    std::filesystem::rename(f.dir + "/accounts.db", f.dir + "/accounts.db.moved");
    {
        Host host(f.dir, HostFixture::tweaks());
        EXPECT_EQ(f.ask(host.accountsPort(), {"login", "Ace", "password-1"}).at(0),
                  "AUTHENTICATED");
        EXPECT_EQ(host.storage().counts(), before.counts());
        // Board size and frozen seasons must match between the two stores.
        EXPECT_EQ(host.storage().board(2, 0, 100).size(), before.board(2, 0, 100).size());
        EXPECT_EQ(host.storage().frozenSeasons(1, 10), before.frozenSeasons(1, 10));
    }
    EXPECT_NE(readAll(f.dir + "/server.log").find("PostgreSQL database of settings.conf"),
              std::string::npos);

    // Neither a host that already uses PostgreSQL nor a target with data is taken.
    EXPECT_THROW(migrateHost(f.dir, database.connection), std::runtime_error);
    // With the SQLite setup put back the host is migratable again, but the target now holds data,
    // so migrate exits 1; giving the connection without --to is a usage error, 2.
    setSetting(f.dir, "database", "");
    std::filesystem::rename(f.dir + "/accounts.db.moved", f.dir + "/accounts.db");
    EXPECT_EQ(run({"migrate", f.dir, "--to", database.connection}), 1);
    EXPECT_EQ(run({"migrate", f.dir, database.connection}), 2);
}

}  // namespace
}  // namespace vs3::host
