/*
 * Exercises a ranked room on a real server whose clock each test advances by calling update with a
 * growing time. It covers direct seating in arrival order with an eight-place queue, refusal of
 * delegated CPU tickets, the hold before a direct start, the forfeit of a silent pilot,
 * planner-staged matches, retry after a reservation conflict, shared placement with a return to
 * the queue, and recordings that replay to the match's end. RankedRoom builds the server with
 * hooks that log every start roster, every result and every planner call. ProtocolPeer speaks the
 * protocol for each player and pumps the server until a condition holds.
 */
#include <gtest/gtest.h>

#include "server_fixture.hpp"

namespace vs3::test {
namespace {

using net::Kind;
// The exact notice a queued peer must see; tests compare it as a whole string.
const std::string queued = "RANKED QUEUED - WAITING FOR NEXT AVAILABLE MATCH";

// Gives the text of the newest Notice in the peer's inbox, or an empty string when none has
// arrived, so callers never index an empty list.
std::string lastNotice(const ProtocolPeer& peer) {
    auto notices = peer.inboxOf(Kind::Notice);
    return notices.empty() ? "" : ProtocolPeer::noticeText(notices.back().message.payload);
}

// A ranked room with hooks that record what the server tells the ranking service.
struct RankedRoom {
    // Without a planner the room starts matches straight from its seats. The hooks below capture
    // this, so the room must stay where it was built.
    explicit RankedRoom(bool planner, bool allowCpus = true, uint32_t players = 4) {
        hooks->playerCount = players;
        hooks->allowCpus = allowCpus;
        // Names matches by count after recording, so the first start returns "match-1", which the
        // recording test expects.
        hooks->start = [this](const std::vector<ranked::Player>& roster) {
            starts.push_back(roster);
            return "match-" + std::to_string(starts.size());
        };
        // Appends one placement list per finished match.
        hooks->finish = [this](const ranked::Match&, const std::vector<uint32_t>& places,
                               const auto&) { results.push_back(places); };
        // Counts each call, plans nothing for fewer than two entrants, and otherwise takes every
        // entrant and pads with CPU profiles numbered from 1 up to four selections. Two entrants
        // give cpu-profile:1 and cpu-profile:2, so the fourth slot is cpu-profile:2.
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
        // The server is built last, once every hook it is handed has been filled in.
        net::ServerOptions options = accountOptions(BattleRules::FreeForAll, false, clock.tickets);
        options.hooks = hooks;
        server = std::make_unique<net::Server>(options, t);
    }

    // Each caller passes its own host number, so no two peers in a test share a loopback host.
    std::unique_ptr<ProtocolPeer> player(int64_t account, int host) {
        return ticketPeer(*server, *clock.tickets, account, true, loopbackHost(host));
    }

    // Owns the ticket store that both the server options and each peer's ticket come from.
    TicketClock clock;
    double t = 100;
    std::shared_ptr<ranked::Hooks> hooks = std::make_shared<ranked::Hooks>();
    std::unique_ptr<net::Server> server;
    std::vector<std::vector<ranked::Player>> starts;
    std::vector<std::vector<uint32_t>> results;
    // Planner calls so far; used to show that no planning happens while a match is active.
    int plans = 0;
};

// Sends an empty Input (or a QueuePoll when queued) so the server keeps hearing the peer.
void keepAlive(ProtocolPeer& peer, net::Server& server, double t) {
    // A seated peer sends an Input with no entries; one with no session or seat polls the queue
    // instead.
    if (peer.session != 0 && peer.seat >= 0) {
        peer.sendInput(server.revision(), {});
    } else {
        peer.sendQueuePoll();
    }
    // The condition never holds, so the result is ignored and the call only lets the exchange run.
    peer.pumpUntil(
        server, t, [] { return false; }, 2);
}

// No planner and no humans: 40 s of half-second updates never call start and never run a match.
TEST(RankedDirect, CpuOnlySeatsNeverStartAMatch) {
    RankedRoom room(false);
    for (double t = room.t; t < room.t + 40; t += 0.5)
        room.server->update(t);
    EXPECT_FALSE(room.server->rankedMatch().active());
    EXPECT_FALSE(room.server->isRunning());
    EXPECT_TRUE(room.starts.empty());
}

// Of 13 arrivals, four take seats 0 to 3, eight are queued and the thirteenth is refused.
TEST(RankedDirect, SeatsInArrivalOrderQueuesEightMoreAndRefusesTheRest) {
    RankedRoom room(false);
    std::vector<std::unique_ptr<ProtocolPeer>> peers;
    for (int k = 0; k < 13; ++k) {
        peers.push_back(room.player(100 + k, 60 + k));
        ProtocolPeer& peer = *peers.back();
        peer.sendHello();
        ASSERT_TRUE(peer.await(*room.server, room.t, Kind::Challenge)) << k;
        peer.sendAuth();
        // The answer after Auth is either a seat or a Notice, so this waits for anything but a
        // Challenge.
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
            // The refusal notice carries sequence 0.
            EXPECT_EQ(peer.inboxOf(Kind::Notice).back().message.sequence, 0u);
        }
    }
    EXPECT_EQ(room.server->waiting().size(), 8u);

