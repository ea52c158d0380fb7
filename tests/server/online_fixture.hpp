#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/game.hpp"
#include "net/client.hpp"
#include "net/local_cpu_clients.hpp"
#include "server/server.hpp"
#include "server_fixture.hpp"
#include "support/lossy_relay.hpp"

namespace vs3::test {

// A real server, the game's clients and an optional lossy relay on one clock the test drives:
// the server and the relay run every 1/240 s, the clients' frames every 1/60 s.
struct OnlineLoop {
    static constexpr double step = 1.0 / 240;
    static constexpr int stepsPerFrame = 4;

    net::Server& server;
    LossyRelay* relay = nullptr;
    double t = 0;
    int steps = 0;

    // Runs until `done` holds or `seconds` pass; `frame` runs each client frame with its dt.
    bool runUntil(
        double seconds, const std::function<void(float)>& frame,
        const std::function<bool()>& done = [] { return false; }) {
        const double end = t + seconds;
        while (t < end) {
            t += step;
            server.update(t);
            if (relay) relay->pump(t);
            if (++steps % stepsPerFrame == 0) {
                frame(static_cast<float>(step * stepsPerFrame));
                if (done()) return true;
            }
        }
        return done();
    }
};

// A ticket key as the join key text a client takes.
inline std::string hexKey(const std::array<uint8_t, 32>& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : key) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// One client and its view.
struct Player {
    Player(unsigned port, const std::string& key, double now, uint64_t ticket = 0)
        : client(std::make_unique<net::Client>("127.0.0.1", port, key, ticket, false, false, now)) {
    }

    void frame(float dt, double now, InputState input = {}) {
        client->update(view, dt, input, now);
    }

    Game view{net::clientGameSeed};
    std::unique_ptr<net::Client> client;
};

// A ranked room whose planner never finds a match, so whoever joins stays in the queue.
inline net::ServerOptions waitingRankedRoom(const std::shared_ptr<accounts::Tickets>& tickets) {
    auto hooks = std::make_shared<ranked::Hooks>();
    hooks->playerCount = 4;
    hooks->planner = [](const std::vector<ranked::MatchmakingEntrant>&, double) {
        return ranked::matchmaking::Plan{};
    };
    hooks->start = [](const std::vector<ranked::Player>&) { return std::string("match"); };
    hooks->finish = [](const ranked::Match&, const std::vector<uint32_t>&, const auto&) {};
    net::ServerOptions options = accountOptions(BattleRules::FreeForAll, false, tickets);
    options.hooks = hooks;
    return options;
}

}  // namespace vs3::test
