// Room pools on real threads behind one loopback port, driven by scripted clients.
#include "host/rooms/room_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "eventually.hpp"
#include "host/log.hpp"
#include "host/rooms/tick_pool.hpp"
#include "host/rooms/ticket_book.hpp"
#include "support/pair_planner.hpp"
#include "support/protocol_peer.hpp"
#include "temp_folder.hpp"

namespace vs3::host {
namespace {

using test::ProtocolPeer;

std::string lastNotice(const ProtocolPeer& peer) {
    auto notices = peer.inboxOf(net::Kind::Notice);
    return notices.empty() ? "" : ProtocolPeer::noticeText(notices.back().message.payload);
}

struct PoolFixture {
    TempFolder folder;
    Log log{folder / "server.log"};
    TicketBook book;
    TickPool threads{2};
    std::vector<std::unique_ptr<RoomPool>> pools;
    int nextHost = 10;

    PoolFixture() { log.setQuiet(true); }
    // Stops the tick threads first, then each pool's receiving.
    ~PoolFixture() {
        threads.stop();
        for (auto& pool : pools)
            pool->stopReceiving();
    }

    // Each call adds a pool to the shared book, tick threads and log. The unique_ptr keeps the
    // returned reference valid as more pools are added. Duel rules apply only to RoomKind::Duel,
    // and the seed is fixed at 7.
    RoomPool& pool(RoomKind kind, unsigned maxRooms, bool cpuOpponents = true,
                   std::shared_ptr<ranked::Hooks> hooks = nullptr, double closeAfter = 60) {
        PoolSettings settings;
        // The label prefixes the pool's log lines that the tests search for, such as "casual room
        // 2 opened".
        settings.label = kind == RoomKind::Casual ? "casual"
                         : kind == RoomKind::Duel ? "duel"
                                                  : "ranked";
        settings.kind = kind;
        settings.bindAddress = "127.0.0.1";
        settings.maxRooms = maxRooms;
        settings.closeAfter = closeAfter;
        settings.server.battleRules =
            kind == RoomKind::Duel ? BattleRules::Duel : BattleRules::FreeForAll;
        settings.server.cpuOpponents = cpuOpponents;
        settings.server.seed = 7;
        settings.server.hooks = std::move(hooks);
        pools.push_back(std::make_unique<RoomPool>(settings, book, threads, log));
        return *pools.back();
    }

    // A player whose login the pool placed, on a loopback address of its own.
    std::unique_ptr<ProtocolPeer> player(RoomPool& placedBy, unsigned port, int64_t account,
                                         bool ranked = false) {
        // placeLogin yields nothing when the pool takes no more logins; player then returns
        // nullptr, as it does when issue fails.
        auto table = placedBy.placeLogin();
        if (!table) return nullptr;
        // The name is "P" plus the account, as the log lines "P1 joined" show.
        auto grant = table->issue(account, 0, 0, 0, "P" + std::to_string(account), ranked);
        if (!grant) return nullptr;
        return std::make_unique<ProtocolPeer>(port, grant->key, grant->ticket,
                                              "127.0.1." + std::to_string(nextHost++));
    }

