/*
 * Provides the vector helpers, the arena and mode labels, the rules and CPU seating each match
 * mode implies, and a process-wide terrain revision counter. It also holds the Game constructor
 * and a few small members. The constructor fills the CPU profiles and seat mapping and sizes the
 * terrain grid for the duel world. It then seeds the three random engines from one seed and only
 * after that calls resetMatch. setArena likewise ends in resetMatch, so changing the arena always
 * restarts the match.
 */
#include "game/game.hpp"

#include <atomic>
#include <cmath>

namespace vs3 {

namespace {

struct ArenaText {
    const char* name;
    const char* description;
};

// Entry i is read for the ArenaId whose integer value is i, so the entries must stay in the enum's
// order.
constexpr std::array<ArenaText, arenaCount> arenaTexts{{
    {"SITIMUS NOVA", "CITY SHAFTS AND LANDING BAYS"},
    {"TROPULUS RING", "FAST ORBIT AROUND THE CORE"},
    {"EKOLOS CAVERN", "WIDE NATURAL CAVE ROUTES"},
    {"METAROLA RUN", "NARROW EXPERT SPEED CORRIDOR"},
    {"LIKVIDIUS BASIN", "LOW FLIGHT ABOVE THE ACID BASIN"},
    {"RANDOM FRONTIER", "NEW TERRAIN EVERY MATCH"},
}};

// Shared by every Game in the process; being atomic, concurrent callers still each get a distinct
// revision.
std::atomic<uint64_t> terrainRevisionCounter{0};

}  // namespace

float length(Vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

Vec2 normalized(Vec2 v) {
    const float len = length(v);
    // Vectors shorter than 0.0001 give the zero vector instead of dividing by a near-zero length.
    if (len <= 0.0001f) return {};
    const float inverse = 1.0f / len;
    return {v.x * inverse, v.y * inverse};
}

std::string arenaName(ArenaId arena) {
    const auto index = static_cast<int>(arena);
    // Ids outside the table read as "UNKNOWN" here and as an empty description below.
    return index >= 0 && index < arenaCount ? arenaTexts[index].name : "UNKNOWN";
}

std::string arenaDescription(ArenaId arena) {
    const auto index = static_cast<int>(arena);
    return index >= 0 && index < arenaCount ? arenaTexts[index].description : "";
}

std::string modeName(MatchMode mode) {
    switch (mode) {
        case MatchMode::HumanVsCpu:
            return "HUMAN VS CPU";
        case MatchMode::SpeedRace:
            return "SPEEDRACE";
        case MatchMode::HumanVsSevenCpu:
            return "1 HUMAN VS 7 CPU";
        case MatchMode::FreeForAllVsSevenCpu:
            return "FREE FOR ALL VS 7 CPU";
        case MatchMode::TeamsVsSevenCpu:
            return "4V4 TEAMS VS 7 CPU";
        case MatchMode::TwoHumansVsSixCpu:
            return "2 HUMANS VS 6 CPU";
        // HumanVsHuman and any unlisted value share this label.
        default:
            return "HUMAN VS HUMAN";
    }
}

BattleRules battleRulesOf(MatchMode mode) {
    switch (mode) {
        case MatchMode::HumanVsSevenCpu:
        case MatchMode::FreeForAllVsSevenCpu:
        case MatchMode::TwoHumansVsSixCpu:
            return BattleRules::FreeForAll;
        case MatchMode::TeamsVsSevenCpu:
            return BattleRules::Teams;
        // HumanVsHuman, HumanVsCpu, SpeedRace and any unlisted value play as a duel.
        default:
            return BattleRules::Duel;
    }
}

// Seats from the returned index on are CPU seats: TwoHumansVsSixCpu gives 2, so seats 0 and 1 are
// human. Unlisted modes return maxSeats, past every seat index.
int firstCpuSeat(MatchMode mode) {
    switch (mode) {
        case MatchMode::HumanVsSevenCpu:
        case MatchMode::FreeForAllVsSevenCpu:
        case MatchMode::TeamsVsSevenCpu:
            return 1;
        case MatchMode::TwoHumansVsSixCpu:
            return 2;
        default:
            return maxSeats;
    }
}

bool splitScreen(MatchMode mode) {
    return mode == MatchMode::HumanVsHuman || mode == MatchMode::TwoHumansVsSixCpu;
}

uint64_t nextTerrainRevision() {
    // fetch_add yields the previous value, so the first call returns 1 and no call returns 0.
    return terrainRevisionCounter.fetch_add(1) + 1;
}

Game::Game(unsigned seed) {
    cpuProfiles = builtinCpuProfiles();
    // Seat k starts on CPU profile k.
    for (int seat = 0; seat < maxSeats; ++seat)
        seatProfiles[seat] = seat;
    // The grid is sized for the duel world, 2560 × 1440 = 3,686,400 cells, all zero (no solid
    // terrain).
    terrain.assign(static_cast<size_t>(duelWorldWidth) * static_cast<size_t>(duelWorldHeight), 0);
    rng.seed(seed);
    // XOR with different constants gives the arena and pickup engines seeds distinct from each
    // other and from rng.
    arenaRng.seed(seed ^ 0xA73E19u);
    pickupRng.seed(seed ^ 0x907ABCu);
    resetMatch();
}

void Game::setArena(ArenaId id) {
    const auto index = static_cast<int>(id);
    // An out-of-range id falls back to SitimusNova. The match is reset even when the arena is
    // unchanged.
    arena = index >= 0 && index < arenaCount ? id : ArenaId::SitimusNova;
    resetMatch();
}

std::string Game::playerName(int seat) const {
    // A set pilot name wins; otherwise seat 2 becomes "P3", and an out-of-range seat such as -1
    // becomes "P0".
    if (seat >= 0 && seat < maxSeats && !pilotNames[seat].empty()) return pilotNames[seat];
    std::string name = "P";
    name += std::to_string(static_cast<long long>(seat) + 1);
    return name;
}

bool Game::enemies(int a, int b) const {
    if (a == b) return false;
    // Under Teams the parity of the seat picks the team: seats 2 and 4 are allies, seats 3 and 4
    // enemies.
    if (battleRules == BattleRules::Teams) return (a % 2) != (b % 2);
    return true;
}

}  // namespace vs3
