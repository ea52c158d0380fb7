// Several hosts of one community: real `vs3-server run` processes sharing one PostgreSQL
// database and one identity.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "host/accounts/passwords.hpp"
#include "host/ranked/seasons.hpp"
#include "host/storage/storage.hpp"
#include "host_fixture.hpp"
#include "net/keys.hpp"
#include "test_database.hpp"

namespace vs3::host {
namespace {

using Clock = std::chrono::steady_clock;

// Host folders: the first made by init, the others by init --identity-from the first, all on
// one fresh database, on free loopback ports, with cheap password hashing.
struct Community {
    // Each host folder points at this one database. Only the first host is given the connection;
    // the others are built from the first by initHost.
    TestDatabase database;
    TempFolder folder;
    std::vector<std::string> dirs;
    std::vector<unsigned> accountPorts;
    std::vector<std::unique_ptr<ServerProcess>> processes;
    std::string pin;
    std::unique_ptr<Storage> checks;

    // configure runs on each folder after the shared settings, so a test can override any of them.
    explicit Community(int count, const std::function<void(const std::string&)>& configure = {}) {
        for (int i = 0; i < count; ++i) {
            const std::string dir = folder / ("host" + std::to_string(i));
            if (i == 0) {
                // Only the first host is made from scratch. Every later host takes its identity
                // from dirs[0], so all of them share one identity.
                initHost(dir, "127.0.0.1");
                setSetting(dir, "database", database.connection);
            } else {
                initHost(dir, "127.0.0.1", dirs[0]);
            }
            // The accounts port is kept per host so that ask() can reach any of them. The casual
            // and ranked ports are written once and not kept.
            accountPorts.push_back(freePort(false));
            for (auto [key, value] :
                 {std::pair<std::string, std::string>{"bind_address", "127.0.0.1"},
                  {"accounts_port", std::to_string(accountPorts.back())},
                  {"casual_port", std::to_string(freePort(true))},
                  {"duel_port", "0"},
                  {"ranked_port", std::to_string(freePort(true))},
                  {"argon2_memory_kib", "8"},
                  {"argon2_passes", "1"}})
                setSetting(dir, key, value);
            // configure, when given, runs after the shared settings, so it can overwrite any of
            // them.
            if (configure) configure(dir);
            dirs.push_back(dir);
        }
        // The first 64 characters of the first host's pin serve ask() on every host, because the
        // others were made from the first.
        pin = readAll(dirs[0] + "/accounts.pin").substr(0, 64);
    }

    // Starts every host at once and waits until each has started.
    void start() {
        // Dropping the old processes before starting new ones lets start() follow stop() and run
        // the same hosts again.
        processes.clear();
        // Records each log's size before starting, so logShows looks only at text written after
        // that offset. On a restart, the "started" line left by the previous run therefore does
        // not count.
        std::vector<size_t> logged;
        for (const std::string& dir : dirs)
            logged.push_back(readAll(dir + "/server.log").size());
        for (const std::string& dir : dirs)
            processes.push_back(std::make_unique<ServerProcess>(dir));
        for (size_t i = 0; i < dirs.size(); ++i)
            ASSERT_TRUE(logShows(dirs[i], "vs3-server started", 60, logged[i]))
                << readAll(dirs[i] + "/run.out");
    }

    // SIGTERM to every host; each ends with status 0.
    void stop() {
        // Signals every host before waiting on any, so they shut down side by side. wait(30)
        // returns each one's exit status.
        for (auto& p : processes)
            kill(p->pid, SIGTERM);
        for (auto& p : processes)
            EXPECT_EQ(p->wait(30), 0);
        processes.clear();
    }

