// A shared database that goes away and comes back, seen from one host: through a proxy that
// cuts every connection or lets nothing through, while the test server itself keeps running
// for the other tests.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "host/accounts/account_service.hpp"
#include "host/accounts/passwords.hpp"
#include "host/log.hpp"
#include "host/ranked/ladder.hpp"
#include "host/storage/storage.hpp"
#include "host_fixture.hpp"
#include "postgres_proxy.hpp"
#include "service_fixture.hpp"
#include "test_database.hpp"

namespace vs3::host {
namespace {

using Clock = std::chrono::steady_clock;
using Fields = std::vector<std::string>;

// A storage that reaches its database through a proxy, with short waits, and the notices it
// gives.
struct ProxiedStorage {
    TestDatabase database;
    // Every connection goes through the proxy, whose cut, stall and heal make the database
    // unreachable, silent, or available again.
    PostgresProxy proxy;
    std::mutex mutex;
    // Filled by the notice callback and read by told; both take the mutex first.
    std::vector<std::string> notices;
    std::unique_ptr<Storage> storage;

    ProxiedStorage() {
        PostgresOptions options;
        options.connection = proxy.connection(database.name);
        // Each statement gets a deadline of one second, and reconnection is retried every 0.2
        // seconds, so outages resolve within a test's time.
        options.deadline = 1;
        options.retrySeconds = 0.2;
        options.notice = [this](const std::string& text) {
            std::lock_guard lock(mutex);
            notices.push_back(text);
        };
        storage = std::make_unique<Storage>(options);
    }

    // Counts the notices that begin with start.
    size_t told(const std::string& start) {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (const std::string& notice : notices)
            n += notice.starts_with(start) ? 1 : 0;
        return n;
    }

