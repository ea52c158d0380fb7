/*
 * End-to-end tests that drive client-side Player objects and net::LocalCpuClients against a live
 * net::Server through OnlineLoop. OnlineLoop advances loop.t and calls a frame callback. When
 * given a predicate, runUntil reports whether it held within the given seconds. The first test
 * plays a duel against the server's CPU and checks input delivery, prediction, acks, ping and
 * status text, the full-server refusal and leaving. The second fills an account-play free-for-all
 * with a human lender and seven delegated CPU seats, then lets a second human take one of those
 * seats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "online_fixture.hpp"

namespace vs3::test {
namespace {

// Used for all movement thresholds below.
float distance(Vec2 a, Vec2 b) {
    return length(a - b);
}

TEST(OnlineClient, PlaysADuelAgainstTheServersCpuAndIsToldServerFullAfter) {
    double t = 100;
    net::Server server(plainOptions(BattleRules::Duel, true), t);
    OnlineLoop loop{server, nullptr, t};
    Player player(server.port(), joinKeyText, t);
    InputState input;
    // The frame reads the shared input by reference, so setting input.thrust between runs changes
    // what the player sends.
    auto frame = [&](float dt) { player.frame(dt, loop.t, input); };
    ASSERT_TRUE(loop.runUntil(5, frame, [&] { return player.client->running(); }));
    EXPECT_EQ(player.client->seat(), 0);
    // rfind with position 0 checks that the status text starts with the prefix.
    EXPECT_EQ(player.client->status(loop.t).rfind("ONLINE P1 DUEL ", 0), 0u);

    // Fly: the server's ship and the view's own ship both leave the bay.
    const Vec2 start = server.currentGame().ships[0].position;
    const Vec2 cpuStart = player.view.ships[1].position;
    input.thrust = true;
    // With no predicate, runUntil is expected to return false here, meaning the full span runs.
    ASSERT_FALSE(loop.runUntil(1.0, frame));
    input.thrust = false;
    ASSERT_FALSE(loop.runUntil(0.2, frame));
    const Ship& served = server.currentGame().ships[0];
    const Ship& shown = player.view.ships[0];
    EXPECT_GT(distance(served.position, start), 20) << "inputs reach the server";
    EXPECT_LT(distance(shown.position, served.position), 12) << "the view predicts the server";
    EXPECT_GT(server.seat(0).lastInputSequence, 100u);
    // The acknowledgement the client last received trails the server's applied sequence by at most
    // 6.
    EXPECT_LE(server.seat(0).lastInputSequence - player.client->latest().ackedInput, 6u)
        << "acknowledged within a few ticks";
    EXPECT_GT(distance(player.view.ships[1].position, cpuStart), 1) << "the CPU flies too";
    EXPECT_TRUE(player.client->error().empty());
    // The true round trip: the server answers the repeated Auth with the Welcome at once.
    EXPECT_GT(player.client->ping(), 0) << "the round-trip probe was answered";
    EXPECT_LT(player.client->ping(), player.client->rtt() + 1);
    const std::string status = player.client->status(loop.t);
    EXPECT_NE(status.find(" PING "), std::string::npos) << status;
    EXPECT_NE(status.find(" MS  ACK "), std::string::npos) << status;
    EXPECT_NE(status.find(" MS  ESC - LEAVE"), std::string::npos) << status;
    // The repeated Auth used as the ping probe must land on the same session rather than a new
    // seat.
    EXPECT_EQ(server.seat(0).session, player.client->session()) << "the probe kept the seat";

    // The only human seat is taken.
    Player late(server.port(), joinKeyText, loop.t);
    ASSERT_TRUE(loop.runUntil(
        3,
        [&](float dt) {
            frame(dt);
            late.frame(dt, loop.t);
        },
        [&] { return !late.client->error().empty(); }));
    EXPECT_EQ(late.client->error(), "SERVER FULL");
    EXPECT_EQ(late.client->status(loop.t), "SERVER FULL - ESC TO LEAVE");
    EXPECT_TRUE(player.client->running());

    // Leaving frees the seat at once.
    player.client.reset();
    // 0.1 s is far below the silence limit, so only the departing client's own message can free
    // the seat this fast.
    ASSERT_FALSE(loop.runUntil(0.1, [](float) {}));
    EXPECT_FALSE(server.seat(0).connected);
}

TEST(OnlineClient, SevenDelegatedSeatsAndAHumanFillARoomUntilASecondHumanTakesOne) {
    TicketClock clock;
    accounts::Tickets& tickets = *clock.tickets;
    double t = 100;
    net::Server server(accountOptions(BattleRules::FreeForAll, false, clock.tickets), t);
    OnlineLoop loop{server, nullptr, t};

    auto lenderGrant = tickets.issue(1, 0, 0, 0, "LENDER", false);
    ASSERT_TRUE(lenderGrant);
    // The lender joins with its ticket and the hex form of its key, and it should take seat 0.
    Player lender(server.port(), hexKey(lenderGrant->key), t, lenderGrant->ticket);
    std::unique_ptr<net::LocalCpuClients> cpus;
    // cpus stays null until the delegated grants exist, so the frame only updates it once it has
    // been created.
    auto frame = [&](float dt) {
        lender.frame(dt, loop.t);
        if (cpus) cpus->update(dt, loop.t);
    };
    ASSERT_TRUE(loop.runUntil(3, frame, [&] { return lender.client->seat() >= 0; }));
    EXPECT_EQ(lender.client->seat(), 0);

    std::vector<accounts::SeatGrant> grants;
    for (int k = 0; k < 7; ++k) {
        // Each of the seven grants names the lender's ticket.
        auto grant = tickets.issue(1, 0, 1, lenderGrant->ticket, "", false);
        ASSERT_TRUE(grant) << k;
        grants.push_back(*grant);
    }
    cpus = std::make_unique<net::LocalCpuClients>("127.0.0.1", server.port(), grants, loop.t);
    ASSERT_TRUE(loop.runUntil(10, frame,
                              [&] { return lender.client->running() && cpus->liveCount() == 7; }))
        << cpus->error() << " live " << cpus->liveCount();
    // The slots are sorted, so the check does not depend on the order in which the CPU clients
    // were seated.
    std::vector<int> seats = cpus->slots();
    std::sort(seats.begin(), seats.end());
    EXPECT_EQ(seats, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    for (int s = 1; s < 8; ++s) {
        EXPECT_TRUE(server.seat(s).cpuClient) << s;
        EXPECT_EQ(server.currentGame().pilotNames[s], cpuName(s)) << s;
    }
    EXPECT_TRUE(server.isRunning());

    // The delegated pilots fly their ships on the server.
    std::array<Vec2, 8> before{};
    for (int s = 0; s < 8; ++s)
        before[s] = server.currentGame().ships[s].position;
    // After two seconds of flight, at least 5 of the 7 delegated ships must have moved more than
    // 10 units.
    ASSERT_FALSE(loop.runUntil(2, frame));
    int moved = 0;
    for (int s = 1; s < 8; ++s)
        moved += distance(server.currentGame().ships[s].position, before[s]) > 10 ? 1 : 0;
    EXPECT_GE(moved, 5);
    EXPECT_EQ(cpus->error(), "");

    // A second human takes the lowest delegated seat; that slot's failure is not reported.
    auto humanGrant = tickets.issue(2, 0, 0, 0, "SECOND", false);
    ASSERT_TRUE(humanGrant);
    Player second(server.port(), hexKey(humanGrant->key), loop.t, humanGrant->ticket);
    auto withSecond = [&](float dt) {
        frame(dt);
        second.frame(dt, loop.t);
    };
    ASSERT_TRUE(loop.runUntil(5, withSecond, [&] { return second.client->seat() >= 0; }));
    EXPECT_EQ(second.client->seat(), 1);
    // The seat taken by the second human removes one live CPU client, leaving 6. Exactly one slot
    // should report "HUMAN PRIORITY", and the group error stays empty.
    ASSERT_TRUE(loop.runUntil(3, withSecond, [&] { return cpus->liveCount() == 6; }));
    int displaced = 0;
    for (size_t i = 0; i < 7; ++i)
        displaced += cpus->slot(i).client->error() == "HUMAN PRIORITY" ? 1 : 0;
    EXPECT_EQ(displaced, 1);
    EXPECT_EQ(cpus->error(), "") << "a human taking a delegated seat is not a failure";
    EXPECT_TRUE(lender.client->running());
    EXPECT_TRUE(second.client->error().empty());
}

}  // namespace
}  // namespace vs3::test
