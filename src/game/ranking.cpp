#include <istream>
#include <ostream>

#include "game/game.hpp"

namespace vs3 {

// The ranking file format arrives with the local files.
bool Ranking::load(std::istream&) {
    return false;
}
void Ranking::save(std::ostream&) const {}

}  // namespace vs3
