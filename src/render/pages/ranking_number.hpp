#pragma once

#include <cstdint>

#include "game/game.hpp"

namespace vs3 {

// The race-and-duel ranking number of player 1: for each built-in arena with a best race time b,
// the integer part of 10000 / (b + 10), plus player 1's duel score. Faster times earn more.
inline int64_t raceAndDuelRanking(const Ranking& ranking) {
    int64_t points = 0;
    for (const float best : ranking.bestRaceTimes) {
        if (best > 0) points += static_cast<int64_t>(10000.0 / (static_cast<double>(best) + 10.0));
    }
    return points + ranking.duelScores[0];
}

}  // namespace vs3
