#include "game/game.hpp"

namespace vs3 {

// Custom arena files arrive with the arena generator.
bool readCustomArena(std::istream&, CustomArena&) {
    return false;
}

bool Game::loadCustomArena(std::istream&) {
    return false;
}

}  // namespace vs3
