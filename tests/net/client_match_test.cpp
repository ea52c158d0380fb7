#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "net/client_fixture.hpp"

namespace vs3::net {
namespace {

using testing::ClientFixture;
using testing::InputMessage;
using testing::readInput;

using ClientMatch = ClientFixture;

const InputState thrust{.thrust = true};

// Every Input message waiting at the server, in order.
std::vector<InputMessage> inputsAt(testing::ScriptedServer& server, size_t atLeast) {
    std::vector<InputMessage> out;
    Message m;
    while (out.size() < atLeast && server.expect(Kind::Input, m)) {
        InputMessage in;
        EXPECT_TRUE(readInput(m, in));
        out.push_back(in);
    }
    for (const Message& more : server.drain()) {
        InputMessage in;
        if (readInput(more, in)) out.push_back(in);
    }
    return out;
}

TEST_F(ClientMatch, TicksAt120HzGoOutInMessagesOfUpTo32UnacknowledgedInputs) {
    ASSERT_TRUE(startMatch());
    server.drain();
    for (int frame = 0; frame < 20; ++frame)
        step(1.0 / 60, thrust);
    EXPECT_EQ(client->inputSequence(), 40u) << "two ticks per 60 Hz frame";
    EXPECT_EQ(client->pending().size(), 40u);

    const auto messages = inputsAt(server, 20);
    ASSERT_EQ(messages.size(), 20u) << "one message per frame";
    for (size_t k = 0; k < messages.size(); ++k) {
        const InputMessage& in = messages[k];
        EXPECT_EQ(in.revision, 1u);
        EXPECT_EQ(in.joinNextRound, 0);
        ASSERT_EQ(in.inputs.size(), std::min<size_t>(2 * (k + 1), 32)) << k;
        for (size_t i = 0; i < in.inputs.size(); ++i) {
            EXPECT_EQ(in.inputs[i].sequence, i + 1) << "oldest first, repeated until acked";
            EXPECT_EQ(in.inputs[i].input, thrust);
        }
    }

    // A long frame is capped at 0.1 s: twelve ticks, one message.
    step(0.5, thrust);
    EXPECT_EQ(client->inputSequence(), 52u);
    EXPECT_EQ(inputsAt(server, 1).size(), 1u);
    // Frames faster than 60 Hz send on every frame that is a sixtieth of a second on.
    step(0.01);
    step(0.01);
    EXPECT_EQ(inputsAt(server, 1).size(), 1u);
}

TEST_F(ClientMatch, AcknowledgementsTrimTheQueueAndTimeTheRoundTrip) {
    ASSERT_TRUE(startMatch());
    server.drain();
    step(0.0625, thrust);  // ticks 1 to 7, first sent now
    const double firstSent = t;
    ASSERT_EQ(client->inputSequence(), 7u);
    step(0.0625, thrust);
    const double secondSent = t;
    const uint32_t sent = client->inputSequence();
    ASSERT_GT(sent, 10u);
    t += 0.125;
    State s = snapshot(101);
    s.ackedInput = 5;
    ASSERT_TRUE(deliver(s));
    EXPECT_FLOAT_EQ(client->rtt(), static_cast<float>((t - firstSent) * 1000));
    EXPECT_EQ(client->status(t), "ONLINE P1 DUEL ACK 187 MS  ESC - LEAVE");
    ASSERT_EQ(client->pending().size(), sent - 5);
    EXPECT_EQ(client->pending().front().sequence, 6u);

    server.drain();
    step(1.0 / 32);
    const auto messages = inputsAt(server, 1);
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0].inputs.size(), client->pending().size());
    EXPECT_EQ(messages[0].inputs.front().sequence, 6u);

    // The next sample is blended into the average.
    t += 0.25;
    s = snapshot(102);
    s.ackedInput = sent;
    ASSERT_TRUE(deliver(s));
    const float sample = static_cast<float>((t - secondSent) * 1000);
    EXPECT_NEAR(client->rtt(), 0.85f * 187.5f + 0.15f * sample, 0.01);
}

