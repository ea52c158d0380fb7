#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

#include "game/game.hpp"

namespace vs3 {

namespace {

constexpr const char* rankingMagic = "VS3R1";
constexpr long long maxDuelScore = 100000000;
constexpr float maxRaceTime = 180;

}  // namespace

// Text layout: "VS3R1", the two duel scores on one line, then the five best race times one per
// line. Read as whitespace-separated tokens; anything after the fifth time is ignored.
bool Ranking::load(std::istream& in) {
    std::string magic;
    if (!(in >> magic) || magic != rankingMagic) return false;
    Ranking read;
    for (int32_t& score : read.duelScores) {
        long long value = 0;
        if (!(in >> value) || value < 0 || value > maxDuelScore) return false;
        score = static_cast<int32_t>(value);
    }
    for (float& time : read.bestRaceTimes) {
        if (!(in >> time) || !std::isfinite(time) || time < 0 || time > maxRaceTime) return false;
    }
    *this = read;
    return true;
}

void Ranking::save(std::ostream& out) const {
    // A fresh stream keeps the default float formatting whatever the caller's stream holds.
    std::ostringstream text;
    text << rankingMagic << '\n' << duelScores[0] << ' ' << duelScores[1] << '\n';
    for (const float time : bestRaceTimes)
        text << time << '\n';
    out << text.str();
}

}  // namespace vs3
