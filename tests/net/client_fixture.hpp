#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "game/game.hpp"
#include "net/client.hpp"
#include "net/replication.hpp"
#include "support/scripted_server.hpp"

namespace vs3::net::testing {

inline const std::string joinKey =
    "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
inline const std::string otherKey =
    "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

// A client against a scripted server on loopback, with the clock in the test's hands. Loopback
// delivery is quick but not instant, so the pumps repeat update() at the same moment until the
// awaited effect shows (repeats at one moment send nothing twice).
class ClientFixture : public ::testing::Test {
  protected:
    ClientFixture() {
        served.configureBattle(BattleRules::Duel);
        served.setArena(ArenaId::SitimusNova);
        served.resetMatch();
    }

    void make(bool joinNextRound = false, bool ranked = false, uint64_t ticket = 0) {
        client = std::make_unique<Client>("127.0.0.1", server.port(), joinKey, ticket,
                                          joinNextRound, ranked, t);
    }

    // Advances the clock and runs one frame.
    void step(double seconds, InputState input = {}) {
        t += seconds;
        client->update(view, static_cast<float>(seconds), input, t);
    }

    bool pumpUntil(const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 4000; ++attempt) {
            client->update(view, 0, {}, t);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    bool pumpUntil(Kind kind, Message& out) {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            client->update(view, 0, {}, t);
            if (server.expect(kind, out, 0.001)) return true;
        }
        return false;
    }

    // Hello, Challenge, Auth, Welcome.
    bool connect(int seat = 0, uint64_t session = 0x5E55, bool ranked = false) {
        make(false, ranked);
        client->update(view, 0, {}, t);
        Message hello;
        if (!server.expect(Kind::Hello, hello)) return false;
        server.challenge(hello);
        Message auth;
        if (!pumpUntil(Kind::Auth, auth) || !server.authentic(auth)) return false;
        server.welcome(session, seat);
        return pumpUntil([&] { return client->session() == session; });
    }

    bool loadMap(uint32_t revision = 1) {
        server.sendMap(served, revision);
        return pumpUntil([&] { return client->mapRevision() == revision; });
    }

    // The served game as a snapshot of the client's map at `tick`.
    State snapshot(uint32_t tick, int serverPhase = 2) const {
        State s = capture(served);
        s.revision = client->mapRevision();
        s.tick = tick;
        s.serverPhase = serverPhase;
        s.activeSeats = 0x03;
        return s;
    }

    // Sends a snapshot and waits until the client applied it.
    bool deliver(const State& s) {
        server.sendSnapshot(s);
        return pumpUntil([&] { return client->latest().tick == s.tick; });
    }

    // Connected, map loaded and the match running at tick 100.
    bool startMatch(int seat = 0) { return connect(seat) && loadMap() && deliver(snapshot(100)); }

    ScriptedServer server{joinKey};
    double t = 1000;
    Game view{clientGameSeed};
    Game served{5};
    std::unique_ptr<Client> client;
};

}  // namespace vs3::net::testing
