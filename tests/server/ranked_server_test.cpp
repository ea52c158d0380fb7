#include <gtest/gtest.h>

#include "server_fixture.hpp"

namespace vs3::test {
namespace {

using net::Kind;
const std::string queued = "RANKED QUEUED - WAITING FOR NEXT AVAILABLE MATCH";

std::string lastNotice(const ProtocolPeer& peer) {
    auto notices = peer.inboxOf(Kind::Notice);
    return notices.empty() ? "" : ProtocolPeer::noticeText(notices.back().message.payload);
}

// A ranked room with hooks that record what the server tells the ranking service.
struct RankedRoom {
    explicit RankedRoom(bool planner, bool allowCpus = true, uint32_t players = 4) {
        hooks->playerCount = players;
        hooks->allowCpus = allowCpus;
        hooks->start = [this](const std::vector<ranked::Player>& roster) {
            starts.push_back(roster);
            return "match-" + std::to_string(starts.size());
        };
        hooks->finish = [this](const ranked::Match&, const std::vector<uint32_t>& places,
                               const auto&) { results.push_back(places); };
        if (planner)
            hooks->planner = [this](const std::vector<ranked::MatchmakingEntrant>& entrants,
                                    double) {
                ++plans;
                ranked::matchmaking::Plan plan;
                if (entrants.size() < 2) return plan;
                for (const auto& entrant : entrants)
                    plan.selections.push_back({entrant.identity, entrant.name, false});
                for (int cpu = 1; plan.selections.size() < 4; ++cpu)
                    plan.selections.push_back({"cpu-profile:" + std::to_string(cpu), "", true});
                return plan;
            };
        net::ServerOptions options = accountOptions(BattleRules::FreeForAll, false, clock.tickets);
        options.hooks = hooks;
        server = std::make_unique<net::Server>(options, t);
    }

    std::unique_ptr<ProtocolPeer> player(int64_t account, int host) {
        return ticketPeer(*server, *clock.tickets, account, true, loopbackHost(host));
    }