TEST_F(ClientMatch, ServerNeverAcknowledgingFailsAt240PendingWithoutSending) {
    ASSERT_TRUE(startMatch());
    server.drain();
    for (int frame = 0; frame < 120; ++frame)
        step(1.0 / 60, thrust);
    ASSERT_EQ(client->pending().size(), 240u);
    EXPECT_TRUE(client->error().empty());
    EXPECT_EQ(inputsAt(server, 120).size(), 120u);

    step(1.0 / 60, thrust);
    EXPECT_EQ(client->error(), "SERVER NOT ACKNOWLEDGING INPUT");
    Message m;
    EXPECT_FALSE(server.expect(Kind::Input, m, 0.05)) << "the failing frame sends nothing";
}

// At the end of a round the server stops taking inputs and streams the next map; through a
// lossy link that can take longer than the 240 ticks of room. While parts of a new map keep
// arriving the client waits for it instead of giving up on a server that is plainly there.
TEST_F(ClientMatch, AFullInputQueueWaitsWhileTheNextMapStreams) {
    ASSERT_TRUE(startMatch());
    server.drain();
    const std::vector<bytes> nextMap =
        server.sealed({Kind::Map, 0x5E55, ++server.sequence, mapData(served, 2)});
    ASSERT_GT(nextMap.size(), 1u);
    auto fragment = [&] {
        server.sendDatagram(nextMap[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    for (int frame = 0; frame < 200; ++frame) {
        if (frame % 30 == 0) fragment();
        step(1.0 / 60, thrust);
    }
    EXPECT_TRUE(client->error().empty()) << client->error();
    EXPECT_EQ(client->pending().size(), 240u) << "no tick beyond the room for them";

    for (const bytes& datagram : nextMap)
        server.sendDatagram(datagram);
    ASSERT_TRUE(pumpUntil([&] { return client->mapRevision() == 2; }));
    EXPECT_TRUE(client->pending().empty());
    EXPECT_TRUE(client->error().empty());

    // Once the map stops coming, a full queue is the server's silence again.
    ASSERT_TRUE(deliver(snapshot(100)));
    for (int frame = 0; frame < 122 && client->error().empty(); ++frame)
        step(1.0 / 60, thrust);
    EXPECT_EQ(client->error(), "SERVER NOT ACKNOWLEDGING INPUT");
}

TEST_F(ClientMatch, WaitingSeatGeneratesNoTicksButKeepsSendingEmptyInputs) {
    ASSERT_TRUE(startMatch());
    step(0.05, thrust);
    ASSERT_GT(client->pending().size(), 0u);
    State waiting = snapshot(101);
    waiting.waitingSeats = 0x01;
    ASSERT_TRUE(deliver(waiting));
    EXPECT_TRUE(client->pending().empty()) << "a waiting seat keeps no inputs";
    EXPECT_EQ(client->status(t), "ONLINE P1 DUEL WAITING TO SPAWN  ESC - LEAVE");

    server.drain();
    const uint32_t ticks = client->inputSequence();
    for (int frame = 0; frame < 5; ++frame)
        step(1.0 / 60, thrust);
    EXPECT_EQ(client->inputSequence(), ticks);
    const auto messages = inputsAt(server, 5);
    ASSERT_EQ(messages.size(), 5u);
    for (const InputMessage& in : messages) {
        EXPECT_TRUE(in.inputs.empty());
        EXPECT_EQ(in.joinNextRound, 0);
    }
}

TEST_F(ClientMatch, JoiningNextRoundSaysSoWhileWaiting) {
    joinNextRound = true;
    ASSERT_TRUE(startMatch());
    State waiting = snapshot(101);
    waiting.waitingSeats = 0x01;
    ASSERT_TRUE(deliver(waiting));
    EXPECT_EQ(client->status(t), "ONLINE P1 DUEL WAITING FOR NEXT ROUND  ESC - LEAVE");
    server.drain();
    step(1.0 / 60);
    Message m;
    ASSERT_TRUE(server.expect(Kind::Input, m));
    InputMessage in;
    ASSERT_TRUE(readInput(m, in));
    EXPECT_EQ(in.joinNextRound, 1) << "sent in every Input";
}

TEST_F(ClientMatch, NewMapRestartsInputsAtOneAndForgetsTheOldMatch) {
    ASSERT_TRUE(startMatch());
    step(0.1, thrust);
    ASSERT_EQ(client->inputSequence(), 12u);
    ASSERT_TRUE(loadMap(2));
    EXPECT_EQ(client->inputSequence(), 0u);
    EXPECT_TRUE(client->pending().empty());
    EXPECT_EQ(client->latest().serverPhase, 1);
    EXPECT_EQ(client->status(t), "ONLINE P1 DUEL SYNCHRONIZING");

    server.drain();
    step(1.0 / 60, thrust);
    auto messages = inputsAt(server, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].revision, 2u) << "confirms the new map";
    EXPECT_TRUE(messages[0].inputs.empty()) << "no ticks until the match runs";

    ASSERT_TRUE(deliver(snapshot(3)));  // an older tick than before, of the new map
    step(1.0 / 60, thrust);
    messages = inputsAt(server, 1);
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0].inputs.size(), 2u);
    EXPECT_EQ(messages[0].inputs[0].sequence, 1u);
    EXPECT_EQ(messages[0].inputs[1].sequence, 2u);
}