    Fields ask(size_t host, Fields fields) {
        // Each call opens its own worker with a 20-second limit, so many threads can ask at once
        // without sharing state.
        accounts::ClientWorker worker(std::chrono::seconds(20));
        EXPECT_TRUE(worker.start("127.0.0.1", accountPorts[host], pin, std::move(fields)));
        // Polls every 2 ms until the worker has a result, then returns only its fields.
        while (true) {
            if (auto result = worker.take()) return result->fields;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The codes mailed by every host, each taken from its outbox.
    std::vector<std::string> takeCodes() {
        // Matches three groups of four characters, each an uppercase letter or a digit from 2 to
        // 9, joined by dashes.
        static const std::regex code("[A-Z2-9]{4}-[A-Z2-9]{4}-[A-Z2-9]{4}");
        std::vector<std::string> codes;
        for (const std::string& dir : dirs)
            for (const auto& entry : std::filesystem::directory_iterator(dir + "/outbox")) {
                const std::string text = readAll(entry.path().string());
                // Each mail is removed once read, so the next call returns only codes mailed since
                // this one.
                std::filesystem::remove(entry.path());
                std::smatch m;
                if (std::regex_search(text, m, code)) codes.push_back(m.str());
            }
        return codes;
    }

    // The shared database, as the test sees it.
    Storage& storage() {
        // Opens one Storage on the shared database on first use and reuses it for the rest of the
        // test.
        if (!checks) {
            PostgresOptions options;
            options.connection = database.connection;
            checks = std::make_unique<Storage>(options);
        }
        return *checks;
    }

    // A verified account made directly in the database.
    int64_t account(const std::string& name, const std::string& password) {
        int64_t id = 0;
        // HashCost{8, 1, 1} keeps the hash cheap. completeVerification then marks the account
        // verified and stores the hash given.
        const std::string hash = hashPassword(password, HashCost{8, 1, 1});
        EXPECT_EQ(storage().createAccount(name, name + "@example.org", hash, 0, id),
                  NewAccount::Created);
        storage().completeVerification(id, hash);
        return id;
    }
};

class SeveralHosts : public testing::Test {
  protected:
    void SetUp() override {
        // Every test here needs a live PostgreSQL server; without one it is skipped instead of
        // failed.
        if (!testServer()) GTEST_SKIP() << "no PostgreSQL test server";
    }
};

TEST_F(SeveralHosts, RegistrationsRacingOnThreeHostsMakeOneAccountPerNameAndAddress) {
    Community community(3);
    community.start();
    std::mutex mutex;
    std::vector<Fields> replies;
    std::vector<std::thread> threads;
    // Four registrations per host (the mail limit allows five per address): two for one name,
    // two for one address.
    for (size_t host = 0; host < 3; ++host)
        for (int k = 0; k < 2; ++k) {
            // The tag joins host and round, such as "01" for host 0 and k 1. Each racer's address
            // and each pilot's name is therefore unique, and only the contested name or address
            // collides.
            const std::string tag = std::to_string(host) + std::to_string(k);
            for (Fields request :
                 {Fields{"register", "Racer", "racer" + tag + "@example.org", "password-1"},
                  Fields{"register", "Pilot" + tag, "shared@example.org", "password-1"}})
                threads.emplace_back([&, host, request] {
                    Fields reply = community.ask(host, request);
                    std::lock_guard lock(mutex);
                    replies.push_back(reply);
                });
        }
    for (std::thread& t : threads)
        t.join();
    // 3 hosts × 2 values of k × 2 requests gives 12 registrations and 12 replies.
    ASSERT_EQ(replies.size(), 12u);
    for (const Fields& reply : replies)
        EXPECT_EQ(reply, Fields{"IF_ELIGIBLE_CHECK_EMAIL"}) << "the loser hears what anyone hears";
    EXPECT_EQ(community.takeCodes().size(), 2u) << "one mail per account made";
    // Looking the name up in lowercase and the address in uppercase shows that both winners exist
    // whatever the case.
    ASSERT_TRUE(community.storage().accountByName("racer"));
    ASSERT_TRUE(community.storage().accountByEmail("SHARED@example.org"));
    // A race lost on the database must end as an ordinary refusal, not as a failed request in any
    // host's log.
    for (const std::string& dir : community.dirs)
        EXPECT_EQ(readAll(dir + "/server.log").find("request failed"), std::string::npos);
}

TEST_F(SeveralHosts, ACodeMailedByOneHostWorksOnAnotherAndFailedLoginsCountOnBoth) {
    Community community(2);
    community.start();
    EXPECT_EQ(community.ask(0, {"register", "Ace", "ace@example.org", "password-1"}),
              Fields{"IF_ELIGIBLE_CHECK_EMAIL"});
    const std::vector<std::string> codes = community.takeCodes();
    ASSERT_EQ(codes.size(), 1u);
    // A code mailed by host 0 verifies on host 1 and sets the new password, password-2, used by
    // every login after it.
    EXPECT_EQ(community.ask(1, {"verify", codes[0], "password-2"}),
              (Fields{"EMAIL_VERIFIED", "Ace"}));
    EXPECT_EQ(community.ask(1, {"login", "Ace", "password-2"}).at(0), "AUTHENTICATED");
    EXPECT_EQ(community.ask(0, {"login", "Ace", "password-2"}).at(0), "AUTHENTICATED");

    // Five failures a minute per account, counted on both hosts together.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(community.ask(0, {"login", "Ace", "guess-" + std::to_string(i)}),
                  Fields{"LOGIN_FAILED"});
    // 3 failures on host 0 plus 2 on host 1 reach the limit of five only when both hosts count in
    // the shared database.
    for (int i = 3; i < 5; ++i)
        EXPECT_EQ(community.ask(1, {"login", "Ace", "guess-" + std::to_string(i)}),
                  Fields{"LOGIN_FAILED"});
    // Paused on both, for as long as the first failure stays in the minute's window.
    for (int host : {0, 1}) {
        const Fields paused = community.ask(host, {"login", "Ace", "password-2"});
        ASSERT_EQ(paused.size(), 2u) << host;
        EXPECT_EQ(paused[0], "LOGIN_PAUSED");
        // The pause in seconds must fall within the one-minute window.
        EXPECT_GE(std::stoi(paused[1]), 1);
        EXPECT_LE(std::stoi(paused[1]), 60);
    }
    // Host 1 saw only two of the failures, so its log line shows that it read the count from the
    // shared database.
    EXPECT_NE(readAll(community.dirs[1] + "/server.log")
                  .find("login refused (too many failures) for Ace from 127.0.0.1"),
              std::string::npos);
}

TEST_F(SeveralHosts, HostsStartingTogetherMigrateOnceAndFreezeEachSeasonOnce) {
    // First start on an empty database: three hosts create the schema at the same moment.
    Community community(3);
    community.start();
    community.stop();
    for (const std::string& dir : community.dirs)
        EXPECT_NE(readAll(dir + "/server.log")
                      .find("accounts, ratings and seasons are in the "
                            "PostgreSQL database"),
                  std::string::npos);

    // Then three seasons lie in the past: each host's first upkeep freezes them, all at once.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // Sets the start three season lengths and one hour in the past, so seasons 1 to 3 have ended
    // and a fourth is running.
    const int64_t seasonStart = now - 3 * seasonLength - 3600;
    for (const std::string& dir : community.dirs)
        setSetting(dir, "season_start", std::to_string(seasonStart));
    Storage& db = community.storage();
    for (int season = 1; season <= 3; ++season)
        for (int pilot = 1; pilot <= 4; ++pilot) {
            const std::vector<MatchPlayer> players = {
                {"human:" + std::to_string(pilot), "P" + std::to_string(pilot), false},
                {"cpu-profile:2", "CPU", true}};
            const int64_t id = db.startMatch("ranked", season, 0, players);
            // The finish time is 600 s before the end of the given season, plus the pilot number,
            // so every result lands inside its own season.
            db.finishMatch(id, season, seasonStart + season * seasonLength - 600 + pilot, players,
                           [&](const std::vector<Rating>& before) {
                               std::vector<MatchOutcome> outcomes(2);
                               for (size_t i = 0; i < 2; ++i) {
                                   outcomes[i].place = static_cast<uint32_t>(i + 1);
                                   outcomes[i].after = before[i];
                                   // mu is 30 + pilot for the winner, so pilot 4 leads every
                                   // season and P4 is each champion.
                                   outcomes[i].after.mu = i == 0 ? 30.0 + pilot : 20.0;
                                   outcomes[i].after.matches += 1;
                                   outcomes[i].after.wins += i == 0 ? 1 : 0;
                               }
                               return outcomes;
                           });
        }
    // Nothing is frozen before the hosts start again; the freezing below comes only from their
    // upkeep.
    ASSERT_TRUE(db.frozenSeasons(1, 10).empty());
    community.start();
    const auto seasons = db.frozenSeasons(1, 10);
    ASSERT_EQ(seasons.size(), 3u);
    for (int season = 1; season <= 3; ++season) {
        EXPECT_EQ(seasons[season - 1].second, "P4");
        const std::vector<BoardRow> board = db.frozenBoard(season, 0, 100);
        // Each board has 5 rows: the 4 pilots plus the one CPU identity they all played against.
        ASSERT_EQ(board.size(), 5u);
        for (size_t i = 0; i < board.size(); ++i)
            EXPECT_EQ(board[i].rank, static_cast<int64_t>(i + 1));
        // With the third argument true, human:1 shows as many matches as the season number: 1, 2
        // and 3.
        EXPECT_EQ(db.frozenStats(season, "human:1", true)->matches, season);
    }
    EXPECT_EQ(db.honorsOf("human:4")->titles, 3);
    for (const std::string& dir : community.dirs)
        EXPECT_EQ(readAll(dir + "/run.out").find("duplicate"), std::string::npos);
}

// A pilot in a host's ranked room, driven by hand: queued, seated, synchronised, and leaving
// when the test says so.
struct RankedPilot {
    std::unique_ptr<test::ProtocolPeer> peer;
    bool authSent = false;
    Clock::time_point lastSent = Clock::now();

