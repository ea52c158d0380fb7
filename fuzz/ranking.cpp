// Feeds hostile ranking files to Ranking::load. A refusal leaves the ranking untouched; an
// accepted one holds values in range and its saved form loads again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "game/game.hpp"
#include "require.hpp"

using namespace vs3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Ranking ranking;
    ranking.duelScores = {7, 9};
    const Ranking before = ranking;
    if (!ranking.load(in)) {
        require(ranking == before, "refused ranking left untouched");
        return 0;
    }
    for (const float time : ranking.bestRaceTimes)
        require(std::isfinite(time) && time >= 0 && time <= 180, "race time in range");
    for (const int32_t score : ranking.duelScores)
        require(score >= 0 && score <= 100000000, "duel score in range");
    std::ostringstream saved;
    ranking.save(saved);
    std::istringstream again(saved.str());
    Ranking reread;
    require(reread.load(again), "saved ranking loads again");
    require(reread.duelScores == ranking.duelScores, "duel scores round trip");
    return 0;
}