TEST_F(ClientMatch, CorrectionsUnderSeventyUnitsAreSmoothedLargerOnesSnap) {
    struct Case {
        float shift;
        bool smoothed;
    };
    for (const Case c : {Case{69, true}, Case{71, false}}) {
        SCOPED_TRACE(c.shift);
        ASSERT_TRUE(startMatch());
        ASSERT_TRUE(client->latest().ships[0].alive);
        const Vec2 before = view.ships[0].position;
        State moved = snapshot(101);
        moved.ships[0].position.x += c.shift;
        ASSERT_TRUE(deliver(moved));
        const Vec2 corrected = moved.ships[0].position;
        if (c.smoothed) {
            EXPECT_FLOAT_EQ(client->smoothing().x, -c.shift);
            EXPECT_FLOAT_EQ(view.ships[0].position.x, before.x) << "no visible jump";
            EXPECT_EQ(client->counters().snaps, 0u);
            // The offset fades with e^(-12 t).
            t += 0.05;
            client->update(view, 0.05f, {}, t);
            EXPECT_NEAR(client->smoothing().x, -c.shift * std::exp(-12 * 0.05f), 1e-3);
        } else {
            EXPECT_EQ(client->smoothing(), Vec2{});
            EXPECT_FLOAT_EQ(view.ships[0].position.x, corrected.x) << "snaps at once";
            EXPECT_EQ(client->counters().snaps, 1u);
        }
        client.reset();
        server.drain();
    }
}

TEST_F(ClientMatch, ViewPredictsTheOwnShipAndShowsOthersTwelveTicksBack) {
    ASSERT_TRUE(startMatch());
    State a = snapshot(200);
    a.ships[1].position = {1000, 500};
    a.ships[1].angle = 3.0f;
    State b = snapshot(212);
    b.ships[1].position = {1120, 560};
    b.ships[1].angle = -3.0f;
    b.ships[1].score = 4;
    b.mineBlasts = {{{300, 300}, 0.3f}};
    ASSERT_TRUE(deliver(a));
    ASSERT_TRUE(deliver(b));
    EXPECT_FLOAT_EQ(view.ships[1].position.x, 1000) << "render tick 212 - 12";
    EXPECT_EQ(view.ships[1].score, 4) << "scores are the latest";

    step(0.05);  // render tick 206: halfway
    EXPECT_FLOAT_EQ(view.ships[1].position.x, 1060);
    EXPECT_FLOAT_EQ(view.ships[1].position.y, 530);
    const float halfway = 3.0f + 0.5f * static_cast<float>(std::remainder(-6.0, 2 * M_PI));
    EXPECT_NEAR(view.ships[1].angle, halfway, 1e-5) << "the short way round";
    ASSERT_EQ(view.mineBlasts.size(), 1u);
    EXPECT_NEAR(view.mineBlasts[0].time, 0.25f, 1e-5);

    step(0.5);  // ahead by at most 0.1 s: render tick 212
    EXPECT_FLOAT_EQ(view.ships[1].position.x, 1120);
    EXPECT_NEAR(view.mineBlasts[0].time, 0.3f - 0.45f, 1e-5);

    // A ship that died between the two snapshots is shown as the newer one has it.
    State c = snapshot(224);
    c.ships[1].position = {2000, 900};
    c.ships[1].alive = false;
    ASSERT_TRUE(deliver(c));
    step(0.05);
    EXPECT_FLOAT_EQ(view.ships[1].position.x, 2000);
    EXPECT_FALSE(view.ships[1].alive);
}