    TicketClock clock;
    double t = 100;
    std::shared_ptr<ranked::Hooks> hooks = std::make_shared<ranked::Hooks>();
    std::unique_ptr<net::Server> server;
    std::vector<std::vector<ranked::Player>> starts;
    std::vector<std::vector<uint32_t>> results;
    int plans = 0;
};

// Sends an empty Input (or a QueuePoll when queued) so the server keeps hearing the peer.
void keepAlive(ProtocolPeer& peer, net::Server& server, double t) {
    if (peer.session != 0 && peer.seat >= 0) {
        peer.sendInput(server.revision(), {});
    } else {
        peer.sendQueuePoll();
    }
    peer.pumpUntil(
        server, t, [] { return false; }, 2);
}

TEST(RankedDirect, CpuOnlySeatsNeverStartAMatch) {
    RankedRoom room(false);
    for (double t = room.t; t < room.t + 40; t += 0.5)
        room.server->update(t);
    EXPECT_FALSE(room.server->rankedMatch().active());
    EXPECT_FALSE(room.server->isRunning());
    EXPECT_TRUE(room.starts.empty());
}

TEST(RankedDirect, SeatsInArrivalOrderQueuesEightMoreAndRefusesTheRest) {
    RankedRoom room(false);
    std::vector<std::unique_ptr<ProtocolPeer>> peers;
    for (int k = 0; k < 13; ++k) {
        peers.push_back(room.player(100 + k, 60 + k));
        ProtocolPeer& peer = *peers.back();
        peer.sendHello();
        ASSERT_TRUE(peer.await(*room.server, room.t, Kind::Challenge)) << k;
        peer.sendAuth();
        ASSERT_TRUE(peer.pumpUntil(*room.server, room.t, [&] {
            return !peer.inbox.empty() && peer.inbox.back().message.kind != Kind::Challenge;
        })) << k;
        if (k < 4) {
            EXPECT_EQ(peer.seat, k);
            EXPECT_EQ(room.server->seat(k).name, "PILOT" + std::to_string(100 + k));
        } else if (k < 12) {
            EXPECT_EQ(lastNotice(peer), queued) << k;
        } else {
            EXPECT_EQ(lastNotice(peer), "RANKED QUEUE FULL");
            EXPECT_EQ(peer.inboxOf(Kind::Notice).back().message.sequence, 0u);
        }
    }
    EXPECT_EQ(room.server->waiting().size(), 8u);

    // A queued player leaves with its ticket; one polls and hears where it stands.
    ProtocolPeer& leaver = *peers[4];
    leaver.sendQueueLeave();
    ProtocolPeer& poller = *peers[5];
    const size_t notices = poller.inboxOf(Kind::Notice).size();
    poller.sendQueuePoll();
    ASSERT_TRUE(poller.pumpUntil(*room.server, room.t,
                                 [&] { return poller.inboxOf(Kind::Notice).size() > notices; }));
    EXPECT_EQ(lastNotice(poller), queued);
    EXPECT_EQ(room.server->waiting().size(), 7u);
    EXPECT_FALSE(room.clock.tickets->active(leaver.ticket));

    // A seat frees up: the front of the queue takes it.
    peers[1]->sendLeave(room.server->revision());
    ASSERT_TRUE(
        peers[5]->pumpUntil(*room.server, room.t + 0.1, [&] { return peers[5]->seat == 1; }));
    EXPECT_EQ(room.server->waiting().size(), 6u);
}

TEST(RankedDirect, DelegatedCpuTicketsAreRefused) {
    RankedRoom room(false);
    auto parent = room.clock.tickets->issue(5, 0, 0, 0, "LENDER", true);
    ASSERT_TRUE(parent && room.clock.tickets->claim(parent->ticket, 1, 1));
    auto cpu =
        ticketPeer(*room.server, *room.clock.tickets, 5, true, "127.0.0.1", 1, parent->ticket);
    cpu->sendHello();
    ASSERT_TRUE(cpu->await(*room.server, room.t, Kind::Challenge));
    cpu->sendAuth();
    ASSERT_TRUE(cpu->await(*room.server, room.t, Kind::Notice));
    EXPECT_EQ(lastNotice(*cpu), "RANKED USES SERVER CPUS");
}

TEST(RankedDirect, HoldsFifteenSecondsThenStartsAndForfeitsASilentPilot) {
    RankedRoom room(false, false);
    std::vector<std::unique_ptr<ProtocolPeer>> peers;
    for (int k = 0; k < 4; ++k) {
        peers.push_back(room.player(200 + k, 70 + k));
        ASSERT_TRUE(peers.back()->join(*room.server, room.t));
        ASSERT_GT(peers.back()->syncMap(*room.server, room.t), 0);
    }
    double t = room.t;
    uint32_t sequence = 0;
    auto advance = [&](double until, bool firstSilent) {
        while (t < until) {
            t = std::min(t + 1.0, until);
            ++sequence;
            for (int k = 0; k < 4; ++k) {
                // Fresh inputs keep a pilot from forfeiting; a silent one only says it is there.
                if (k == 0 && firstSilent) {
                    keepAlive(*peers[k], *room.server, t);
                } else {
                    peers[k]->sendInput(room.server->revision(), {{sequence, {}}});
                }
            }
            for (double step = t - 1.0; step < t; step += 0.1)
                room.server->update(step);
            room.server->update(t);
        }
    };
    advance(room.t + 14, false);
    EXPECT_FALSE(room.server->isRunning()) << "the 15-second hold";
    advance(room.t + 16, false);
    ASSERT_TRUE(room.server->rankedMatch().active());
    EXPECT_TRUE(room.server->isRunning());
    ASSERT_EQ(room.starts.size(), 1u);
    EXPECT_EQ(room.starts[0][2].identity, "human:202");
    EXPECT_EQ(room.starts[0][2].name, "PILOT202");

    const double started = t;
    advance(started + 29, true);
    EXPECT_TRUE(room.server->currentGame().ships[0].alive);
    EXPECT_EQ(room.server->rankedMatch().placements[0], 0u);
    advance(started + 31, true);
    EXPECT_EQ(room.server->currentGame().ships[0].lives, 0);
    EXPECT_EQ(room.server->rankedMatch().placements, (std::vector<uint32_t>{4, 0, 0, 0}));
}

TEST(RankedPlanner, QueuedPlayersAreStagedIntoSeatsWithNewSessions) {
    RankedRoom room(true);
    auto a = room.player(301, 80);
    auto b = room.player(302, 81);
    for (ProtocolPeer* peer : {a.get(), b.get()}) {
        peer->sendHello();
        ASSERT_TRUE(peer->await(*room.server, room.t, Kind::Challenge));
        peer->sendAuth();
        ASSERT_TRUE(peer->await(*room.server, room.t, Kind::Notice));
        EXPECT_EQ(lastNotice(*peer), queued);
        EXPECT_EQ(peer->session, 0u);
    }
    EXPECT_EQ(room.server->waiting().size(), 2u);
    const uint64_t queuedSession = room.server->waiting().front().session;

    double t = room.t + 0.3;
    ASSERT_TRUE(a->pumpUntil(*room.server, t, [&] { return a->seat >= 0; }));
    ASSERT_TRUE(b->pumpUntil(*room.server, t, [&] { return b->seat >= 0; }));
    ASSERT_TRUE(room.server->rankedMatch().active());
    ASSERT_EQ(room.starts.size(), 1u);
    EXPECT_EQ(room.starts[0].size(), 4u);
    EXPECT_EQ(room.starts[0][0].identity, "human:301");
    EXPECT_EQ(room.starts[0][3].identity, "cpu-profile:2");
    EXPECT_EQ(a->seat, 0);
    EXPECT_EQ(b->seat, 1);
    EXPECT_NE(a->session, queuedSession);
    EXPECT_TRUE(room.server->waiting().empty());
    EXPECT_EQ(room.server->currentGame().seatProfiles[2], 1);

    t = a->syncMap(*room.server, t);
    t = b->syncMap(*room.server, t);
    ASSERT_GT(t, 0);
    ASSERT_TRUE(a->pumpUntil(*room.server, t, [&] { return room.server->isRunning(); }));
    const int plans = room.plans;
    room.server->update(t + 1);
    EXPECT_EQ(room.plans, plans) << "no planning while a match is active";
}

TEST(RankedPlanner, ReservationConflictLeavesEverythingAsItWas) {
    RankedRoom room(true);
    bool conflict = true;
    auto start = room.hooks->start;
    room.hooks->start = [&](const std::vector<ranked::Player>& players) {
        if (conflict) throw ranked::ReservationConflict("busy");
        return start(players);
    };
    auto a = room.player(401, 90);
    auto b = room.player(402, 91);
    for (ProtocolPeer* peer : {a.get(), b.get()}) {
        peer->sendHello();
        ASSERT_TRUE(peer->await(*room.server, room.t, Kind::Challenge));
        peer->sendAuth();
        ASSERT_TRUE(peer->await(*room.server, room.t, Kind::Notice));
    }
    room.server->update(room.t + 0.3);
    EXPECT_FALSE(room.server->rankedMatch().active());
    EXPECT_EQ(room.server->waiting().size(), 2u);
    EXPECT_EQ(room.server->revision(), 1u);
    EXPECT_FALSE(room.server->seat(0).connected);

    conflict = false;
    room.server->update(room.t + 0.4);
    EXPECT_FALSE(room.server->rankedMatch().active()) << "the next attempt waits 0.25 s";
    room.server->update(room.t + 0.56);
    EXPECT_TRUE(room.server->rankedMatch().active());
    EXPECT_EQ(room.server->revision(), 2u);
}

}  // namespace
}  // namespace vs3::test
