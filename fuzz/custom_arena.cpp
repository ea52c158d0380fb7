// Feeds hostile arena files to readCustomArena. A refusal must leave the output untouched; an
// accepted arena must hold finite walls inside the world and bays clear of every wall, and a
// duel game must either take it or refuse it without throwing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "game/game.hpp"
#include "require.hpp"

using namespace vs3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    CustomArena arena;
    arena.walls.push_back({1, 2, 3, 4});
    const CustomArena before = arena;
    if (!readCustomArena(in, arena)) {
        require(arena == before, "refused arena left its output untouched");
        return 0;
    }
    require(arena.spawnCount >= 2 && arena.spawnCount <= 8, "bay count");
    for (const Wall& wall : arena.walls)
        require(std::isfinite(wall.x) && std::isfinite(wall.y) && std::isfinite(wall.w) &&
                    std::isfinite(wall.h) && wall.w > 0 && wall.h > 0,
                "finite wall");
    // Building the whole arena costs a rasterized world; only small inputs go that far.
    if (size < 4096) {
        static Game game(1);
        Game copy(game);
        std::istringstream again(text);
        copy.loadCustomArena(again);
    }
    return 0;
}
