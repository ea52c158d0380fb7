// Feeds hostile arena payloads to net::applyMap. A refusal must change nothing; an accepted map
// must leave a terrain grid of the announced world, bays inside it and walls that are the
// grid's compact form within the world.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/replication.hpp"
#include "require.hpp"

using namespace vs3;
using namespace vs3::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game game(3);
    const bytes payload(data, data + size);

    const std::vector<Wall> walls = game.walls;
    const auto spawns = game.spawnPoints;
    const BattleRules rules = game.battleRules;
    const ArenaId arena = game.arena;
    const uint64_t terrainRevision = game.terrainRevision;
    uint32_t revision = 0xFEEDu;
    if (!applyMap(game, payload, revision)) {
        require(revision == 0xFEEDu, "refusal stored a revision");
        require(game.walls == walls && game.spawnPoints == spawns && game.battleRules == rules &&
                    game.arena == arena && game.terrainRevision == terrainRevision,
                "refusal changed the game");
        return 0;
    }
    require(revision != 0, "accepted revision 0");
    require(static_cast<int>(game.arena) < arenaCount, "accepted an unknown arena");
    const float width = game.worldWidth();
    const float height = game.worldHeight();
    require(game.terrain.size() == static_cast<size_t>(width) * static_cast<size_t>(height),
            "terrain grid of the wrong size");
    require(game.terrainRevision != terrainRevision, "terrain not rebuilt");
    for (Vec2 p : game.spawnPoints)
        require(p.x >= 0 && p.y >= 0 && p.x <= width && p.y <= height, "bay outside the world");
    for (const Wall& w : game.walls)
        require(
            w.x >= 0 && w.y >= 0 && w.w > 0 && w.h > 0 && w.x + w.w <= width && w.y + w.h <= height,
            "installed wall outside the world");
    return 0;
}