    // A queued player leaves with its ticket; one polls and hears where it stands.
    ProtocolPeer& leaver = *peers[4];
    // Leaving the queue drops waiting from 8 to 7 and deactivates the leaver's ticket.
    leaver.sendQueueLeave();
    ProtocolPeer& poller = *peers[5];
    // The notice count is taken first so the wait is for a new notice, not an old one.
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

// A ticket built on a claimed parent ticket is answered with a notice and never seated.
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

// No planner and no CPUs, so all four seats are humans who join directly and sync the map.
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
    // Each whole second every pilot sends one input, then the server is stepped in 0.1 s ticks
    // across that second and once at its end.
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
    // Still held at 14 s but started by 16 s. Roster entries follow seat order, so entry 2 is
    // account 202.
    advance(room.t + 14, false);
    EXPECT_FALSE(room.server->isRunning()) << "the 15-second hold";
    advance(room.t + 16, false);
    ASSERT_TRUE(room.server->rankedMatch().active());
    EXPECT_TRUE(room.server->isRunning());
    ASSERT_EQ(room.starts.size(), 1u);
    EXPECT_EQ(room.starts[0][2].identity, "human:202");
    EXPECT_EQ(room.starts[0][2].name, "PILOT202");

    // Silent from the start, pilot 0 is still alive and unplaced (0) at 29 s. By 31 s it has no
    // lives and is placed 4th of four, so the forfeit falls between 29 and 31 s of silence.
    const double started = t;
    advance(started + 29, true);
    EXPECT_TRUE(room.server->currentGame().ships[0].alive);
    EXPECT_EQ(room.server->rankedMatch().placements[0], 0u);
    advance(started + 31, true);
    EXPECT_EQ(room.server->currentGame().ships[0].lives, 0);
    EXPECT_EQ(room.server->rankedMatch().placements, (std::vector<uint32_t>{4, 0, 0, 0}));
}

// Both players are queued with session 0. Two entrants are enough for the room's planner, which
// pads with two CPU profiles.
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

    // From 0.3 s on, the pumps let the planner stage both humans into seats 0 and 1 with new
    // sessions.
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
    // Seat 2 holds cpu-profile:1, so its profile is 1.
    EXPECT_EQ(room.server->currentGame().seatProfiles[2], 1);

    t = a->syncMap(*room.server, t);
    t = b->syncMap(*room.server, t);
    ASSERT_GT(t, 0);
    ASSERT_TRUE(a->pumpUntil(*room.server, t, [&] { return room.server->isRunning(); }));
    // An update a second later must not call the planner again.
    const int plans = room.plans;
    room.server->update(t + 1);
    EXPECT_EQ(room.plans, plans) << "no planning while a match is active";
}

// While conflict is set, start throws, and the room must keep both players queued at revision 1
// with no seat connected.
TEST(RankedPlanner, ReservationConflictLeavesEverythingAsItWas) {
    RankedRoom room(true);
    bool conflict = true;
    // Wraps the recording start so a successful attempt is still logged and named.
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

    // The failed attempt at 0.3 s delays the next one by 0.25 s. At 0.4 s nothing starts; 0.3 +
    // 0.25 = 0.55 is reached by the update at 0.56 s, which starts the match at revision 2.
    conflict = false;
    room.server->update(room.t + 0.4);
    EXPECT_FALSE(room.server->rankedMatch().active()) << "the next attempt waits 0.25 s";
    room.server->update(room.t + 0.56);
    EXPECT_TRUE(room.server->rankedMatch().active());
    EXPECT_EQ(room.server->revision(), 2u);
}

}  // namespace
}  // namespace vs3::test

