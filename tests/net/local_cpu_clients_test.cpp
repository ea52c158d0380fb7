/*
 * Tests LocalCpuClients, which runs seven delegated CPU clients on one machine, each joining the
 * server with its own seat grant. A constructor check rejects grant lists other than exactly seven
 * valid grants. The DelegatedSlots fixture pairs seven clients with a ScriptedServer that holds
 * every grant's key, takes them through Hello, challenge, Auth and welcome, then feeds maps and
 * snapshots to single slots chosen with select(). Every update() gets an explicit time t, so think
 * times are checked exactly, while short real sleeps give loopback traffic time to arrive.
 */
#include "net/local_cpu_clients.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/scripted_server.hpp"

namespace vs3::net {
namespace {

using testing::ScriptedServer;

const std::string unusedKey(64, '0');

// Tickets run 100, 101, ... with fresh random keys, all valid; the fixture relies on ticket - 100
// being the slot index and ticket - 99 the seat.
std::vector<accounts::SeatGrant> grants(size_t count) {
    std::vector<accounts::SeatGrant> out(count);
    for (size_t i = 0; i < count; ++i) {
        out[i].ticket = 100 + i;
        out[i].key = randomKey();
        out[i].valid = true;
    }
    return out;
}

TEST(LocalCpuClients, RequireSevenValidGrants) {
    struct Case {
        std::vector<accounts::SeatGrant> grants;
        std::string error;
    };
    // The first three cases fail on count alone; the last two have seven grants, each spoiled
    // below in a different way.
    std::vector<Case> cases = {
        {grants(6), "seven delegated seats required"},
        {grants(8), "seven delegated seats required"},
        {grants(0), "seven delegated seats required"},
        {grants(7), "invalid CPU delegation"},
        {grants(7), "invalid CPU delegation"},
    };
    // A zero ticket and an invalid flag must each be refused as an invalid delegation even though
    // the count is right.
    cases[3].grants[4].ticket = 0;
    cases[4].grants[6].valid = false;
    for (const Case& c : cases) {
        try {
            // Construction must throw std::invalid_argument carrying the case's message; reaching
            // the next line means the grants were accepted.
            LocalCpuClients clients("127.0.0.1", 9, c.grants);
            ADD_FAILURE() << "accepted: " << c.error;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// Seven delegated clients against one scripted server that knows every grant's key.
class DelegatedSlots : public ::testing::Test {
  protected:
    // The server learns each ticket's key before any client exists, so every Auth can be verified;
    // the served game is what later maps and snapshots copy.
    DelegatedSlots() : seats(grants(7)) {
        for (const accounts::SeatGrant& grant : seats)
            server.ticketKeys[grant.ticket] = grant.key;
        served.configureBattle(BattleRules::FreeForAll);
        served.setArena(ArenaId::SitimusNova);
        served.resetMatch();
        clients = std::make_unique<LocalCpuClients>("127.0.0.1", server.port(), seats, t);
    }

    // Up to 4000 zero-dt updates at an unchanged t with 0.5 ms sleeps, about two seconds of real
    // time; returns false if done never holds.
    bool pumpUntil(const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 4000; ++attempt) {
            clients->update(0, t);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    // Answers every slot's Hello and seats slot k at seat k + 1 (seat 0 is the human's).
    bool welcomeAll() {
        // One update lets all seven slots send Hello; each gets a challenge in arrival order.
        clients->update(0, t);
        std::vector<Message> hellos(7);
        for (Message& hello : hellos) {
            if (!server.expect(Kind::Hello, hello)) return false;
            server.challenge(hello);
        }
        // Auths may come in any order, and a 0.01 s wait that times out just updates again; the
        // seat follows from the ticket, so ticket 100 gets seat 1 and ticket 106 seat 7.
        for (int answered = 0; answered < 7;) {
            clients->update(0, t);
            Message auth;
            if (!server.expect(Kind::Auth, auth, 0.01)) continue;
            if (!server.authentic(auth)) return false;
            server.welcome(0x1000 + server.peer().ticket,
                           static_cast<int>(server.peer().ticket - 99));
            ++answered;
        }
        // A seat of -1 means not yet seated, so this waits until every slot holds a seat.
        return pumpUntil([&] {
            for (int seat : clients->slots())
                if (seat < 0) return false;
            return true;
        });
    }

    // Captures the served game, then overrides the header fields; 0xFF sets all eight low seat
    // bits active.
    State snapshot(uint32_t tick, uint32_t revision = 1) const {
        State s = capture(served);
        s.revision = revision;
        s.tick = tick;
        s.serverPhase = 2;
        s.activeSeats = 0xFF;
        return s;
    }

    // Map and a running snapshot for the slot holding `ticket`.
    bool startSlot(uint64_t ticket, uint8_t waitingSeats = 0) {
        // Ticket 101 gives slot index 1.
        const size_t index = ticket - 100;
        // The map goes first at revision 1; the snapshot at tick 10 is sent only once the slot
        // reports that map.
        if (!server.select(ticket)) return false;
        server.sendMap(served, 1);
        if (!pumpUntil([&] { return clients->slot(index).client->mapRevision() == 1; }))
            return false;
        State s = snapshot(10);
        s.waitingSeats = waitingSeats;
        server.sendSnapshot(s);
        return pumpUntil([&] { return clients->slot(index).client->latest().tick == 10; });
    }

    ScriptedServer server{unusedKey};
    std::vector<accounts::SeatGrant> seats;
    Game served{11};
    double t = 500;
    std::unique_ptr<LocalCpuClients> clients;
};

TEST_F(DelegatedSlots, EachSlotJoinsWithItsOwnTicketAndKey) {
    // Before any reply all slots are unseated and none is live; think times are staggered 12.5 ms
    // apart from t, so slot 3 is due at 500.0375.
    EXPECT_EQ(clients->slots(), std::vector<int>(7, -1));
    EXPECT_EQ(clients->liveCount(), 0);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(clients->slot(i).nextThink, t + 0.0125 * static_cast<double>(i));

    ASSERT_TRUE(welcomeAll());
    EXPECT_EQ(clients->slots(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // Being welcomed is not enough to count as live; a slot must be running on a snapshot.
    EXPECT_EQ(clients->liveCount(), 0) << "welcomed is not running";
    EXPECT_TRUE(clients->error().empty());

    // Unwelcomed clients keep their handshake going through update().
    t += 0.6;
    // An update 0.6 s later with a real dt must produce at least one Input from the seated slots.
    clients->update(1.0f / 60, t);
    Message input;
    ASSERT_TRUE(server.expect(Kind::Input, input)) << "welcomed slots send Inputs";
}

// A player's client repeats its Auth once a second to time the round trip; seven delegated
// slots doing so would spend the handshake tokens of their address, which a player joining
// from it needs.
TEST_F(DelegatedSlots, RunningSlotsSendNoRoundTripProbes) {
    ASSERT_TRUE(welcomeAll());
    ASSERT_TRUE(startSlot(100));
    // Drops the handshake and startup traffic so only the frames below are counted.
    server.drain();
    // Read as it comes: seven slots' Inputs would soon overflow the socket's buffer.
    size_t messages = 0;
    // 150 frames of 1/60 s span 2.5 s, long enough for two once-a-second Auth repeats to have
    // appeared.
    for (int frame = 0; frame < 150; ++frame) {
        t += 1.0 / 60;
        clients->update(1.0f / 60, t);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (const Message& m : server.drain()) {
            ++messages;
            EXPECT_NE(m.kind, Kind::Auth) << "at " << t;
        }
    }
    // More than one message per frame shows the slots kept sending while none of it was an Auth.
    EXPECT_GT(messages, 150u);
}

TEST_F(DelegatedSlots, LiveCountSkipsWaitingSeatsAndErrorHidesOnlyHumanPriority) {
    ASSERT_TRUE(welcomeAll());
    ASSERT_TRUE(startSlot(100));
    ASSERT_TRUE(startSlot(101, 1u << 2));  // slot 1 holds seat 2, waiting for the next round
    EXPECT_TRUE(clients->slot(0).client->running());
    EXPECT_TRUE(clients->slot(1).client->running());
    // Slot 0 runs on a free seat; slot 1 runs but its seat is in waitingSeats, so only one slot is
    // live.
    EXPECT_EQ(clients->liveCount(), 1);

    // A Notice carries the selected peer's client nonce followed by the text.
    auto notice = [&](const std::string& text) {
        Writer w;
        w.u64(server.peer().clientNonce);
        w.str(text);
        server.send(Kind::Notice, w.data);
    };
    ASSERT_TRUE(server.select(103));
    notice("HUMAN PRIORITY");
    ASSERT_TRUE(pumpUntil([&] { return !clients->slot(3).client->error().empty(); }));
    // Slot 3 records the notice as its own error, yet the combined error stays empty for this
    // text.
    EXPECT_EQ(clients->error(), "") << "a human took the seat: not a failure";

    ASSERT_TRUE(server.select(105));
    notice("SERVER FULL");
    ASSERT_TRUE(pumpUntil([&] { return !clients->slot(5).client->error().empty(); }));
    // Any other notice surfaces in the combined error with the leave hint appended.
    EXPECT_EQ(clients->error(), "SERVER FULL - ESC TO LEAVE");
    EXPECT_EQ(clients->liveCount(), 1);
}

TEST_F(DelegatedSlots, PilotsDecideEveryTenthOfASecondAndKeepTheirPlansUntilANewMap) {
    ASSERT_TRUE(welcomeAll());
    ASSERT_TRUE(startSlot(100));
    ASSERT_TRUE(startSlot(101));
    // Slot 0 decided on its first running frame; slot 1 is due 12.5 ms later.
    const double start = t;
    EXPECT_DOUBLE_EQ(clients->slot(0).nextThink, start + 0.1);
    EXPECT_DOUBLE_EQ(clients->slot(1).nextThink, start + 0.0125);
    // Slot 2 never receives a map or snapshot, so its think time must stay where it is.
    const double thirdSlot = clients->slot(2).nextThink;
    // Frames of 12.5 ms: slot 1 decides on the first and the ninth, slot 0 on the eighth.
    for (int frame = 1; frame <= 9; ++frame) {
        t = start + 0.0125 * frame;
        clients->update(0.0125f, t);
        // At frame 1, t is start + 0.0125, exactly slot 1's due time, so it moves on by 0.1 to
        // start + 0.1125 while slot 0 waits.
        if (frame == 1) {
            EXPECT_NEAR(clients->slot(0).nextThink, start + 0.1, 1e-9);
            EXPECT_NEAR(clients->slot(1).nextThink, start + 0.1125, 1e-9);
        }
        // At frame 8, t reaches start + 0.1 and slot 0 moves to start + 0.2; frame 9 at start +
        // 0.1125 then moves slot 1 to start + 0.2125.
        if (frame == 8) {
            EXPECT_NEAR(clients->slot(0).nextThink, start + 0.2, 1e-9);
            EXPECT_NEAR(clients->slot(1).nextThink, start + 0.1125, 1e-9);
        }
    }
    EXPECT_NEAR(clients->slot(1).nextThink, start + 0.2125, 1e-9);
    EXPECT_DOUBLE_EQ(clients->slot(2).nextThink, thirdSlot) << "not running: no decisions";

    // The pilot's memory survives the snapshots that replace its ship.
    const Ship& own = clients->slot(1).game.ships[2];
    EXPECT_GT(own.thinkTime, 0.0f);
    // The last decided input is stored both on the ship and as the slot's outgoing input.
    EXPECT_EQ(own.lastCpuInput, clients->slot(1).input);
    server.select(101);
    server.sendSnapshot(snapshot(11));
    ASSERT_TRUE(pumpUntil([&] { return clients->slot(1).client->latest().tick == 11; }));
    // A snapshot at tick 11 rewrites the replicated ship fields but must leave the pilot's
    // thinkTime.
    EXPECT_GT(clients->slot(1).game.ships[2].thinkTime, 0.0f) << "kept over a snapshot";

    // A new map starts the pilot afresh.
    served.resetMatch();
    server.sendMap(served, 2);
    ASSERT_TRUE(pumpUntil([&] { return clients->slot(1).client->mapRevision() == 2; }));
    server.sendSnapshot(snapshot(1, 2));
    ASSERT_TRUE(pumpUntil([&] { return clients->slot(1).client->latest().tick == 1; }));
    const Ship& fresh = clients->slot(1).game.ships[2];
    EXPECT_EQ(fresh.thinkTime, Ship{}.thinkTime);
    EXPECT_EQ(fresh.lastCpuInput, InputState{});
}

}  // namespace
}  // namespace vs3::net
