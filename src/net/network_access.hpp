#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/game.hpp"
#include "net/replication.hpp"

namespace vs3 {

// The one door through which the network layer reads and writes a Game's match state.
struct NetworkAccess {
    static net::State capture(const Game& game);
    static void apply(Game& game, const net::State& state);
    static void predict(Game& game, int seat, const InputState& input);
    // Installs arena data that has already been validated, then rebuilds the terrain grid.
    static void installMap(Game& game, BattleRules rules, ArenaId arena, std::vector<Wall>&& walls,
                           const std::array<Vec2, 8>& spawnPoints);
};

}  // namespace vs3