TEST_F(ClientMatch, StatusNamesThePilotTheRulesAndTheSeatsState) {
    ASSERT_TRUE(connect(1));
    EXPECT_EQ(client->status(t), "ONLINE P2 - LOADING MAP");
    ASSERT_TRUE(loadMap());
    EXPECT_EQ(client->status(t), "ONLINE P2 DUEL SYNCHRONIZING");

    struct Case {
        int serverPhase;
        bool alive;
        int lives;
        uint8_t waiting;
        std::string name;
        std::string status;
    };
    const std::vector<Case> cases = {
        {0, true, 3, 0, "", "ONLINE P2 DUEL WAITING FOR OPPONENT"},
        {1, true, 3, 0, "Ace", "ONLINE Ace DUEL SYNCHRONIZING"},
        {2, true, 3, 0x02, "Ace", "ONLINE Ace DUEL WAITING TO SPAWN  ESC - LEAVE"},
        {2, true, 3, 0x01, "Ace", "ONLINE Ace DUEL ACK 0 MS  ESC - LEAVE"},
        {2, false, 2, 0, "", "ONLINE P2 DUEL DESTROYED - WAIT FOR NEXT ROUND  ESC - LEAVE"},
        {2, false, 0, 0, "k-9", "ONLINE k-9 DUEL ELIMINATED - WAIT FOR NEXT MATCH  ESC - LEAVE"},
    };
    uint32_t tick = 10;
    for (const Case& c : cases) {
        State s = snapshot(++tick, c.serverPhase);
        s.ships[1].alive = c.alive;
        s.ships[1].lives = c.lives;
        s.waitingSeats = c.waiting;
        s.pilotNames[1] = c.name;
        ASSERT_TRUE(deliver(s));
        EXPECT_EQ(client->status(t), c.status);
        EXPECT_EQ(client->running(), c.serverPhase == 2);
    }

    // Battle rules name the mode.
    struct Mode {
        BattleRules rules;
        std::string text;
    };
    uint32_t revision = 1;
    for (const Mode& m :
         {Mode{BattleRules::FreeForAll, " FFA "}, Mode{BattleRules::Teams, " 4V4 "}}) {
        served.configureBattle(m.rules);
        served.resetMatch();
        ASSERT_TRUE(loadMap(++revision));
        State s = snapshot(1);
        s.activeSeats = 0xFF;
        ASSERT_TRUE(deliver(s));
        EXPECT_EQ(client->status(t), "ONLINE P2" + m.text + "ACK 0 MS  ESC - LEAVE");
    }
}

// A running match whose messages the test hands to the client with the time they reached its
// socket, as a frame reads them.
class ClientTiming : public ClientFixture {
  protected:
    void hand(const Message& message, double arrived) {
        for (bytes datagram : server.sealed(message))
            client->handleDatagram(view, client->serverAddress(), datagram, t, arrived);
    }
    // The Welcome again, as a server answers a repeated Auth.
    void welcomeAgain(double arrived) {
        Writer w;
        w.u64(server.peer().clientNonce);
        w.u8(0);
        w.u8(0);
        hand({Kind::Welcome, 0x5E55, ++server.sequence, w.data}, arrived);
    }
};

