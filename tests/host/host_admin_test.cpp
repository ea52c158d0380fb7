// Running a host in production: the metrics page over HTTP, the admin commands on a running
// host (and on hosts sharing one PostgreSQL database), and backups.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "eventually.hpp"
#include "host/host.hpp"
#include "host/ops/command_line.hpp"
#include "host/rooms/room_pool.hpp"
#include "host/rooms/ticket_book.hpp"
#include "host/storage/backup.hpp"
#include "host/storage/storage.hpp"
#include "host_fixture.hpp"
#include "net/keys.hpp"
#include "platform/tcp.hpp"
#include "support/protocol_peer.hpp"
#include "test_database.hpp"

namespace vs3::host {
namespace {

// Exit status and the captured standard output and error of one command.
struct Outcome {
    int status = 0;
    std::string out, err;
};

// `vs3-server ARGS...` as the admin types it, in this process.
Outcome command(std::vector<std::string> args) {
    // The program name comes first, as argv[0]; argv points into args, which lives until hostMain
    // returns.
    args.insert(args.begin(), "vs3-server");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // Both streams are captured around hostMain, so tests can check what the admin reads and that
    // refusals print nothing on stdout.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome o;
    o.status = hostMain(static_cast<int>(argv.size()), argv.data());
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

// Registers, verifies with the code taken from the fixture's outbox, and logs in through the given
// accounts port, returning the login reply.
Fields newPlayer(HostFixture& f, unsigned port, const std::string& name) {
    f.ask(port, {"register", name, name + "@example.org", "password-1"});
    f.ask(port, {"verify", f.takeCode(), "password-1"});
    return f.ask(port, {"login", name, "password-1"});
}

// One HTTP exchange with the metrics page: the whole response.
std::string http(unsigned port, const std::string& request) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A five-second receive timeout bounds the read loop if the server keeps the connection open.
    timeval timeout{5, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string response;
    // On a failed connect or a short send the response stays empty; MSG_NOSIGNAL keeps a closed
    // peer from raising SIGPIPE.
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(s, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // Reads until the server closes, an error, or the timeout.
        for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
            response.append(buffer, static_cast<size_t>(n));
    }
    close(s);
    return response;
}

std::string scrape(unsigned port) {
    // Connection: close lets http() read until the server closes.
    return http(port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// The value of one series on the page ("name{labels}"), or -1 when it is not there.
double series(const std::string& page, const std::string& name) {
    // The search starts at a newline and ends with a space, so only a whole series name at the
    // start of a line matches, not a longer one that begins with it.
    const size_t at = page.find("\n" + name + " ");
    if (at == std::string::npos) return -1;
    // The +2 skips the newline and the space: in "\nvs3_season 1\n" the parse starts at "1" and
    // gives 1.
    return std::stod(page.substr(at + name.size() + 2));
}

// A seated player of the host's casual room.
struct Seated {
    Fields login;
    std::unique_ptr<test::ProtocolPeer> peer;

    // Registered through `home` (whose outbox has the code), seated on `host`.
    Seated(HostFixture& f, Host& host, const std::string& name, Host* home = nullptr) {
        // With a home host, the player registers and verifies through it and then logs in again on
        // host, whose ticket the peer needs.
        login = newPlayer(f, (home ? *home : host).accountsPort(), name);
        if (home) login = f.ask(host.accountsPort(), {"login", name, "password-1"});
        // On a failed login peer stays null, which the tests check before using it.
        if (login.at(0) != "AUTHENTICATED") return;
        // The third login field gives the root key and the second the ticket number.
        peer = std::make_unique<test::ProtocolPeer>(host.roomPort("casual"), net::rootKey(login[2]),
                                                    std::stoull(login[1]));
        EXPECT_TRUE(takeSeat(*peer));
    }
    // The text of a Notice once one arrives (at most ten seconds).
    std::string notice() {
        std::string text;
        // Polls until a Notice arrives or eventually gives up after its default ten seconds; the
        // last Notice in the inbox wins, and an empty string means none came.
        eventually([&] {
            peer->poll();
            for (const test::Received& r : peer->inboxOf(net::Kind::Notice))
                text = test::ProtocolPeer::noticeText(r.message.payload);
            return !text.empty();
        });
        return text;
    }
};

// Adds up the seated players of every room in every pool whose label is kind.
size_t seatedIn(Host& host, const std::string& kind) {
    size_t n = 0;
    for (const PoolReport& pool : host.report().pools)
        if (pool.label == kind)
            for (const RoomReport& room : pool.rooms)
                n += room.seated.size();
    return n;
}

// With two seated casual players the page must show at least the listed figures; a missing series
// reads -1, so even a bound of 0 requires the series to exist.
TEST(Metrics, AHostServesItsFiguresOverHttpAndRefusesEverythingElse) {
    HostFixture f;
    Host host(f.dir, HostFixture::tweaks());
    const unsigned port = host.metricsPort();
    ASSERT_NE(port, 0u) << "on 127.0.0.1 at a free port in tests";
    Seated ace(f, host, "Ace");
    Seated bob(f, host, "Bob");
    ASSERT_TRUE(ace.peer && bob.peer);

    std::string page;
    // The page is fetched again until it shows both casual players online, since the figures can
    // trail the players.
    ASSERT_TRUE(eventually([&] {
        page = scrape(port);
        return series(page, "vs3_players_online{kind=\"casual\"}") == 2;
    })) << page;
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK", 0), 0u);
    struct Expect {
        const char* series;
        double least;
    } expected[] = {
        {"vs3_rooms_open{kind=\"casual\"}", 1},
        {"vs3_rooms_open{kind=\"ranked\"}", 1},
        {"vs3_ranked_queue_length", 0},
        {"vs3_handshakes_started_total{kind=\"casual\"}", 2},
        {"vs3_handshakes_completed_total{kind=\"casual\"}", 2},
        {"vs3_datagrams_received_total{kind=\"casual\"}", 4},
        {"vs3_datagrams_sent_total{kind=\"casual\"}", 4},
        {"vs3_datagrams_dropped_total{kind=\"casual\",reason=\"bad_seal\"}", 0},
        {"vs3_account_requests_total{status=\"AUTHENTICATED\",verb=\"login\"}", 2},
        {"vs3_account_requests_total{status=\"IF_ELIGIBLE_CHECK_EMAIL\",verb=\"register\"}", 2},
        {"vs3_account_request_duration_seconds_count{verb=\"login\"}", 2},
        {"vs3_mails_sent_total{kind=\"verification\"}", 2},
        {"vs3_mails_failed_total{kind=\"verification\"}", 0},
        {"vs3_storage_call_duration_seconds_count", 10},
        {"vs3_storage_errors_total{kind=\"unavailable\"}", 0},
        {"vs3_room_update_duration_seconds_count{kind=\"casual\"}", 1},
        {"vs3_password_hash_queue_depth", 0},
        {"vs3_season", 1},
        {"vs3_season_remaining_seconds", 1},
    };
    for (const Expect& e : expected)
        EXPECT_GE(series(page, e.series), e.least) << e.series;
    EXPECT_NE(page.find("# TYPE vs3_room_update_duration_seconds histogram"), std::string::npos);
    EXPECT_NE(page.find("# TYPE vs3_datagrams_received_total counter"), std::string::npos);

    // A verb outside the protocol adds no series of its own.
    f.ask(host.accountsPort(), {"steal-everything", "x"});
    ASSERT_TRUE(eventually([&] {
        return series(scrape(port),
                      "vs3_account_requests_total{status=\"INVALID_REQUEST\",verb=\"other\"}") == 1;
    }));
    EXPECT_EQ(scrape(port).find("steal-everything"), std::string::npos);

    // Other methods, a path with "..", an unknown path and a line that is not HTTP must all leak
    // no figures; the status "HTTP/1.1 4" accepts any 4xx, and an empty status checks only the
    // leak.
    struct Refused {
        const char* request;
        const char* status;
    } refused[] = {
        {"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 4"},
        {"DELETE /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 4"},
        {"GET /metrics/../etc HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 4"},
        {"GET /other HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
        {"BREW\r\n\r\n", ""},
    };
    for (const Refused& r : refused) {
        const std::string response = http(port, r.request);
        EXPECT_EQ(response.find("vs3_"), std::string::npos) << r.request;
        if (*r.status) {
            EXPECT_EQ(response.rfind(r.status, 0), 0u) << response;
        }
    }
    EXPECT_EQ(scrape(port).rfind("HTTP/1.1 200 OK", 0), 0u) << "and it still serves";
}

// metrics_address off gives port 0 and a log line; a metrics port already held elsewhere turns
// metrics off but leaves the player ports working.
TEST(Metrics, OffMeansNoPortAndABusyPortOnlyTurnsThemOff) {
    HostFixture f;
    setSetting(f.dir, "metrics_address", "off");
    {
        Host host(f.dir, HostFixture::tweaks());
        EXPECT_EQ(host.metricsPort(), 0u);
    }
    EXPECT_NE(readAll(f.dir + "/server.log").find("metrics off event=host_started"),
              std::string::npos);

    // Someone else holds the port: the host serves players all the same and says so.
    uint32_t loopback = 0;
    platform::parseIpv4("127.0.0.1", loopback);
    // Listening on port 0 takes a free port, which then stays busy until closeTcp.
    platform::Descriptor holder = platform::listenTcp(loopback, 0, 1);
    const unsigned busy = platform::localPort(holder);
    setSetting(f.dir, "metrics_address", "127.0.0.1:" + std::to_string(busy));
    setSetting(f.dir, "bind_address", "127.0.0.1");
    for (const char* key : {"accounts_port", "casual_port", "duel_port", "ranked_port"})
        setSetting(f.dir, key, std::to_string(freePort(std::string(key) != "accounts_port")));
    HostTweaks tweaks = HostFixture::tweaks();
    tweaks.anyFreePort = false;
    {
        Host host(f.dir, tweaks);
        EXPECT_EQ(host.metricsPort(), 0u);
        // Players still register, verify and log in while metrics are off.
        EXPECT_EQ(newPlayer(f, host.accountsPort(), "Ace").at(0), "AUTHENTICATED");
    }
    // The port is freed only after the host has stopped, so it was busy for the host's whole life.
    platform::closeTcp(holder);
    EXPECT_NE(readAll(f.dir + "/server.log")
                  .find("metrics off: cannot serve metrics on 127.0.0.1:" + std::to_string(busy) +
                        " (port in use?) event=metrics_off"),
              std::string::npos);
}

TEST(Moderation, ABanSignsASeatedPlayerOutAtOnceAndTheLogSaysWhoAndWhy) {
    HostFixture f;
    Host host(f.dir, HostFixture::tweaks());
    Seated ace(f, host, "Ace");
    ASSERT_TRUE(ace.peer);
    ASSERT_TRUE(eventually([&] { return seatedIn(host, "casual") == 1; }));

    // The command is given "ace" and answers for Ace, so the lookup does not depend on letter
    // case.
    const Outcome banned =
        command({"ban", f.dir, "ace", "--days", "3", "--reason", "wall hacking"});
    EXPECT_EQ(banned.status, 0) << banned.err;
    EXPECT_NE(banned.out.find("Banned Ace for 3 days, until "), std::string::npos) << banned.out;
    EXPECT_NE(banned.out.find("Signed Ace out of this host's rooms (banned (wall hacking))."),
              std::string::npos)
        << banned.out;
    // The seated player hears of the ban through a Notice and is then unseated.
    EXPECT_EQ(ace.notice(), "ACCOUNT SUSPENDED BY THE SERVER ADMIN");
    EXPECT_TRUE(eventually([&] { return seatedIn(host, "casual") == 0; }));

    // With the right password the suspension is shown; a wrong one gets the usual failure.
    EXPECT_EQ(f.ask(host.accountsPort(), {"login", "Ace", "password-1"}),
              Fields{"ACCOUNT_SUSPENDED"});
    EXPECT_EQ(f.ask(host.accountsPort(), {"login", "Ace", "password-2"}), Fields{"LOGIN_FAILED"});
    const std::string log = readAll(f.dir + "/server.log");
    for (const char* line :
         {"Ace banned for 3 days, until ", "event=account_banned user=Ace",
          "reason=\"wall hacking\" by=admin",
          "Ace signed out of this host's rooms: banned (wall hacking) event=signed_out user=Ace",
          "casual room 1: Ace left seat 0 (ticket ended)"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    const Outcome listed = command({"accounts", f.dir, "--banned"});
    EXPECT_NE(listed.out.find("Ace "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("(wall hacking)"), std::string::npos);
    // The summary counts the banned account among all accounts.
    EXPECT_NE(listed.out.find("1 account (1 banned, 0 unverified)"), std::string::npos);
    // After unban the same password logs in at once.
    EXPECT_EQ(command({"unban", f.dir, "Ace"}).status, 0);
    EXPECT_EQ(f.ask(host.accountsPort(), {"login", "Ace", "password-1"}).at(0), "AUTHENTICATED");
}

// Rename and delete both reach seated players through a Notice; the old name no longer logs in,
// and the ticket book holds the new name for the new login's pending ticket.
TEST(Moderation, RenameAndDeleteSignOutTooAndTheNamesFollow) {
    HostFixture f;
    Host host(f.dir, HostFixture::tweaks());
    Seated ace(f, host, "Ace");
    Seated bob(f, host, "Bob");
    ASSERT_TRUE(ace.peer && bob.peer);

    const Outcome renamed = command({"rename", f.dir, "Ace", "Nova"});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(ace.notice(), "PILOT NAME CHANGED BY THE SERVER ADMIN - LOG IN AGAIN");
    EXPECT_EQ(f.ask(host.accountsPort(), {"login", "Ace", "password-1"}), Fields{"LOGIN_FAILED"});
    Fields login = f.ask(host.accountsPort(), {"login", "Nova", "password-1"});
    ASSERT_EQ(login.at(0), "AUTHENTICATED");
    // The ticket's holder is looked up, and its pending entry for that ticket must carry the new
    // name.
    EXPECT_EQ(host.ticketBook().holder(std::stoull(login[1]))->pending(std::stoull(login[1]))->name,
              "Nova");

    const Outcome deleted = command({"delete", f.dir, "Bob"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_NE(deleted.out.find("Deleted Bob: e-mail address, password hash and codes are gone"),
              std::string::npos);
    EXPECT_EQ(bob.notice(), "ACCOUNT DELETED");
    EXPECT_EQ(f.ask(host.accountsPort(), {"login", "Bob", "password-1"}), Fields{"LOGIN_FAILED"});
    // After delete, registering Bob again gets a fresh account.
    EXPECT_EQ(newPlayer(f, host.accountsPort(), "Bob").at(0), "AUTHENTICATED")
        << "the name is free";
}

// Each refusal must answer with its status and a message on stderr and print nothing on stdout;
// afterwards storage shows no recorded change, no ban and both accounts.
TEST(Moderation, BadCommandsSayWhyAndChangeNothing) {
    HostFixture f;
    {
        Host host(f.dir, HostFixture::tweaks());
        newPlayer(f, host.accountsPort(), "Ace");
        newPlayer(f, host.accountsPort(), "Bob");
    }
    const std::string dir = f.dir;
    // The cases show the rules: --days takes a whole number from 1 to 36500 without a leading
    // zero; a pilot name may not begin with a space, hold a tab or run to 25 letters; rename sees
    // "bob" as taken by Bob; each option appears once. Status 1 means the request could not be
    // carried out, 2 a malformed command line.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"ban", dir, "Nobody"}, 1, "no account is named Nobody"},
        {{"ban", dir, " Ace"}, 1, "is not a pilot name"},
        {{"ban", dir, std::string(25, 'a')}, 1, "is not a pilot name"},
        {{"ban", dir, "Ace", "--days", "0"}, 2, "--days takes a whole number"},
        {{"ban", dir, "Ace", "--days", "-3"}, 2, "--days takes a whole number"},
        {{"ban", dir, "Ace", "--days", "3.5"}, 2, "--days takes a whole number"},
        {{"ban", dir, "Ace", "--days", "07"}, 2, "--days takes a whole number"},
        {{"ban", dir, "Ace", "--days", "36501"}, 2, "--days takes a whole number"},
        {{"ban", dir, "Ace", "--days"}, 2, "--days needs a value"},
        {{"ban", dir, "Ace", "--days", "3", "--days", "4"}, 2, "repeated option"},
        {{"ban", dir, "Ace", "--reason", ""}, 2, "--reason takes"},
        {{"ban", dir, "Ace", "--reason", "line\nbreak"}, 2, "--reason takes"},
        {{"ban", dir, "Ace", "--forever", "yes"}, 2, "unknown or repeated option"},
        {{"ban", f.folder / "nothing", "Ace"}, 1, "is not a host folder"},
        {{"unban", dir, "Ace"}, 1, "Ace is not banned"},
        {{"rename", dir, "Ace", "bob"}, 1, "the name bob is taken"},
        {{"rename", dir, "Ace", "Ace\t2"}, 1, "is not a pilot name"},
        {{"rename", dir, "Ace", "Deleted Pilot"}, 1, "what deleted pilots are called"},
        {{"rename", dir, "Ace"}, 2, "usage: vs3-server rename DIR OLD NEW"},
        {{"delete", dir, "Nobody"}, 1, "no account is named Nobody"},
        {{"delete", dir}, 2, "usage: vs3-server delete DIR NAME"},
        {{"accounts", dir, "--everyone"}, 2, "unknown or repeated option"},
        {{"accounts", dir, "--banned", "--banned"}, 2, "unknown or repeated option"},
        {{"backup", dir}, 2, "usage: vs3-server backup DIR FILE"},
        {{"restore", dir, f.folder / "missing.db"}, 1, "is not a file"},
        {{"pardon", dir, "Ace"}, 2, "unknown command 'pardon'"},
    };
    const std::string before = readAll(dir + "/accounts.db");
    for (const Case& c : cases) {
        // The trace names the command and its third word, if any.
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 2 ? c.args[2] : std::string()));
        const Outcome o = command(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    Storage storage(dir + "/accounts.db");
    // changesSince(0) is empty: none of the refused commands recorded a change.
    EXPECT_TRUE(storage.changesSince(0).empty());
    // Listing with the first flag set finds no account, and without it both accounts.
    EXPECT_TRUE(storage.listAccounts(true, false, std::time(nullptr)).empty());
    EXPECT_EQ(storage.listAccounts(false, false, std::time(nullptr)).size(), 2u);
    EXPECT_TRUE(storage.accountByName("Ace"));
}

// Two hosts share one PostgreSQL database; a ban, an unban and a password change made through
// either host's folder reach the other host without it being told.
TEST(Moderation, HostsOfASharedDatabaseSignABannedPlayerOutWithinASecond) {
    if (!testServer()) GTEST_SKIP() << "no PostgreSQL test server";
    TestDatabase database;
    HostFixture a;
    setSetting(a.dir, "database", database.connection);
    const std::string other = a.folder / "other";
    initHost(other, "127.0.0.1", a.dir);
    Host hostA(a.dir, HostFixture::tweaks());
    Host hostB(other, HostFixture::tweaks());
    HostFixture& f = a;  // one identity: either host answers the same pin
    // Ace registers through hostA, whose outbox has the code, and is seated on hostB.
    Seated ace(f, hostB, "Ace", &hostA);
    ASSERT_TRUE(ace.peer);

    // The admin bans through the first host's folder; the second host is told nothing.
    const Outcome banned = command({"ban", a.dir, "Ace", "--reason", "abuse"});
    EXPECT_EQ(banned.status, 0) << banned.err;
    EXPECT_NE(banned.out.find("Every host of the shared database reads the change within a second"),
              std::string::npos);
    EXPECT_EQ(ace.notice(), "ACCOUNT SUSPENDED BY THE SERVER ADMIN");
    EXPECT_TRUE(eventually([&] { return seatedIn(hostB, "casual") == 0; }));
    EXPECT_EQ(f.ask(hostA.accountsPort(), {"login", "Ace", "password-1"}),
              Fields{"ACCOUNT_SUSPENDED"});
    EXPECT_NE(readAll(other + "/server.log").find("event=signed_out user=Ace"), std::string::npos);

    // Lifted through the other host's folder: both hosts let the player in again.
    EXPECT_EQ(command({"unban", other, "Ace"}).status, 0);
    // Each host is asked until it lets Ace in, since each reads the change in its own time.
    for (Host* host : {&hostA, &hostB})
        EXPECT_TRUE(eventually([&] {
            const Fields login = f.ask(host->accountsPort(), {"login", "Ace", "password-1"});
            return login.at(0) == "AUTHENTICATED";
        }));

    // A new password set through one host counts on the other as soon as it reads the change
    // (its tickets follow the account's raised epoch).
    f.ask(hostA.accountsPort(), {"recover", "Ace", "Ace@example.org"});
    // The reset code comes from hostA's outbox; hostB must accept the new password once it reads
    // the change.
    EXPECT_EQ(f.ask(hostA.accountsPort(), {"reset", f.takeCode(), "password-9"}).at(0),
              "PASSWORD_CHANGED");
    EXPECT_TRUE(eventually([&] {
        return f.ask(hostB.accountsPort(), {"login", "Ace", "password-9"}).at(0) == "AUTHENTICATED";
    }));
}

// A backup taken while registrations keep arriving must pass its check, be readable and writable
// by the owner only, never overwrite a file, and, once the host has stopped, restore the state of
// the moment it was made.
TEST(Backups, ACopyMadeDuringPlayRestoresAndServesLogins) {
    HostFixture f;
    const std::string backup = f.folder / "backup.db";
    {
        Host host(f.dir, HostFixture::tweaks());
        Seated ace(f, host, "Ace");
        ASSERT_TRUE(ace.peer);
        // Accounts keep coming while the copy is made.
        std::atomic<bool> done{false};
        // The writer registers new accounts in a loop until done is set after the backup command
        // returns.
        std::thread writer([&] {
            for (int i = 0; !done; ++i)
                f.ask(host.accountsPort(),
                      {"register", "Racer" + std::to_string(i),
                       "racer" + std::to_string(i) + "@example.org", "password-1"});
        });
        const Outcome made = command({"backup", f.dir, backup});
        done = true;
        writer.join();
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_NE(made.out.find("; integrity checked."), std::string::npos) << made.out;
        // Only the owner's read and write bits may be set on the copy.
        EXPECT_EQ(std::filesystem::status(backup).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(command({"backup", f.dir, backup}).status, 1) << "never over a file";

        // Restoring is refused while the host using the folder runs.
        const Outcome running = command({"restore", f.dir, backup});
        EXPECT_EQ(running.status, 1);
        EXPECT_NE(running.err.find("is running; stop it first"), std::string::npos);
        // Late exists only in the live database, so its absence after the restore shows the backup
        // replaced it.
        newPlayer(f, host.accountsPort(), "Late");  // after the backup
    }
    // The host's block has ended, so restore now runs against a stopped host.
    const Outcome restored = command({"restore", f.dir, backup});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find("The database it replaced is kept as "), std::string::npos);
    Host host(f.dir, HostFixture::tweaks());
    EXPECT_EQ(f.ask(host.accountsPort(), {"login", "Ace", "password-1"}).at(0), "AUTHENTICATED");
    EXPECT_EQ(f.ask(host.accountsPort(), {"login", "Late", "password-1"}), Fields{"LOGIN_FAILED"})
        << "the database is the one of the backup";
}

// Each damaged or foreign file must be refused with its own message while the live database stays
// byte for byte the same and no kept copy appears.
TEST(Backups, TruncatedOrForeignFilesAreRefusedBeforeAnythingIsReplaced) {
    HostFixture f;
    const std::string good = f.folder / "good.db";
    {
        Host host(f.dir, HostFixture::tweaks());
        newPlayer(f, host.accountsPort(), "Ace");
    }
    ASSERT_EQ(command({"backup", f.dir, good}).status, 0);
    const std::string bytes = readAll(good);
    // write puts the given bytes into a file of the test folder; sqlite copies the good backup and
    // runs SQL on the copy to change one property.
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(f.folder / name, std::ios::binary) << content;
        return f.folder / name;
    };
    auto sqlite = [&](const std::string& name, const std::string& sql) {
        std::filesystem::copy_file(good, f.folder / name);
        sqlite3* db = nullptr;
        sqlite3_open((f.folder / name).c_str(), &db);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return f.folder / name;
    };
    // The torn file keeps the first 4096 bytes and fills the rest with 'x' to the original size;
    // foreign and future change application_id and user_version, and other sets application_id to
    // 0 but drops two tables.
    struct Case {
        std::string file;
        const char* says;
    } cases[] = {
        {write("empty.db", ""), "is not an SQLite database"},
        {write("text.db", "players,ratings\nAce,25\n"), "is not an SQLite database"},
        {write("half.db", bytes.substr(0, bytes.size() / 2)), "cannot be restored"},
        {write("torn.db", bytes.substr(0, 4096) + std::string(bytes.size() - 4096, 'x')),
         "cannot be restored"},
        {sqlite("foreign.db", "PRAGMA application_id = 1234"), "the database of another program"},
        {sqlite("future.db", "PRAGMA user_version = 99"), "is newer than this program's"},
        {sqlite("other.db",
                "PRAGMA application_id = 0; DROP TABLE participants; DROP TABLE ratings"),
         "no table"},
    };
    // The live file is read once and compared after every refusal.
    const std::string live = readAll(f.dir + "/accounts.db");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome o = command({"restore", f.dir, c.file});
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(readAll(f.dir + "/accounts.db"), live) << "nothing replaced";
    }
    // Counts the host folder's files whose names contain before-restore; refused restores must
    // leave none.
    size_t kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir))
        kept += entry.path().filename().string().find("before-restore") != std::string::npos;
    EXPECT_EQ(kept, 0u);
    // The untouched good backup still passes checkBackup.
    EXPECT_NO_THROW(checkBackup(good));
}

}  // namespace
}  // namespace vs3::host
