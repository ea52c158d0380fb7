#include <gtest/gtest.h>

#include "server_fixture.hpp"

namespace vs3::test {
namespace {

using net::Kind;

TEST(ServerConstruction, RefusesOptionsItCannotServe) {
    auto tickets = std::make_shared<accounts::Tickets>();
    auto hooks = [](uint32_t players, bool start, bool finish) {
        auto h = std::make_shared<ranked::Hooks>();
        h->playerCount = players;
        if (start) h->start = [](const auto&) { return std::string("m"); };
        if (finish) h->finish = [](const auto&, const auto&, const auto&) {};
        return h;
    };
    struct Case {
        const char* name;
        BattleRules rules;
        bool withTickets;
        std::shared_ptr<ranked::Hooks> hooks;
    };
    const Case cases[] = {
        {"no ticket table", BattleRules::FreeForAll, false, hooks(8, true, true)},
        {"duel", BattleRules::Duel, true, hooks(8, true, true)},
        {"teams", BattleRules::Teams, true, hooks(8, true, true)},
        {"three players", BattleRules::FreeForAll, true, hooks(3, true, true)},
        {"nine players", BattleRules::FreeForAll, true, hooks(9, true, true)},
        {"no start", BattleRules::FreeForAll, true, hooks(8, false, true)},
        {"no finish", BattleRules::FreeForAll, true, hooks(8, true, false)},
    };
    for (const Case& c : cases) {
        net::ServerOptions options = plainOptions(c.rules, false);
        options.joinKey.clear();
        options.hooks = c.hooks;
        if (c.withTickets) options.tickets = tickets;
        try {
            net::Server server(options, 1.0);
            ADD_FAILURE() << c.name;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Ranked requires authenticated FFA and 4-8 players") << c.name;
        }
    }

    net::ServerOptions badKey = plainOptions(BattleRules::Duel, false);
    badKey.joinKey = "abc";
    EXPECT_THROW(net::Server(badKey, 1.0), std::runtime_error);

    net::ServerOptions missingMap = plainOptions(BattleRules::Duel, false);
    missingMap.customMapPath = "/nonexistent/arena.vsmap";
    try {
        net::Server server(missingMap, 1.0);
        ADD_FAILURE() << "missing map accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid custom map");
    }
}

class Handshake : public ::testing::Test {
  protected:
    double t = 100;
    net::Server server{plainOptions(BattleRules::Duel, false), t};
};

TEST_F(Handshake, RepeatedHelloGetsTheSameChallengeUntilItExpires) {
    ProtocolPeer peer(server.port(), joinRoot());
    peer.sendHello();
    auto first = peer.await(server, t, Kind::Challenge);
    ASSERT_TRUE(first && first->verified);
    // No reply to an unauthenticated datagram is longer than the datagram that caused it.
    EXPECT_LT(first->wireBytes, net::headerSize + 128);

    peer.sendHello();
    auto again = peer.await(server, t + 4.9, Kind::Challenge);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message.payload, first->message.payload);

    peer.sendHello();
    auto later = peer.await(server, t + 5.1, Kind::Challenge);
    ASSERT_TRUE(later && later->verified);
    EXPECT_NE(later->message.payload, first->message.payload);
    EXPECT_EQ(server.challengeCount(), 1u);
}

TEST_F(Handshake, ChallengeWithAnotherKeyIsNotVerified) {
    net::Key other = joinRoot();
    other[0] ^= 1;
    ProtocolPeer peer(server.port(), other);
    peer.sendHello();
    auto reply = peer.await(server, t, Kind::Challenge);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->verified);
}

TEST_F(Handshake, At128ChallengesTheNextHelloIsDropped) {
    // Eight Hellos per source address stay within the handshake gate's burst.
    std::vector<std::unique_ptr<ProtocolPeer>> peers;
    for (int k = 0; k < 16; ++k) {
        peers.push_back(
            std::make_unique<ProtocolPeer>(server.port(), joinRoot(), 0, loopbackHost(20 + k)));
        for (int n = 0; n < 8; ++n) {
            peers.back()->nonce = net::randomToken();
            peers.back()->sendHello();
        }
        ASSERT_TRUE(peers.back()->pumpUntil(
            server, t, [&] { return peers.back()->inboxOf(Kind::Challenge).size() == 8; }));
    }
    EXPECT_EQ(server.challengeCount(), 128u);

    // The 129th is dropped; a repeat of a stored one from the same source, sent afterwards,
    // is still answered, which shows the first was seen.
    ProtocolPeer& first = *peers.front();
    const uint64_t stored = first.nonce;
    first.nonce = net::randomToken();
    first.sendHello();
    first.nonce = stored;
    first.sendHello();
    ASSERT_TRUE(first.await(server, t + 0.5, Kind::Challenge));
    EXPECT_EQ(first.inboxOf(Kind::Challenge).size(), 9u);
    EXPECT_EQ(server.challengeCount(), 128u);
}

TEST_F(Handshake, RepeatedAuthAfterLostWelcomeGetsTheSameSeatAndSession) {
    ProtocolPeer peer(server.port(), joinRoot());
    ASSERT_TRUE(peer.join(server, t));
    const uint64_t session = peer.session;
    const int seat = peer.seat;
    peer.session = 0;
    peer.seat = -1;
    peer.sendAuth();
    ASSERT_TRUE(peer.await(server, t + 1, Kind::Welcome));
    EXPECT_EQ(peer.session, session);
    EXPECT_EQ(peer.seat, seat);
    EXPECT_TRUE(server.seat(seat).connected);
    EXPECT_FALSE(server.seat(1 - seat).connected);
}

TEST_F(Handshake, AuthWithAWrongProofIsDropped) {
    ProtocolPeer peer(server.port(), joinRoot());
    peer.sendHello();
    ASSERT_TRUE(peer.await(server, t, Kind::Challenge));
    peer.key[3] ^= 0x40;  // proves the wrong session key
    peer.sendAuth();
    peer.key[3] ^= 0x40;
    peer.sendAuth();
    ASSERT_TRUE(peer.await(server, t, Kind::Welcome));
    EXPECT_EQ(peer.inboxOf(Kind::Welcome).size(), 1u);
}

}  // namespace
}  // namespace vs3::test