    // Waits (a few seconds at most) until the storage answers again.
    bool back() {
        // Polls boardSize every 50 ms for up to ten seconds. It returns true on the first call
        // that does not throw StorageUnavailable.
        for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
            try {
                storage->boardSize(1);
                return true;
            } catch (const StorageUnavailable&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return false;
    }
};

class Outage : public testing::Test {
  protected:
    void SetUp() override {
        // Every test here needs the PostgreSQL test server and is skipped without it.
        if (!testServer()) GTEST_SKIP() << "no PostgreSQL test server";
    }
};

// How long a call took to fail; it must never hang.
double failing(const std::function<void()>& call) {
    const auto start = Clock::now();
    // Expects the call to throw StorageUnavailable, and returns how many seconds it took to do so.
    EXPECT_THROW(call(), StorageUnavailable);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST_F(Outage, CallsFailAtOnceWhileTheServerIsGoneAndTheOutageIsToldOnce) {
    ProxiedStorage db;
    int64_t id = 0;
    ASSERT_EQ(db.storage->createAccount("Ace", "ace@example.org", "h", 0, id), NewAccount::Created);
    db.proxy.cut();
    // Each of 20 calls during the cut must fail in under 3 seconds, and the outage is announced
    // only once across all of them.
    for (int i = 0; i < 20; ++i)
        EXPECT_LT(failing([&] { db.storage->accountByName("Ace"); }), 3.0) << i;
    EXPECT_EQ(db.told("database unreachable"), 1u);
    EXPECT_EQ(db.told("database reachable again"), 0u);
    db.proxy.heal();
    // Nothing here reconnects explicitly; back only polls until the storage reconnects on its own.
    ASSERT_TRUE(db.back()) << "reconnected by itself";
    EXPECT_EQ(db.storage->accountByName("Ace")->id, id);
    EXPECT_EQ(db.told("database unreachable"), 1u);
    EXPECT_EQ(db.told("database reachable again"), 1u);
}

TEST_F(Outage, AServerThatStopsAnsweringHoldsNoCallPastItsDeadline) {
    ProxiedStorage db;
    // One successful call first, so a live connection exists before the proxy stalls.
    db.storage->boardSize(1);
    db.proxy.stall();
    // One second per statement.
    EXPECT_LT(failing([&] { db.storage->boardSize(1); }), 5.0);
    // Once the first call has timed out, the next one fails in under a second without waiting out
    // its deadline.
    EXPECT_LT(failing([&] { db.storage->boardSize(1); }), 1.0) << "known to be away";
    db.proxy.heal();
    EXPECT_TRUE(db.back());
}

TEST_F(Outage, RankedResultsWaitForTheDatabaseAndNewMatchesWaitToStart) {
    ProxiedStorage db;
    TempFolder folder;
    Log log(folder / "server.log");
    log.setQuiet(true);
    LadderOptions options;
    options.playerCount = 4;
    options.wallClock = [] { return int64_t{1'000}; };
    // With results in the background, finish returns while the database is stalled, and the result
    // waits in a queue until it can be written.
    options.resultsInBackground = true;
    std::shared_ptr<ranked::Hooks> hooks = makeLadderHooks(*db.storage, log, options);
    const std::vector<ranked::Player> players = {{"human:7", "Ace", false},
                                                 {"human:8", "Bob", false},
                                                 {"cpu-profile:1", "CPU ONE", true},
                                                 {"cpu-profile:2", "CPU TWO", true}};
    ranked::Match match;
    match.start(*hooks, players);
    // The database hangs first, then goes away.
    db.proxy.stall();
    match.placements = {1, 2, 3, 4};
    const auto finishing = Clock::now();
    match.finish(*hooks, std::vector<std::optional<ranked::Combat>>(4, ranked::Combat{1, 1}));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - finishing).count(), 3.0)
        << "the room goes on at once";
    EXPECT_FALSE(match.active());
    db.proxy.cut();
    ranked::Match next;
    // While the database is cut, starting a new match throws ReservationConflict.
    EXPECT_THROW(next.start(*hooks, players), ranked::ReservationConflict)
        << "the pilots keep waiting in the queue";

    db.proxy.heal();
    ASSERT_TRUE(db.back());
    std::optional<Rating> ace;
    // Gives the queued result up to 200 × 50 ms = 10 seconds to be written.
    for (int i = 0; i < 200 && !(ace = db.storage->rating(1, "human:7")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(ace) << "written by the queue when the database came back";
    EXPECT_EQ(ace->wins, 1);
    next.start(*hooks, players);
    EXPECT_TRUE(next.active());
    std::ifstream in(folder / "server.log");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The log must show the result waiting, with the number of waiting results, and later being
    // stored.
    EXPECT_NE(text.find("ranked match 1 result waits for the database (1 waiting)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ranked match 1 result stored after waiting"), std::string::npos);
}

TEST_F(Outage, AccountRequestsAnswerServiceUnavailableAndTheLogSaysItOnce) {
    ProxiedStorage db;
    TempFolder folder;
    Log log(folder / "server.log");
    log.setQuiet(true);
    accounts::Tickets tickets;
    Mailer mailer("", folder.path.string(), "host@example.org", log);
    AccountService service(*db.storage, tickets, mailer, log, ServiceFixture::cheap());
    int64_t id = 0;
    // The stored hash uses the same cheap cost as the password test, so each login stays fast.
    const std::string hash = hashPassword("password-1", HashCost{64, 1, 1});
    db.storage->createAccount("Ace", "ace@example.org", hash, 0, id);
    db.storage->completeVerification(id, hash);
    auto login = [&] {
        return service.handle(Request{{"login", "Ace", "password-1"}, "192.0.2.1", 100, 0});
    };
    EXPECT_EQ(login()[0], "AUTHENTICATED");
    db.proxy.cut();
    // Every request during the cut, login or register, gets the single field SERVICE_UNAVAILABLE.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(login(), Fields{"SERVICE_UNAVAILABLE"});
    EXPECT_EQ(service.handle(Request{
                  {"register", "Bob", "bob@example.org", "password-2"}, "192.0.2.1", 100, 0}),
              Fields{"SERVICE_UNAVAILABLE"});
    db.proxy.heal();
    ASSERT_TRUE(db.back());
    EXPECT_EQ(login()[0], "AUTHENTICATED");
    EXPECT_EQ(db.told("database unreachable"), 1u);
    std::ifstream in(folder / "server.log");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The outage is told once; no request adds a failure line of its own.
    EXPECT_EQ(text.find("request failed"), std::string::npos) << "no line per request:\n" << text;
}

// The real `vs3-server run` through an outage: it keeps running, answers account requests with
// SERVICE_UNAVAILABLE, says so once, and serves again by itself when the database is back.
TEST_F(Outage, ARunningHostRidesOutAnOutageAndSaysSoOnce) {
    TestDatabase database;
    PostgresProxy proxy;
    HostFixture f;
    const unsigned port = freePort(false);
    // request_seconds bounds each request at four seconds, which is the limit checked when the
    // database hangs. The database is reached only through the proxy.
    for (auto [key, value] : {std::pair<std::string, std::string>{"bind_address", "127.0.0.1"},
                              {"accounts_port", std::to_string(port)},
                              {"casual_port", std::to_string(freePort(true))},
                              {"duel_port", "0"},
                              {"ranked_port", "0"},
                              {"request_seconds", "4"},
                              {"argon2_memory_kib", "8"},
                              {"argon2_passes", "1"},
                              {"database", proxy.connection(database.name)}})
        setSetting(f.dir, key, value);
    // The server runs as its own process; the test waits until its log reports the start.
    ServerProcess server(f.dir);
    ASSERT_TRUE(logShows(f.dir, "vs3-server started")) << readAll(f.dir + "/run.out");
    f.ask(port, {"register", "Ace", "ace@example.org", "password-1"});
    EXPECT_EQ(f.ask(port, {"verify", f.takeCode(), "password-1"}),
              (Fields{"EMAIL_VERIFIED", "Ace"}));

    // First the database hangs, then it is gone: one outage.
    proxy.stall();
    const auto asked = Clock::now();
    EXPECT_EQ(f.ask(port, {"login", "Ace", "password-1"}), Fields{"SERVICE_UNAVAILABLE"})
        << "a hanging database: still an answer, not silence";
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 4.0)
        << "within the request's deadline";
    proxy.cut();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.ask(port, {"login", "Ace", "password-1"}), Fields{"SERVICE_UNAVAILABLE"});
    proxy.heal();
    // Gives the host up to 30 to report on its own that it has reconnected.
    ASSERT_TRUE(logShows(f.dir, "database reachable again", 30));
    EXPECT_EQ(f.ask(port, {"login", "Ace", "password-1"}).at(0), "AUTHENTICATED");
    // A result of -1 from wait(0.1) means the process is still running.
    EXPECT_EQ(server.wait(0.1), -1) << "the host never exited";

    const std::string log = readAll(f.dir + "/server.log");
    size_t told = 0;
    // Counts every occurrence of the notice in the whole log.
    for (size_t at = log.find("database unreachable"); at != std::string::npos;
         at = log.find("database unreachable", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << log;
    // No tab may appear anywhere in the log.
    EXPECT_EQ(log.find('\t'), std::string::npos) << "libpq's indented lines made one";
    EXPECT_EQ(log.find("request failed"), std::string::npos) << log;
}

}  // namespace
}  // namespace vs3::host