    // Rooms log from their own threads, so tests reread the whole file, often inside eventually.
    std::string logText() {
        std::ifstream in(folder / "server.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Hello, Challenge, Auth, then a Welcome or a Notice.
bool handshake(ProtocolPeer& peer) {
    // Returns true on a session or on any Notice, so a refusal also counts as a finished
    // handshake; callers check session or the notice text.
    peer.sendHello();
    bool authSent = false;
    const double end = net::now() + 10;
    while (net::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        peer.poll();
        // Auth goes out once, on the first poll that finds a challenge.
        if (!peer.challenge.empty() && !authSent) {
            peer.sendAuth();
            authSent = true;
        }
        if (peer.session != 0 || !peer.inboxOf(net::Kind::Notice).empty()) return true;
        // After 0.5 s with no challenge (end minus 9.5), Hello is sent again on every 3 ms poll
        // until one arrives.
        if (peer.challenge.empty() && net::now() > end - 9.5) peer.sendHello();
    }
    return false;
}

// Seated humans per room, in the order report lists the rooms.
std::vector<size_t> humansPerRoom(RoomPool& pool) {
    std::vector<size_t> humans;
    for (const RoomReport& room : pool.report().rooms)
        humans.push_back(room.seated.size());
    return humans;
}

// The rooms publish who sits where after the update that sent the Welcome.
bool humansBecome(RoomPool& pool, const std::vector<size_t>& expected) {
    // Room reports update on the tick threads, so the expected counts are retried rather than read
    // once.
    return eventually([&] { return humansPerRoom(pool) == expected; });
}

TEST(RoomPool, CasualPlayersFillOneRoomThenANewOneOpensAndEmptyRoomsClose) {
    PoolFixture f;
    // At most 3 rooms; empty extra rooms close after 0.5 s.
    RoomPool& casual = f.pool(RoomKind::Casual, 3, true, nullptr, 0.5);
    std::vector<std::unique_ptr<ProtocolPeer>> players;
    // Nine players: the expected {8, 1} means the first eight fill room 1 and the ninth opens room
    // 2.
    for (int64_t k = 1; k <= 9; ++k) {
        players.push_back(f.player(casual, casual.port(), k));
        ASSERT_TRUE(players.back());
        ASSERT_TRUE(handshake(*players.back())) << k;
        EXPECT_NE(players.back()->session, 0u)
            << k << " " << lastNotice(*players.back()) << " " << players.back()->inbox.size();
    }
    EXPECT_TRUE(humansBecome(casual, {8, 1})) << humansPerRoom(casual).size();
    EXPECT_EQ(players[8]->seat, 0) << "the ninth opened room 2";

    // Everyone leaves: the extra room closes once empty long enough, the first stays.
    for (auto& peer : players)
        peer->sendLeave(1);
    // Only the extra room closes, so one room with nobody in it remains.
    EXPECT_TRUE(eventually([&] { return casual.rooms() == 1 && casual.players() == 0; }));
    const std::string log = f.logText();
    EXPECT_NE(log.find("casual room 2 opened (casual: 2 rooms, 8 players)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("casual room 2 closed: nobody in it for 1 s"), std::string::npos) << log;
    EXPECT_NE(log.find("casual room 1: P1 joined seat 0 (1 player here)"), std::string::npos);
}

TEST(RoomPool, ARoomAtTheLimitTurnsTheNextPlayerAwayWithServerFull) {
    PoolFixture f;
    // One room whose first human faces the CPU, so it is full at once.
    RoomPool& duel = f.pool(RoomKind::Duel, 1, true);
    auto first = f.player(duel, duel.port(), 1);
    ASSERT_TRUE(first && handshake(*first));
    EXPECT_EQ(first->seat, 0);
    EXPECT_FALSE(duel.placeLogin()) << "one duel against the CPU, no room may open";
    // A ticket from elsewhere (a login placed in another pool) still hears the room's answer.
    auto table = f.book.makeTable();
    auto grant = table->issue(2, 0, 0, 0, "P2", false);
    ProtocolPeer second(duel.port(), grant->key, grant->ticket, "127.0.1.99");
    ASSERT_TRUE(handshake(second));
    EXPECT_EQ(lastNotice(second), "SERVER FULL");
}

// A login is placed in a casual room; the player connects to the duel port instead and the
// ticket follows to a duel room.
TEST(RoomPool, AHelloOnAnotherPortMovesTheTicketToThatPool) {
    PoolFixture f;
    RoomPool& casual = f.pool(RoomKind::Casual, 2);
    // No CPU opponents, so the duel room seats the moved player as a human.
    RoomPool& duel = f.pool(RoomKind::Duel, 2, false);
    auto player = f.player(casual, duel.port(), 5);
    // Remembers the casual table holding the ticket; after the Hello on the duel port a different
    // table holds it.
    const uint64_t casualTable = f.book.ledger().holder(player->ticket);
    ASSERT_TRUE(handshake(*player));
    EXPECT_NE(player->session, 0u);
    EXPECT_NE(f.book.ledger().holder(player->ticket), casualTable);
    EXPECT_TRUE(humansBecome(duel, {1}));
    // The casual room no longer counts the player as arriving.
    EXPECT_EQ(casual.report().rooms.at(0).arriving, 0);
}

TEST(RoomPool, StrangersAreDroppedBeforeAnyRoomAndCountedByReason) {
    PoolFixture f;
    RoomPool& casual = f.pool(RoomKind::Casual, 1);
    // A random key and a ticket number the book never issued, from an address of its own.
    ProtocolPeer stranger(casual.port(), net::randomKey(), 123456789, "127.0.1.5");
    // Of the five datagrams below, the drops check expects four counted as unknown sender and one
    // as unknown ticket.
    stranger.sendRaw(net::bytes(60, 7));                     // junk
    stranger.transmit(net::Kind::Input, net::bytes(10, 1));  // sealed with a made-up key
    stranger.sendHello();                                    // a ticket nobody issued
    net::bytes shortHello =
        test::datagramOf({net::Kind::Hello, 0, 9, test::helloPayload(1, 123456789)});
    // Drops the last byte, so the Hello is one byte short.
    shortHello.pop_back();
    stranger.sendRaw(shortHello);
    net::bytes noNonce =
        test::datagramOf({net::Kind::Hello, 0, 10, test::helloPayload(0, 123456789)});
    stranger.sendRaw(noNonce);
    ASSERT_TRUE(eventually([&] {
        const PoolDrops d = casual.report().drops;
        return d.unknownSender == 4 && d.unknownTicket == 1;
    })) << casual.report().drops.unknownSender;
    // Gives any reply 50 ms to arrive before polling, so a zero count means no answer was sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stranger.poll();
    EXPECT_EQ(stranger.datagrams, 0u) << "no answer to anything";
    EXPECT_EQ(casual.report().rooms.at(0).seated.size(), 0u);
}

// Three queue up; the first two start a match and the third's queue moves to a second room,
// where the next player to come makes the next match: nobody waits for a running match.
TEST(RoomPool, RankedQueueMovesOnWhenItsRoomStartsAMatch) {
    PoolFixture f;
    // Up to 3 ranked rooms with the pair planner hooks, no CPUs.
    RoomPool& ranked = f.pool(RoomKind::Ranked, 3, false, test::pairPlannerHooks());
    std::vector<std::unique_ptr<ProtocolPeer>> players;
    for (int64_t k = 1; k <= 3; ++k) {
        // The grant is marked ranked.
        players.push_back(f.player(ranked, ranked.port(), k, true));
        ASSERT_TRUE(handshake(*players.back()));
    }
    // Players 1 and 2 are seated, so their room's match has begun.
    ASSERT_TRUE(eventually([&] {
        for (auto& p : players)
            p->poll();
        return players[0]->seat >= 0 && players[1]->seat >= 0;
    })) << "first match";
    // A second room now exists, holding the third player's queue.
    ASSERT_TRUE(eventually([&] {
        const PoolReport r = ranked.report();
        return r.rooms.size() == 2 && r.rooms[1].queued.size() == 1;
    })) << "the third waits in a room free to plan";
    // The moved player polls its queue and must hear from the new room.
    players[2]->sendQueuePoll();
    ASSERT_TRUE(eventually([&] {
        players[2]->poll();
        return lastNotice(*players[2]).starts_with("RANKED QUEUED");
    })) << "the new room answers the moved player";

    // The fourth player pairs with the third in room 2.
    players.push_back(f.player(ranked, ranked.port(), 4, true));
    ASSERT_TRUE(handshake(*players.back()));
    EXPECT_TRUE(eventually([&] {
        for (auto& p : players)
            p->poll();
        return players[2]->seat >= 0 && players[3]->seat >= 0;
    })) << "a second match side by side";
    EXPECT_TRUE(eventually([&] {
        const PoolReport r = ranked.report();
        return r.rooms.size() == 2 && r.rooms[0].rankedMatch && r.rooms[1].rankedMatch;
    }));
    EXPECT_NE(f.logText().find("ranked room 1: 1 waiting player moved to ranked room 2"),
              std::string::npos)
        << f.logText();
}

// A queued player waits for a running match only when every ranked room has one and no more
// may open; then for the one that has run longest, as the queue moves to the first room free.
TEST(RoomPool, ARankedQueueWaitsForAMatchOnlyWhenEveryRoomHasOne) {
    PoolFixture f;
    // Only two rooms may open, so two matches make every room busy.
    RoomPool& ranked = f.pool(RoomKind::Ranked, 2, false, test::pairPlannerHooks());
    std::vector<std::unique_ptr<ProtocolPeer>> players;
    const auto join = [&](int64_t account) {
        players.push_back(f.player(ranked, ranked.port(), account, true));
        return players.back() && handshake(*players.back());
    };
    // Polls every player so seat updates reach them, then checks both given players hold seats.
    const auto seated = [&](size_t a, size_t b) {
        return eventually([&] {
            for (auto& p : players)
                p->poll();
            return players[a]->seat >= 0 && players[b]->seat >= 0;
        });
    };
    // Asks the pool about whichever table holds player i's ticket now.
    const auto waitOf = [&](size_t i) {
        return ranked.rankedWait(f.book.ledger().holder(players[i]->ticket));
    };
    for (int64_t k = 1; k <= 3; ++k)
        ASSERT_TRUE(join(k));
    ASSERT_TRUE(seated(0, 1));
    ASSERT_TRUE(eventually([&] {
        const PoolReport report = ranked.report();
        return std::any_of(report.rooms.begin(), report.rooms.end(),
                           [](const RoomReport& room) { return room.rankedMatch; });
    }));
    // The first room's match began before this; the second room's can begin only after.
    const double firstSeen = net::now();
    EXPECT_TRUE(eventually([&] {
        const std::optional<RankedWait> wait = waitOf(2);
        // The third player is queued alone in room 2, and not every room is busy yet.
        return ranked.rooms() == 2 && wait && wait->queued == 1 && !wait->roomsBusy;
    })) << "the third waits in a second room, free to start the next match";

    ASSERT_TRUE(join(4));
    ASSERT_TRUE(seated(2, 3));
    // The fifth player arrives with both rooms playing and no third room allowed.
    ASSERT_TRUE(join(5));
    std::optional<RankedWait> wait;
    double asked = 0;
    ASSERT_TRUE(eventually([&] {
        asked = net::now();
        wait = waitOf(4);
        return wait && wait->roomsBusy;
    })) << "both rooms play and no third may open";
    EXPECT_EQ(wait->queued, 1);
    EXPECT_GE(wait->busyFor, asked - firstSeen) << "the first room's match is the one to end";
    // A fresh table held by no room of this pool gets no wait at all.
    EXPECT_FALSE(ranked.rankedWait(f.book.makeTable()->id())) << "a table of no room here";
}

TEST(RoomPool, TwoLoneDuellistsAreBroughtTogether) {
    PoolFixture f;
    // Up to 3 duel rooms, no CPUs, so the duellists pair with each other: {2, 2}.
    RoomPool& duel = f.pool(RoomKind::Duel, 3, false);
    std::vector<std::unique_ptr<ProtocolPeer>> players;
    for (int64_t k = 1; k <= 4; ++k) {
        players.push_back(f.player(duel, duel.port(), k));
        ASSERT_TRUE(handshake(*players.back()));
        EXPECT_NE(players.back()->session, 0u) << k << lastNotice(*players.back());
    }
    EXPECT_TRUE(humansBecome(duel, {2, 2})) << "each meets the next";
    // One player leaves each room, so each room keeps one lone duellist.
    players[1]->sendLeave(1);
    players[3]->sendLeave(1);
    // Welcomes counted before the move, so a higher count proves the new room welcomed player 3.
    const size_t welcomes = players[2]->inboxOf(net::Kind::Welcome).size();
    // Room 2 empties as P3 moves to room 1.
    EXPECT_TRUE(humansBecome(duel, {2, 0}));
    EXPECT_TRUE(eventually([&] {
        players[2]->poll();
        return players[2]->inboxOf(net::Kind::Welcome).size() > welcomes;
    })) << "the moved player is welcomed by its new room";
    EXPECT_TRUE(eventually([&] {
        return f.logText().find("duel room 2: P3 moved to duel room 1") != std::string::npos;
    })) << f.logText();
}

TEST(RoomPool, ARoomThatThrowsIsClosedWithAGoodbyeAndAnotherOpens) {
    PoolFixture f;
    // These hooks make the room fail with "ranking service down", as the log check below expects.
    RoomPool& ranked = f.pool(RoomKind::Ranked, 2, false, test::pairPlannerHooks(true));
    std::vector<std::unique_ptr<ProtocolPeer>> players;
    for (int64_t k = 1; k <= 2; ++k) {
        players.push_back(f.player(ranked, ranked.port(), k, true));
        ASSERT_TRUE(handshake(*players.back()));
    }
    EXPECT_TRUE(eventually([&] {
        for (auto& p : players)
            p->poll();
        return lastNotice(*players[0]) == "SERVER CONNECTION LOST" &&
               lastNotice(*players[1]) == "SERVER CONNECTION LOST";
    }));
    EXPECT_TRUE(eventually([&] {
        const std::string log = f.logText();
        return log.find("ranked room 1 closed after an error, goodbye sent to 2 players") !=
               std::string::npos;
    }));
    const std::string log = f.logText();
    EXPECT_NE(log.find("ranked room 1 failed: ranking service down"), std::string::npos) << log;
    // With the failed room closed, the pool keeps one room open.
    EXPECT_TRUE(eventually([&] { return ranked.rooms() == 1; })) << "one room always stays";
    // The ledger no longer holds player 1's ticket.
    EXPECT_FALSE(f.book.ledger().holdsPlayer(1, true)) << "the players' tickets ended with it";
}

}  // namespace
}  // namespace vs3::host