namespace vs3::test {
namespace {

// This planner fills a match only from exactly four humans, so no CPU takes part.
TEST(RankedPlanner, PilotsOutOnTheSameTickSharePlaceAndEveryoneReturnsToTheQueue) {
    RankedRoom room(true, false);
    room.hooks->planner = [](const std::vector<ranked::MatchmakingEntrant>& entrants, double) {
        ranked::matchmaking::Plan plan;
        if (entrants.size() == 4)
            for (const auto& entrant : entrants)
                plan.selections.push_back({entrant.identity, entrant.name, false});
        return plan;
    };
    std::vector<std::unique_ptr<ProtocolPeer>> peers;
    for (int k = 0; k < 4; ++k) {
        peers.push_back(room.player(500 + k, 100 + k));
        ProtocolPeer& peer = *peers.back();
        peer.sendHello();
        ASSERT_TRUE(peer.await(*room.server, room.t, Kind::Challenge));
        peer.sendAuth();
        ASSERT_TRUE(peer.await(*room.server, room.t, Kind::Notice));
    }
    double t = room.t + 0.3;
    for (auto& peer : peers) {
        ASSERT_TRUE(peer->pumpUntil(*room.server, t, [&] { return peer->seat >= 0; }));
        ASSERT_GT(peer->syncMap(*room.server, t), 0);
    }
    t += 0.1;
    ASSERT_TRUE(peers[0]->pumpUntil(*room.server, t, [&] { return room.server->isRunning(); }));
    const uint32_t revision = room.server->revision();

    // Three leave at once: their ships are out on the same tick and share second place.
    for (int k = 1; k < 4; ++k)
        peers[k]->sendLeave(revision);
    ASSERT_TRUE(peers[0]->pumpUntil(*room.server, t, [&] {
        return !room.server->seat(1).connected && !room.server->seat(2).connected &&
               !room.server->seat(3).connected;
    }));
    // One more update after the three disconnect lets the server finish the match and report {1,
    // 2, 2, 2}.
    room.server->update(t += 0.05);
    ASSERT_EQ(room.results.size(), 1u);
    EXPECT_EQ(room.results[0], (std::vector<uint32_t>{1, 2, 2, 2}));
    EXPECT_FALSE(room.server->rankedMatch().active());
    EXPECT_EQ(room.server->currentGame().phase, MatchOver);

    // Three seconds later the survivor is queued again, keeping its waiting time.
    const double admitted = room.server->seat(0).admittedAt;
    const size_t notices = peers[0]->inboxOf(Kind::Notice).size();
    // Up to 40 ticks of 0.1 s of empty inputs, stopping as soon as the revision moves on.
    for (int n = 0; n < 40 && room.server->revision() == revision; ++n) {
        peers[0]->sendInput(revision, {});
        peers[0]->pumpUntil(
            *room.server, t += 0.1, [] { return false; }, 2);
    }
    EXPECT_EQ(room.server->revision(), revision + 1);
    EXPECT_FALSE(room.server->seat(0).connected);
    ASSERT_EQ(room.server->waiting().size(), 1u);
    EXPECT_EQ(room.server->waiting().front().admittedAt, admitted);
    ASSERT_TRUE(peers[0]->pumpUntil(
        *room.server, t, [&] { return peers[0]->inboxOf(Kind::Notice).size() > notices; }));
    EXPECT_EQ(lastNotice(*peers[0]), queued);
    // The leavers' tickets are spent, while the survivor's ticket stays active for the queue.
    EXPECT_FALSE(room.clock.tickets->active(peers[1]->ticket));
    EXPECT_TRUE(room.clock.tickets->active(peers[0]->ticket));
}

}  // namespace
}  // namespace vs3::test

#include "game/replay_run.hpp"

