// A closing room says goodbye: its clients end at once with the text they show for a lost
// server, instead of after eight seconds of silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "online_fixture.hpp"

namespace vs3::test {
namespace {

const std::string lost = "SERVER CONNECTION LOST";

TEST(Goodbye, SeatedAndQueuedClientsEndWithTheLostServerText) {
    struct Case {
        const char* name;
        bool ranked;
        int players;
        double loss;  // each way, through the relay
    } cases[] = {
        {"a seated player", false, 1, 0},
        {"eight seated players through 20 % loss", false, 8, 0.2},
        {"a queued ranked player", true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketClock clock;
        double t = 100;
        net::Server server(c.ranked ? waitingRankedRoom(clock.tickets)
                                    : plainOptions(BattleRules::FreeForAll, true),
                           t);
        LinkProfile link;
        link.loss = c.loss;
        link.delay = 0.03;
        link.jitter = 0.01;
        std::unique_ptr<LossyRelay> relay;
        if (c.loss > 0) relay = std::make_unique<LossyRelay>(server.port(), 17, link, link);
        OnlineLoop loop{server, relay.get(), t};
        const unsigned port = relay ? relay->port() : server.port();

        std::vector<std::unique_ptr<Player>> players;
        for (int k = 0; k < c.players; ++k) {
            if (!c.ranked) {
                players.push_back(std::make_unique<Player>(port, joinKeyText, t));
                continue;
            }
            auto grant = clock.tickets->issue(10 + k, 0, 0, 0, "QUEUED", true);
            ASSERT_TRUE(grant);
            players.push_back(std::make_unique<Player>(port, hexKey(grant->key), t, grant->ticket));
        }
        auto frame = [&](float dt) {
            for (auto& p : players)
                p->frame(dt, loop.t);
        };
        auto all = [&](auto test) {
            return std::all_of(players.begin(), players.end(),
                               [&](const auto& p) { return test(*p->client); });
        };
        ASSERT_TRUE(loop.runUntil(10, frame, [&] {
            return all([&](const net::Client& client) {
                return c.ranked ? client.queued() : client.running();
            });
        }));
        EXPECT_EQ(server.waiting().size(), c.ranked ? 1u : 0u);

        // The room closes: three copies a few milliseconds apart, then nothing more from it.
        const double closing = loop.t;
        for (int copy = 0; copy < 3; ++copy) {
            server.goodbye();
            ASSERT_FALSE(loop.runUntil(0.02, frame, [] { return false; }));
        }
        auto ended = [&] {
            return all([](const net::Client& client) { return !client.error().empty(); });
        };
        for (int k = 0; k < 60 && !ended(); ++k) {
            loop.t += 1.0 / 60;
            if (relay) relay->pump(loop.t);
            frame(1.0f / 60);
        }
        for (size_t k = 0; k < players.size(); ++k) {
            const net::Client& client = *players[k]->client;
            EXPECT_EQ(client.error(), lost) << "player " << k;
            EXPECT_EQ(client.status(loop.t), lost + " - ESC TO LEAVE");
        }
        EXPECT_LT(loop.t - closing, 0.5) << "well before the client's own eight-second limit";
    }
}

// A client between Challenge and Welcome has no session yet; it is told as it would be told a
// rejection: session 0, sequence 0, sealed with the key of its handshake.
TEST(Goodbye, AHandshakeInProgressIsToldToo) {
    double t = 100;
    net::Server server(plainOptions(BattleRules::Duel, false), t);
    ProtocolPeer peer(server.port(), joinRoot());
    peer.sendHello();
    ASSERT_TRUE(peer.await(server, t, net::Kind::Challenge));
    server.goodbye();
    ASSERT_TRUE(
        peer.pumpUntil(server, t, [&] { return !peer.inboxOf(net::Kind::Notice).empty(); }));
    const Received notice = peer.inboxOf(net::Kind::Notice).front();
    EXPECT_TRUE(notice.verified);
    EXPECT_EQ(notice.message.session, 0u);
    EXPECT_EQ(notice.message.sequence, 0u);
    EXPECT_EQ(ProtocolPeer::noticeText(notice.message.payload), lost);
    EXPECT_EQ(server.challengeCount(), 1u) << "saying goodbye changes nothing in the room";
}

}  // namespace
}  // namespace vs3::test