    bool join(Community& community, size_t host, const std::string& name) {
        Fields login;
        // A ticket of the last round may still be on its way out.
        for (int i = 0; i < 100; ++i) {
            login = community.ask(host, {"ranked-login", name, "password-1"});
            if (login.at(0) != "ALREADY_IN_MATCH") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (login.size() != 4 || login[0] != "AUTHENTICATED") return false;
        // The four-field reply builds the peer: the fourth and second fields parsed as numbers,
        // and the third passed through net::rootKey.
        peer = std::make_unique<test::ProtocolPeer>(std::stoul(login[3]), net::rootKey(login[2]),
                                                    std::stoull(login[1]));
        peer->sendHello();
        return true;
    }

    // One round of the client's part: answer the challenge, confirm each new map, keep talking.
    void pump() {
        peer->poll();
        // The auth answer is sent only once, when the first challenge arrives.
        if (!authSent && !peer->challenge.empty()) {
            peer->sendAuth();
            authSent = true;
        }
        // Each new map revision is confirmed by sending input tagged with it. confirmedMap
        // remembers it, so each revision is confirmed once.
        if (peer->seat >= 0 && peer->mapRevision > peer->confirmedMap) {
            peer->confirmedMap = peer->mapRevision;
            peer->sendInput(peer->mapRevision, {}, 0);
        }
        // Every 200 ms, a seated pilot who has confirmed a map sends empty input, and a pilot who
        // is authenticated but waiting polls the queue.
        if (Clock::now() - lastSent > std::chrono::milliseconds(200)) {
            lastSent = Clock::now();
            if (peer->seat >= 0 && peer->confirmedMap > 0)
                peer->sendInput(peer->confirmedMap, {}, 0);
            else if (authSent)
                peer->sendQueuePoll();
        }
    }

    // A pilot counts as synchronised once seated and after confirming at least one map.
    bool synchronised() const { return peer->seat >= 0 && peer->confirmedMap > 0; }
};

// Pumps every pilot until done() holds or `seconds` pass.
bool pumpUntil(std::vector<RankedPilot>& pilots, const std::function<bool()>& done,
               double seconds) {
    // Runs whole pump rounds over every pilot, tests done() after each round and sleeps 5 ms
    // between rounds.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        for (RankedPilot& p : pilots)
            p.pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(SeveralHosts, RatingsCountEveryMatchTheSamePilotsFinishOnThreeHostsAtOnce) {
    Community community(3, [](const std::string& dir) {
        // Four players and no CPUs, so each host's match holds exactly the four accounts below.
        setSetting(dir, "ranked_players", "4");
        setSetting(dir, "ranked_allow_cpus", "no");
    });
    community.start();
    const std::vector<std::string> names = {"Ann", "Bob", "Cid", "Dee"};
    std::vector<std::string> identities;
    for (const std::string& name : names)
        identities.push_back("human:" + std::to_string(community.account(name, "password-1")));
    constexpr int rounds = 2;
    const size_t hosts = community.dirs.size();
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The same four pilots queue on every host; each host forms its own match of them.
        std::vector<RankedPilot> pilots(hosts * names.size());
        for (size_t h = 0; h < hosts; ++h)
            for (size_t n = 0; n < names.size(); ++n)
                ASSERT_TRUE(pilots[h * names.size() + n].join(community, h, names[n]));
        ASSERT_TRUE(pumpUntil(
            pilots,
            [&] {
                for (const RankedPilot& p : pilots)
                    if (!p.synchronised()) return false;
                return true;
            },
            60))
            << "every match started";
        // The done() here is never true, so this simply keeps every pilot talking for 1.5 s while
        // the matches run.
        pumpUntil(
            pilots, [] { return false; }, 1.5);  // the matches run
        // On every host at the same moment, all but one pilot leave: the matches end together.
        for (size_t h = 0; h < hosts; ++h)
            for (size_t n = 0; n < names.size(); ++n)
                if (n != (h + round) % names.size())
                    pilots[h * names.size() + n].peer->sendLeave(
                        pilots[h * names.size() + n].peer->confirmedMap);
        // Every pilot plays one match per host per round, so Ann should have 3 matches after round
        // 0 and 6 after round 1.
        const int64_t expected = static_cast<int64_t>(hosts) * (round + 1);
        ASSERT_TRUE(pumpUntil(
            pilots,
            [&] {
                const std::optional<Rating> r = community.storage().rating(1, identities[0]);
                return r && r->matches == expected;
            },
            60))
            << "every result stored";
        // Every pilot leaves both the match and the queue, so the next round's join starts clean.
        for (RankedPilot& p : pilots) {
            p.peer->sendLeave(p.peer->confirmedMap);
            p.peer->sendQueueLeave();
        }
    }
    // Each match read the ratings the one before it wrote: per pilot one chain from the fresh
    // rating through every match, never two matches from one starting point.
    for (const std::string& identity : identities) {
        SCOPED_TRACE(identity);
        const std::optional<Rating> final = community.storage().rating(1, identity);
        ASSERT_TRUE(final);
        EXPECT_EQ(final->matches, static_cast<int64_t>(hosts) * rounds);
        HistoryQuery query;
        // A snapshot one minute ahead of now makes sure every match already finished falls inside
        // it.
        query.snapshot = static_cast<int64_t>(std::time(nullptr)) + 60;
        std::map<double, double> next;  // mu before -> mu after
        for (const HistoryEntry& e : community.storage().history(identity, query, 100))
            EXPECT_TRUE(next.emplace(*e.muBefore, *e.muAfter).second) << "two from " << *e.muBefore;
        double mu = Rating{}.mu;
        // Follows the chain from a fresh rating's mu. The step bound stops the walk even if the
        // entries ever formed a loop.
        for (size_t step = 0; step < next.size() && next.count(mu); ++step)
            mu = next[mu];
        EXPECT_EQ(mu, final->mu) << "the chain ends at the stored rating";
    }
    for (const std::string& dir : community.dirs)
        EXPECT_EQ(readAll(dir + "/server.log").find("result dropped"), std::string::npos);
}

}  // namespace
}  // namespace vs3::host
