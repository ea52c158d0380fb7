// The protocol proven through the seeded lossy relay: the handshake, a minute of play and a
// link that dies. Time is driven by the test, so a minute of play takes seconds.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "online_fixture.hpp"

namespace vs3::test {
namespace {

LinkProfile lossy(double loss, double delay, double jitter) {
    LinkProfile p;
    p.loss = loss;
    p.delay = delay;
    p.jitter = jitter;
    return p;
}

// Fifty clients, eight at a time, through 30 % loss each way: every one is seated within eight
// seconds, including those whose every Welcome was lost and who had to start over.
TEST(LossyNetwork, FiftyHandshakesAtThirtyPercentLoss) {
    const LinkProfile link = lossy(0.3, 0.04, 0.02);
    int completed = 0;
    int lockedOut = 0;
    double slowest = 0;
    // Eight at a time, each batch into an empty eight-seat room.
    for (int batch = 0; completed + lockedOut < 50; ++batch) {
        double t = 100;
        net::Server server(plainOptions(BattleRules::FreeForAll, false), t);
        LossyRelay relay(server.port(), 7000 + static_cast<uint64_t>(batch), link, link);
        OnlineLoop loop{server, &relay, t};
        const int count = std::min(8, 50 - completed - lockedOut);
        std::vector<std::unique_ptr<Player>> players;
        std::vector<double> joined(static_cast<size_t>(count), -1);
        std::vector<std::string> errors(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k)
            players.push_back(std::make_unique<Player>(relay.port(), joinKeyText, t));
        auto frame = [&](float dt) {
            for (size_t k = 0; k < players.size(); ++k) {
                if (!players[k]) continue;
                players[k]->frame(dt, loop.t);
                errors[k] = players[k]->client->error();
                if (players[k]->client->session() != 0) joined[k] = loop.t - t;
                if (players[k]->client->session() != 0 || !errors[k].empty()) players[k].reset();
            }
        };
        loop.runUntil(9.0, frame, [&] {
            return std::all_of(players.begin(), players.end(), [](const auto& p) { return !p; });
        });
        for (int k = 0; k < count; ++k) {
            if (joined[k] >= 0) {
                ++completed;
                slowest = std::max(slowest, joined[k]);
            } else {
                ++lockedOut;
                ADD_FAILURE() << "batch " << batch << " client " << k << ": " << errors[k];
            }
        }
        EXPECT_GT(relay.upstream().dropped, 0u);
        EXPECT_GT(relay.downstream().dropped, 0u);
    }
    EXPECT_EQ(completed, 50);
    EXPECT_LT(slowest, 8.0);
    RecordProperty("completed", completed);
    RecordProperty("lockedOut", lockedOut);
}

// Held buttons that change every half second: climbs, turns, fire and mines.
InputState scripted(int frame) {
    InputState in;
    switch (frame / 30 % 8) {
        case 0:
            in.thrust = true;
            break;
        case 1:
            in.thrust = in.turnLeft = true;
            break;
        case 2:
            in.fire = in.thrust = true;
            break;
        case 3:
            in.turnRight = true;
            break;
        case 4:
            in.thrust = in.turnRight = in.fire = true;
            break;
        case 5:
            in.mine = true;
            break;
        case 6:
            in.thrust = in.turnLeft = true;
            break;
        default:
            in.reverse = in.fire = true;
            break;
    }
    return in;
}

TEST(LossyNetwork, AMinuteOfPlayAtTenPercentLossStaysRunningAndLosesNoInput) {
    LinkProfile link = lossy(0.1, 0.06, 0.03);
    link.duplicate = 0.02;
    link.reorder = 0.02;
    link.reorderDelay = 0.05;
    double t = 100;
    net::Server server(plainOptions(BattleRules::Duel, true), t);
    LossyRelay relay(server.port(), 2024, link, link);
    OnlineLoop loop{server, &relay, t};
    Player player(relay.port(), joinKeyText, t);
    int frames = 0;
    auto frame = [&](float dt) { player.frame(dt, loop.t, scripted(frames++)); };
    ASSERT_TRUE(loop.runUntil(8, frame, [&] { return player.client->running(); }));

    // Every server tick applies at most the next input: a jump would be a lost input.
    uint32_t revision = server.revision();
    uint32_t applied = server.seat(0).lastInputSequence;
    uint32_t tick = server.currentTick();
    uint64_t jumps = 0;
    uint64_t stalls = 0;
    const double start = loop.t;
    auto watch = [&] {
        const uint32_t nowApplied = server.seat(0).lastInputSequence;
        const uint32_t ticks = server.currentTick() - tick;
        if (server.revision() == revision && nowApplied > applied + ticks) ++jumps;
        if (server.revision() == revision && ticks > 0 && nowApplied == applied) ++stalls;
        revision = server.revision();
        applied = nowApplied;
        tick = server.currentTick();
        EXPECT_TRUE(player.client->error().empty()) << player.client->error();
        return !player.client->error().empty();
    };
    while (loop.t < start + 60) {
        loop.t += OnlineLoop::step;
        server.update(loop.t);
        if (watch()) break;
        relay.pump(loop.t);
        if (++loop.steps % OnlineLoop::stepsPerFrame == 0) frame(1.0f / 60);
    }
    EXPECT_TRUE(player.client->error().empty());
    EXPECT_EQ(jumps, 0u) << "the server skipped over an input it never got";

    const net::ClientCounters& counters = player.client->counters();
    EXPECT_GT(counters.appliedSnapshots, 1000u) << "27 a second, less the pauses between rounds";
    EXPECT_LT(static_cast<double>(counters.snaps),
              0.01 * static_cast<double>(counters.appliedSnapshots))
        << counters.snaps << " snaps";
    EXPECT_GT(relay.upstream().dropped, 300u);
    EXPECT_GT(relay.downstream().duplicated, 20u);
    EXPECT_GT(relay.downstream().reordered, 20u);

    // Once the link heals, everything generated so far is applied.
    relay.setProfiles({}, {});
    const uint32_t generated = player.client->inputSequence();
    const uint32_t generatedRevision = player.client->mapRevision();
    ASSERT_TRUE(loop.runUntil(1, frame, [&] {
        return server.revision() != generatedRevision ||
               server.seat(0).lastInputSequence >= generated;
    }));
    if (server.revision() == generatedRevision) {
        EXPECT_GE(server.seat(0).lastInputSequence, generated);
    }
    RecordProperty("snaps", static_cast<int>(counters.snaps));
    RecordProperty("snapshots", static_cast<int>(counters.appliedSnapshots));
    RecordProperty("stalls", static_cast<int>(stalls));
}

// A stalled frame on the player's machine, or a stalled host, leaves the client with more
// inputs queued than the server takes (one a tick). Without catching up, each stall adds
// latency for good until the queue is full and a healthy connection ends with "SERVER NOT
// ACKNOWLEDGING INPUT". Every few seconds one side stalls for up to 1.2 s here.
TEST(LossyNetwork, StallsOnEitherSideDoNotPileUpInputs) {
    enum class Stalls { Client, Server };
    for (Stalls who : {Stalls::Client, Stalls::Server}) {
        const char* name = who == Stalls::Client ? "client" : "server";
        double t = 100;
        net::Server server(plainOptions(BattleRules::FreeForAll, true), t);
        LossyRelay relay(server.port(), 31, lossy(0.1, 0.06, 0.03), lossy(0.1, 0.06, 0.03));
        OnlineLoop loop{server, &relay, t};
        Player player(relay.port(), joinKeyText, t);
        int frames = 0;
        auto frame = [&](float dt) { player.frame(dt, loop.t, scripted(frames++)); };
        ASSERT_TRUE(loop.runUntil(8, frame, [&] { return player.client->running(); }));

        std::mt19937 random(5);
        double nextStall = loop.t + 2, lastFrame = loop.t;
        size_t largest = 0;
        uint32_t applied = 0, revision = server.revision(), tick = server.currentTick();
        uint64_t jumps = 0;
        const double end = loop.t + 90;
        while (loop.t < end && player.client->error().empty()) {
            if (loop.t >= nextStall) {
                const double until = loop.t + 0.3 + 0.9 * (random() % 1000) / 1000.0;
                while (loop.t < until) {
                    loop.t += OnlineLoop::step;
                    if (who == Stalls::Client) server.update(loop.t);
                    relay.pump(loop.t);
                }
                nextStall = loop.t + 1 + 4 * (random() % 1000) / 1000.0;
            }
            loop.t += OnlineLoop::step;
            server.update(loop.t);
            const int s = player.client->seat();
            const uint32_t nowApplied = server.seat(s).lastInputSequence;
            if (server.revision() == revision && nowApplied > applied + server.currentTick() - tick)
                ++jumps;
            revision = server.revision();
            applied = nowApplied;
            tick = server.currentTick();
            relay.pump(loop.t);
            if (++loop.steps % OnlineLoop::stepsPerFrame == 0) {
                frame(static_cast<float>(loop.t - lastFrame));
                lastFrame = loop.t;
                if (player.client->running())
                    largest = std::max(largest, player.client->pending().size());
            }
        }
        EXPECT_TRUE(player.client->error().empty()) << name << ": " << player.client->error();
        EXPECT_LT(largest, 150u) << name;
        EXPECT_EQ(jumps, 0u) << name << ": every input is applied";
    }
}

TEST(LossyNetwork, TotalLossEndsTheClientWithTheReasonItCanSee) {
    const LinkProfile link = lossy(0.05, 0.03, 0.01);
    const LinkProfile dead = lossy(1, 0, 0);
    double t = 100;
    net::Server server(plainOptions(BattleRules::Duel, true), t);

    // From the first Hello on: the server is never heard, lost after eight seconds.
    {
        LossyRelay relay(server.port(), 98, dead, dead);
        OnlineLoop loop{server, &relay, t};
        Player player(relay.port(), joinKeyText, t);
        auto frame = [&](float dt) { player.frame(dt, loop.t); };
        auto failed = [&] { return !player.client->error().empty(); };
        ASSERT_FALSE(loop.runUntil(7.95, frame, failed));
        ASSERT_TRUE(loop.runUntil(0.1, frame, failed));
        EXPECT_EQ(player.client->error(), "SERVER CONNECTION LOST");
        t = loop.t;
    }

    // In the match: the unacknowledged ticks reach 240 two seconds after the last snapshot.
    LossyRelay relay(server.port(), 99, link, link);
    OnlineLoop loop{server, &relay, t};
    Player player(relay.port(), joinKeyText, t);
    auto frame = [&](float dt) { player.frame(dt, loop.t, {.thrust = true}); };
    auto failed = [&] { return !player.client->error().empty(); };
    ASSERT_TRUE(loop.runUntil(8, frame, [&] { return player.client->running(); }));
    ASSERT_FALSE(loop.runUntil(1, frame, failed));
    relay.setProfiles(dead, dead);
    ASSERT_TRUE(loop.runUntil(3, frame, failed));
    EXPECT_EQ(player.client->error(), "SERVER NOT ACKNOWLEDGING INPUT");
    EXPECT_NEAR(loop.t - player.client->lastHeard(), 2.0, 0.2);
    EXPECT_EQ(player.client->pending().size(), 240u);
}

}  // namespace
}  // namespace vs3::test