// The status line's acknowledgement time holds the server's input queue, the snapshot cadence
// and a frame; a true round trip comes from repeating the Auth, which a server answers with the
// same Welcome at once. It is timed from the moment the answer reached the socket.
TEST_F(ClientTiming, ARepeatedAuthTimesTheTrueRoundTrip) {
    ASSERT_TRUE(startMatch());
    Message probe;
    ASSERT_TRUE(server.expect(Kind::Auth, probe, 0.5)) << "a running client probes at once";
    server.drain();
    step(1.0);
    const double sentAt = t;
    ASSERT_TRUE(server.expect(Kind::Auth, probe, 0.5)) << "and once a second";
    EXPECT_EQ(probe.session, 0u) << "as the handshake sends it";
    EXPECT_TRUE(server.authentic(probe));
    step(0.5);
    EXPECT_FALSE(server.expect(Kind::Auth, probe, 0.05)) << "once a second";
    welcomeAgain(sentAt + 0.004);
    EXPECT_NEAR(client->ping(), 4, 0.01) << "not the half second until the frame read it";
    EXPECT_EQ(client->session(), 0x5E55u);
    const std::string status = client->status(t);
    EXPECT_EQ(status.rfind("ONLINE P1 DUEL PING 4 MS  ACK ", 0), 0u) << status;
    step(0.5);
    ASSERT_TRUE(server.expect(Kind::Auth, probe, 0.5)) << "the next a second after";
}

// The fault behind 45-110 "MS ACK" on loopback: each stalled frame leaves inputs waiting in the
// server's queue for good, one applied per tick. Knowing the round trip, the client sees them
// in each snapshot and makes fewer ticks until they are gone; a short queue is left alone.
TEST_F(ClientTiming, InputsWaitingInTheServersQueueAreThinnedAway) {
    ASSERT_TRUE(startMatch());
    Message probe;
    ASSERT_TRUE(server.expect(Kind::Auth, probe, 0.5));
    welcomeAgain(t + 0.008);
    ASSERT_GT(client->ping(), 0);
    uint32_t tick = 200;
    // Frames of a sixtieth of a second, each read after a snapshot that leaves `waiting` of the
    // inputs sent before it unacknowledged; the ticks made in a second.
    const auto second = [&](uint32_t waiting) {
        const uint32_t before = client->inputSequence();
        for (int frame = 0; frame < 60; ++frame) {
            State s = snapshot(++tick);
            s.ackedInput =
                client->inputSequence() > waiting ? client->inputSequence() - waiting : 0;
            hand({Kind::Snapshot, 0x5E55, ++server.sequence, encode(s)}, t);
            step(1.0 / 60, thrust);
        }
        return client->inputSequence() - before;
    };
    EXPECT_EQ(second(1), 120u) << "one input waiting for the next tick is no backlog";
    // A lasting queue shows in every snapshot of half a second; from then on every fourth tick
    // is left out, until a snapshot shows it gone.
    EXPECT_LT(second(10), 120u);
    EXPECT_EQ(second(10), 90u);
    EXPECT_EQ(second(0), 120u);
}

// The fault: until the first snapshot the status named a placeholder pilot in a duel, whatever
// the room. The account's name shows from the start, the room's rules once its map has come.
TEST_F(ClientMatch, TheAccountNameAndTheMapsRulesShowBeforeTheFirstSnapshot) {
    served.configureBattle(BattleRules::FreeForAll);
    served.resetMatch();
    ASSERT_TRUE(connect(3));
    client->setPilotName("Ace");
    EXPECT_EQ(client->status(t), "ONLINE Ace - LOADING MAP");
    EXPECT_FALSE(client->roomRules());
    ASSERT_TRUE(loadMap());
    EXPECT_EQ(client->roomRules(), BattleRules::FreeForAll);
    EXPECT_EQ(client->status(t), "ONLINE Ace FFA SYNCHRONIZING");
    State s = snapshot(11, 0);
    s.activeSeats = 0xFF;
    s.pilotNames[3] = "ACE OF SPADES";
    ASSERT_TRUE(deliver(s));
    EXPECT_EQ(client->status(t), "ONLINE ACE OF SPADES FFA WAITING FOR OPPONENT")
        << "the server's name for the seat wins";
}

}  // namespace
}  // namespace vs3::net