namespace vs3::test {
namespace {

// The host is told each finished match's recording, and it plays back to the very state the
// match ended in: from a planned roster with a server CPU pilot and from the seats as they were
// (direct start), with pilots flying, shooting and leaving part way.
TEST(RankedRecording, AFinishedMatchPlaysBackToItsEnd) {
    // Runs once with a planner (three humans and a CPU profile) and once as a direct start (four
    // seated humans).
    for (const bool planner : {true, false}) {
        SCOPED_TRACE(planner ? "planner" : "direct");
        // CPUs are allowed only in the planner pass, whose plan adds one.
        RankedRoom room(planner, planner);  // CPU pilots only where the plan has one
        if (planner)
            room.hooks->planner = [](const std::vector<ranked::MatchmakingEntrant>& entrants,
                                     double) {
                ranked::matchmaking::Plan plan;
                // Plans only when exactly three are queued, adding cpu-profile:3 as the fourth
                // pilot.
                if (entrants.size() != 3) return plan;
                for (const auto& entrant : entrants)
                    plan.selections.push_back({entrant.identity, entrant.name, false});
                plan.selections.push_back({"cpu-profile:3", "", true});
                return plan;
            };
        std::vector<std::pair<std::string, std::vector<uint8_t>>> recorded;
        // Collects each recording with its match id so it can be decoded below.
        room.hooks->recorded = [&](const std::string& id, std::vector<uint8_t> file) {
            recorded.emplace_back(id, std::move(file));
        };
        std::vector<std::unique_ptr<ProtocolPeer>> peers;
        double t = room.t;
        // Planner players queue and are staged later; direct players join seats at once.
        for (int k = 0; k < (planner ? 3 : 4); ++k) {
            peers.push_back(room.player(600 + k, 110 + k));
            if (planner) {
                peers.back()->sendHello();
                ASSERT_TRUE(peers.back()->await(*room.server, t, Kind::Challenge));
                peers.back()->sendAuth();
                ASSERT_TRUE(peers.back()->await(*room.server, t, Kind::Notice));
            } else {
                ASSERT_TRUE(peers.back()->join(*room.server, t));
            }
        }
        t += 0.3;
        for (auto& peer : peers) {
            ASSERT_TRUE(peer->pumpUntil(*room.server, t, [&] { return peer->seat >= 0; }));
            ASSERT_GT(peer->syncMap(*room.server, t), 0);
        }
        // Each pilot flies a pattern of its own: turning, thrusting, firing, laying mines.
        uint32_t sequence = 0;
        // Every 0.05 s each pilot sends one input derived from beat = sequence / (3 + k). For k =
        // 0 at sequence 9, beat is 3: turnLeft (3 % 3 == 0) and mine (3 % 17 == 3) are set, while
        // turnRight, thrust and fire are clear.
        auto fly = [&](double until) {
            for (; t < until; t += 0.05) {
                ++sequence;
                for (size_t k = 0; k < peers.size(); ++k) {
                    const uint32_t beat = sequence / (3 + static_cast<uint32_t>(k));
                    InputState input;
                    input.turnLeft = beat % 3 == 0;
                    input.turnRight = beat % 5 == 1;
                    input.thrust = beat % 2 == 0;
                    input.fire = (beat + k) % 4 == 0;
                    input.mine = beat % 17 == 3;
                    peers[k]->sendInput(room.server->revision(), {{sequence, input}});
                }
                room.server->update(t);
            }
        };
        // The planner starts within a second; the direct start must first sit out the hold, hence
        // 17 s.
        fly(t + (planner ? 1 : 17));
        ASSERT_TRUE(room.server->rankedMatch().active());
        ASSERT_TRUE(room.server->isRunning());
        fly(t + 8);
        const uint32_t revision = room.server->revision();
        // Every human leaves the CPU pilot alone, or three leave the first.
        for (size_t k = planner ? 0 : 1; k < peers.size(); ++k)
            peers[k]->sendLeave(revision);
        // Steps the server until the recorded hook fires, for at most 40 ticks of 0.05 s.
        for (int n = 0; n < 40 && recorded.empty(); ++n)
            room.server->update(t += 0.05);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].first, "match-1");

        auto replay = std::make_shared<Replay>();
        const std::vector<uint8_t>& file = recorded[0].second;
        ASSERT_EQ(decodeReplay(file.data(), file.size(), *replay), ReplayFault::None);
        EXPECT_EQ(replay->summary.matchId, "match-1");
        EXPECT_TRUE(replay->summary.ended);
        EXPECT_EQ(replay->start.roster, planner ? ReplayRoster::Profiles : ReplayRoster::Seats);
        // Ties the recording's length to the eight seconds flown after the start, with a margin of
        // ten ticks.
        EXPECT_GT(replay->ticks.size(), 8u * 120 - 10);
        // Plays the decoded file to its end. matchesEnd then compares the result with the state
        // the match ended in, and a nonzero shot count shows the pilots' inputs were recorded.
        ReplayRun run(replay);
        ASSERT_TRUE(run.ok());
        while (!run.finished())
            run.step();
        EXPECT_TRUE(run.matchesEnd()) << "the replay ends where the match did";
        EXPECT_EQ(run.game().phase, MatchOver);
        int shots = 0;
        for (const Ship& ship : run.game().ships)
            shots += ship.shotsFired;
        EXPECT_GT(shots, 0) << "the pilots' inputs made it in";
    }
}

}  // namespace
}  // namespace vs3::test
